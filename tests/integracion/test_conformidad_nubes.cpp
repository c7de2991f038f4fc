// What every cloud behind `ProveedorNube` must do, run once against each of the four: folders
// made twice, listings of several pages, uploads at each cloud's size boundaries, overwriting,
// awkward names, deletion, sign-out, busy servers and eight threads sharing one renewal. What
// only one cloud does stays in that cloud's own test file.
#include "fixtures/directorio_temporal.h"
#include "fixtures/nubes_conformidad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <fstream>
#include <set>
#include <thread>

using namespace tarvelin;
using namespace tarvelin::prueba;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A file of `tamano` bytes whose every byte depends on its place, so that a piece sent twice or
// out of place changes the cloud's digest.
fs::path escribir_patron(const fs::path& ruta, std::int64_t tamano, char primero = 'a') {
    // Makes the parent folders first, since an ofstream does not create them; folders that already
    // exist are no error.
    fs::create_directories(ruta.parent_path());
    std::ofstream salida(ruta, std::ios::binary | std::ios::trunc);
    std::string trozo(1 << 20, '\0');
    // Fills and writes up to 1 MiB at a time, so a large file is never held whole in memory. With
    // `tamano` 0 the loop does not run, and opening the stream has already left an empty file.
    for (std::int64_t hecho = 0; hecho < tamano;) {
        // The last block is cut to what is left: a size of 1 MiB + 3 is written as 1048576 bytes
        // and then 3.
        const auto n = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(trozo.size()), tamano - hecho));
        for (std::size_t i = 0; i < n; ++i) {
            // The letter comes from the offset in the whole file, not in the block. With 'a' as
            // the base, offsets 0 to 4 give a, c, e, h, j; the second block starts at offset
            // 1048576 with 'z', not again with 'a'. Using `i` alone would make full blocks
            // identical and hide a swap between them.
            trozo[i] =
                static_cast<char>(primero + ((hecho + static_cast<std::int64_t>(i)) * 7 / 3) % 26);
        }
        salida.write(trozo.data(), static_cast<std::streamsize>(n));
        hecho += static_cast<std::int64_t>(n);
    }
    // The stream is flushed and closed as the function returns, so the caller can measure, digest
    // or upload the finished file at once.
    return ruta;
}

// Takes the first entry whose name matches byte for byte. No match gives an empty string, which is
// why callers assert on the result before using it as an id.
std::string id_de(const ProveedorNube::Lista& lista, const std::string& nombre) {
    for (const auto& e : lista) {
        if (json_util::texto(e, "name") == nombre) {
            return json_util::texto(e, "id");
        }
    }
    return {};
}

// A multiset ignores the order in which a cloud lists its entries but still counts repeats, so an
// entry delivered twice makes a comparison fail where a plain set would hide it.
std::multiset<std::string> nombres(const ProveedorNube::Lista& lista) {
    std::multiset<std::string> r;
    for (const auto& e : lista) {
        r.insert(json_util::texto(e, "name"));
    }
    return r;
}

// GoogleTest builds a new fixture for each test and parameter, so each one starts with its own
// cloud, provider and local folder, and nothing stored by one test is seen by the next.
class ConformidadNube : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        nube_ = crear_nube_conformidad(GetParam());
        // A null cloud means that it cannot run on this machine. GTEST_SKIP returns from here and
        // keeps the test body from running, so the bodies may use `nube_` without checking it.
        if (!nube_) {
            GTEST_SKIP() << GetParam() << " cannot run here (Apache with mod_dav not installed)";
        }
        // A failed assertion in SetUp also keeps the body from running, so each test begins with a
        // signed-in provider.
        proveedor_ = nube_->conectar();
        ASSERT_TRUE(proveedor_->esta_autenticado());
    }

    // The id of a folder at the top of the account, by name.
    std::string carpeta_arriba(const std::string& nombre) {
        // Gives an empty string if the folder is absent.
        return id_de(proveedor_->listar_carpetas(), nombre);
    }

    // Declared before `proveedor_` because members are destroyed in reverse order: the provider's
    // pointer is released while the cloud it was connected to still exists.
    std::unique_ptr<NubeConformidad> nube_;
    std::shared_ptr<ProveedorNube> proveedor_;
    DirectorioTemporal local_;
};

// The id becomes part of the test name, where GoogleTest accepts just letters, digits and
// underscores, with no two alike; a new cloud id has to keep to that.
std::string nombre_caso(const ::testing::TestParamInfo<std::string>& info) {
    return info.param;
}

} // namespace

TEST_P(ConformidadNube, CarpetaHechaDosVecesYSubcarpeta) {
    const Json primera = proveedor_->crear_carpeta("Proyectos");
    ASSERT_FALSE(primera.empty());
    EXPECT_FALSE(fallo_proveedor_hilo());
    EXPECT_EQ(json_util::texto(primera, "name"), "Proyectos");
    EXPECT_TRUE(es_carpeta(primera));
    const std::string id = json_util::texto(primera, "id");
    ASSERT_FALSE(id.empty());

    // A second creation of the same name (a retry whose first answer was lost, say) never
    // gives a renamed sibling; a cloud that keeps repeated names makes a second one.
    const Json segunda = proveedor_->crear_carpeta("Proyectos");
    // Where names are unique, two answers are right: an empty one, or the existing folder with the
    // id it already had.
    if (!nube_->admite_nombres_repetidos()) {
        EXPECT_TRUE(segunda.empty() || json_util::texto(segunda, "id") == id) << segunda.dump();
    }
    const auto arriba = nombres(proveedor_->listar_carpetas());
    EXPECT_EQ(arriba.count("Proyectos"), nube_->admite_nombres_repetidos() ? 2u : 1u);
    // The account held nothing before this test, so the total must equal the count of the exact
    // name. A sibling such as "Proyectos (1)" would raise the total but not the count.
    EXPECT_EQ(arriba.size(), arriba.count("Proyectos")) << "no renamed copy beside it";

    // The id names the folder as a parent.
    const Json sub = proveedor_->crear_carpeta("Sub", id);
    ASSERT_FALSE(sub.empty());
    EXPECT_EQ(nombres(proveedor_->listar_carpetas(id)), std::multiset<std::string>{"Sub"});
    // Looks at what the cloud stored rather than at what the provider reports. The assertion on
    // `count` has to come first, because `at` throws for a missing path.
    const ArbolRemoto arbol = nube_->arbol();
    ASSERT_TRUE(arbol.count("Proyectos/Sub"));
    EXPECT_TRUE(arbol.at("Proyectos/Sub").carpeta);
}

TEST_P(ConformidadNube, ListadoDeVariasPaginas) {
    // Text seeds a file with that content and nullopt seeds a folder. File number i holds i bytes,
    // so f0.txt is empty and the size can later be worked out from the name.
    std::map<std::string, std::optional<std::string>> semillas;
    std::multiset<std::string> archivos, carpetas;
    for (int i = 0; i < 7; ++i) {
        const std::string nombre = "f" + std::to_string(i) + ".txt";
        semillas["Muchas/" + nombre] = std::string(static_cast<std::size_t>(i), 'x');
        archivos.insert(nombre);
    }
    for (const char* nombre : {"Alfa", "Beta", "Zeta"}) {
        semillas["Muchas/" + std::string(nombre)] = std::nullopt;
        carpetas.insert(nombre);
    }
    nube_->sembrar(semillas);
    const std::string id = carpeta_arriba("Muchas");
    ASSERT_FALSE(id.empty());
    // Page size is reduced once the folder's id is known, and the counter is cleared after that,
    // so the requests counted below belong to the one listing. The result tells whether this cloud
    // pages its listings at all.
    const bool paginado = nube_->paginas(3);
    nube_->borrar_peticiones();

    std::multiset<std::string> todos = archivos;
    todos.insert(carpetas.begin(), carpetas.end());
    const auto lista = proveedor_->listar_archivos_y_carpetas(id);
    EXPECT_EQ(nombres(lista), todos);
    if (paginado) {
        // Ten entries come as 3 + 3 + 3 + 1, hence at least four requests; more are accepted.
        EXPECT_GE(nube_->peticiones(OperacionNube::listar), 4u) << "10 entries, 3 a page";
    }
    for (const auto& e : lista) {
        const std::string nombre = json_util::texto(e, "name");
        EXPECT_EQ(es_carpeta(e), carpetas.count(nombre) == 1) << nombre;
        if (!es_carpeta(e)) {
            // The digit in the name is the size in bytes: "f5.txt" gives '5' - '0' = 5. This holds
            // while the files are numbered with a single digit.
            EXPECT_EQ(tamano_entrada(e), nombre[1] - '0') << nombre;
        }
    }
    EXPECT_EQ(nombres(proveedor_->listar_carpetas(id)), carpetas);
    // The capital F must find the lower-case name, so the search text is matched without regard to
    // case.
    EXPECT_EQ(nombres(proveedor_->listar_archivos_y_carpetas(id, "F3")),
              std::multiset<std::string>{"f3.txt"});

    // Page by page: all of it in order of arrival, or only the first page when told to stop.
    std::size_t paginas = 0;
    std::multiset<std::string> vistos;
    EXPECT_TRUE(proveedor_->listar_por_paginas(id, "", false, [&](ProveedorNube::Lista&& p) {
        ++paginas;
        const auto n = nombres(p);
        vistos.insert(n.begin(), n.end());
        return true;
    }));
    EXPECT_EQ(vistos, todos);
    EXPECT_GE(paginas, paginado ? 4u : 1u);
    // Stopped after its first page, a listing is complete only when that page held it all.
    std::size_t entregadas = 0;
    const bool completo =
        proveedor_->listar_por_paginas(id, "", false, [&](ProveedorNube::Lista&& p) {
            entregadas += p.size();
            return false;
        });
    EXPECT_EQ(entregadas, paginado ? 3u : 10u);
    // With paging, 3 entries arrive and the result must be false; without it, all 10 arrive and it
    // must be true, even though the callback asked to stop.
    EXPECT_EQ(completo, entregadas == 10u);
}

// Each size is uploaded under a name that contains it, so every upload creates a new item instead
// of overwriting the one before. The local file is reused and removed after each round, which
// keeps one large file on disk at a time.
TEST_P(ConformidadNube, SubidasEnLosLimitesDeTamano) {
    for (const LimiteSubida limite : nube_->limites_subida()) {
        SCOPED_TRACE(limite.tamano);
        const std::string nombre = "limite " + std::to_string(limite.tamano) + ".bin";
        const fs::path local = escribir_patron(local_ / "subida.bin", limite.tamano);
        nube_->borrar_peticiones();
        const Json r =
            proveedor_->subir_archivo(local, nombre, "root", std::nullopt, limite.tamano);
        ASSERT_EQ(r["exito"], true) << r.dump();
        EXPECT_EQ(json_util::texto(r, "name"), nombre);
        EXPECT_FALSE(json_util::texto(r, "id").empty());
        // Checks the way the file was sent as well as the result: a threshold off by one byte
        // could still deliver the right content, but by the wrong kind of upload.
        EXPECT_EQ(nube_->hubo_subida_por_sesion(), limite.por_sesion);
        const ArbolRemoto arbol = nube_->arbol();
        ASSERT_TRUE(arbol.count(nombre));
        // Compares kind, size and digest together; the digest is computed from the local file in
        // this cloud's own form.
        EXPECT_EQ(arbol.at(nombre), (ElementoRemoto{false, limite.tamano, nube_->huella(local)}));
        fs::remove(local);
    }
}

// The id from the first upload is passed with each later one, and the answer must carry that same
// id: the content is replaced and the item stays the same.
TEST_P(ConformidadNube, SubirOtraVezElMismoNombreLoSobrescribe) {
    const std::string id_carpeta = json_util::texto(proveedor_->crear_carpeta("Docs"), "id");
    ASSERT_FALSE(id_carpeta.empty());
    const fs::path local = local_.escribir("doc.txt", "primera versión");
    const Json primera = proveedor_->subir_archivo(local, "doc.txt", id_carpeta);
    ASSERT_EQ(primera["exito"], true) << primera.dump();

    // Longer, then shorter: nothing of the earlier content may remain.
    for (const std::string contenido : {"segunda versión, bastante más larga", "3"}) {
        // Rewrites the same path, so `local` still points to the file being sent.
        local_.escribir("doc.txt", contenido);
        const Json r = proveedor_->subir_archivo(local, "doc.txt", id_carpeta,
                                                 json_util::texto(primera, "id"));
        ASSERT_EQ(r["exito"], true) << r.dump();
        EXPECT_EQ(json_util::texto(r, "id"), json_util::texto(primera, "id"));
        // The size is in bytes, not letters: in UTF-8 each accented letter of the longer text
        // counts as two.
        EXPECT_EQ(nube_->arbol().at("Docs/doc.txt"),
                  (ElementoRemoto{false, static_cast<std::int64_t>(contenido.size()),
                                  nube_->huella(local)}));
        // Exactly one entry may remain, also on clouds that allow repeated names, where a mistaken
        // create would leave a second "doc.txt".
        EXPECT_EQ(nombres(proveedor_->listar_archivos_y_carpetas(id_carpeta)),
                  std::multiset<std::string>{"doc.txt"});
    }
}

// Each name is tried as a file and, without its ".txt", as a folder, both inside one parent whose
// own name is awkward too. `esperados` gathers the names that the parent should list at the end.
TEST_P(ConformidadNube, NombresIncomodosVanYVuelvenIguales) {
    struct Caso {
        const char* que;
        std::string nombre;
    };
    // The decomposed name is split into two literals because a hex escape takes in every hex digit
    // that follows: "\x83ana" would read the 'a' as part of the number. Its accents are separate
    // combining marks, so any normalisation on the way would change the bytes and fail the
    // comparison.
    const Caso casos[] = {
        {"non-ASCII, composed (NFC)", "Año ñandú café ☕ Ü.txt"},
        {"non-ASCII, decomposed (NFD)", "Cafe\xCC\x81 man\xCC\x83"
                                        "ana.txt"},
        {"URL and quoting characters", "raro #%&+'=;.txt"},
        {"question mark and double quote", "¿raro? \"citado\".txt"},
        {"blanks at the start", "  al principio.txt"},
        {"blanks at both ends", "  blancos al borde.txt  "},
        {"255 bytes", std::string(251, 'n') + ".txt"},
        {"255 bytes, two-byte letters", std::string(1, 'x') +
                                            [] {
                                                std::string s;
                                                // The sum is 1 + 125 * 2 + 4 = 255 bytes in 130
                                                // letters. The single 'x' is needed because 251
                                                // bytes remain before ".txt", an odd number that
                                                // two-byte letters cannot fill.
                                                for (int i = 0; i < 125; ++i) {
                                                    s += "\xC3\xB1"; // ñ
                                                }
                                                return s;
                                            }() +
                                            ".txt"},
    };
    const std::string id_carpeta =
        json_util::texto(proveedor_->crear_carpeta("Nombres #1 ñ"), "id");
    ASSERT_FALSE(id_carpeta.empty());
    std::multiset<std::string> esperados;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.que);
        ASSERT_LE(caso.nombre.size(), 255u);
        const std::string contenido = std::string("contenido de ") + caso.que;
        // The local file has a plain name throughout, so the awkward one is used remotely and the
        // local file system has no say in it. The content differs per case, which would expose a
        // download of the wrong item.
        const fs::path local = local_.escribir("origen.txt", contenido);
        const Json r = proveedor_->subir_archivo(local, caso.nombre, id_carpeta);
        // The folder of the same name is the name without its ".txt".
        std::string nombre_carpeta = caso.nombre;
        // Erases the extension where it stands instead of cutting the end, so "  blancos al
        // borde.txt  " keeps its trailing blanks as a folder name. Every name in the table must
        // contain ".txt": otherwise `find` gives npos and `erase` throws.
        nombre_carpeta.erase(nombre_carpeta.find(".txt"), 4);
        if (!nube_->admite_nombre(caso.nombre)) {
            // Refused cleanly: a failed upload with its reason, nothing stored.
            EXPECT_EQ(r["exito"], false) << r.dump();
            EXPECT_FALSE(json_util::texto(r, "error").empty());
            // The folder must be refused as well, so whatever makes a cloud reject a name in this
            // table has to lie outside its ".txt".
            EXPECT_TRUE(proveedor_->crear_carpeta(nombre_carpeta, id_carpeta).empty());
            // An accepted case adds two names to `esperados` but three items to the cloud: the
            // file, the folder and the file inside it. The 1 is the parent. After two accepted
            // cases that is 1 + 3 * (4 / 2) = 7, and a refused name must leave it unchanged.
            EXPECT_EQ(nube_->arbol().size(), 1u + 3 * (esperados.size() / 2));
            continue;
        }
        ASSERT_EQ(r["exito"], true) << r.dump();
        EXPECT_EQ(json_util::texto(r, "name"), caso.nombre);
        esperados.insert(caso.nombre);

        // Listed under the same name, stored under it, and its content comes back.
        const auto lista = proveedor_->listar_archivos_y_carpetas(id_carpeta);
        const std::string id = id_de(lista, caso.nombre);
        ASSERT_FALSE(id.empty()) << testing::PrintToString(nombres(lista));
        EXPECT_EQ(id, json_util::texto(r, "id"));
        const ArbolRemoto arbol = nube_->arbol();
        EXPECT_TRUE(arbol.count("Nombres #1 ñ/" + caso.nombre));
        const fs::path bajado = local_ / "bajadas" / "copia.txt";
        ASSERT_TRUE(proveedor_->descargar_archivo(id, bajado));
        EXPECT_EQ(DirectorioTemporal::leer(bajado), contenido);
        // Removed so that the next case cannot pass by reading this copy.
        fs::remove(bajado);

        // As a folder too, with a file inside it.
        const Json carpeta = proveedor_->crear_carpeta(nombre_carpeta, id_carpeta);
        ASSERT_FALSE(carpeta.empty());
        EXPECT_EQ(json_util::texto(carpeta, "name"), nombre_carpeta);
        esperados.insert(nombre_carpeta);
        // Uploading by the id just returned shows that it works as a parent, not merely that the
        // folder appears in a listing.
        EXPECT_EQ(proveedor_->subir_archivo(local, "dentro.txt",
                                            json_util::texto(carpeta, "id"))["exito"],
                  true);
        EXPECT_TRUE(nube_->arbol().count("Nombres #1 ñ/" + nombre_carpeta + "/dentro.txt"));
    }
    // Just direct children are expected here, so the "dentro.txt" files are not in the set.
    EXPECT_EQ(nombres(proveedor_->listar_archivos_y_carpetas(id_carpeta)), esperados);
}

TEST_P(ConformidadNube, EliminarArchivosYCarpetas) {
    nube_->sembrar({{"Viejo/dentro/a.txt", "aaa"}, {"Viejo/b.txt", "b"}, {"suelto.txt", "s"}});
    // Both ids are taken before anything is deleted, because the test goes on using them after
    // their items are gone.
    const auto arriba = proveedor_->listar_archivos_y_carpetas();
    const std::string suelto = id_de(arriba, "suelto.txt");
    const std::string viejo = id_de(arriba, "Viejo");
    ASSERT_FALSE(suelto.empty());
    ASSERT_FALSE(viejo.empty());

    EXPECT_TRUE(proveedor_->eliminar_elemento(suelto));
    EXPECT_FALSE(nube_->arbol().count("suelto.txt"));
    // Deleting it again deletes nothing, whatever the cloud answers.
    proveedor_->eliminar_elemento(suelto);
    EXPECT_EQ(nube_->arbol().count("Viejo/b.txt"), 1u);
    // A failed download must also leave no file behind, so that an error answer or an empty file
    // is not mistaken for content.
    EXPECT_FALSE(proveedor_->descargar_archivo(suelto, local_ / "no.txt"));
    EXPECT_FALSE(fs::exists(local_ / "no.txt"));

    // A folder goes with everything in it.
    EXPECT_TRUE(proveedor_->eliminar_elemento(viejo));
    EXPECT_TRUE(nube_->arbol().empty());
    EXPECT_TRUE(proveedor_->listar_archivos_y_carpetas().empty());
    // A failed listing is empty too, and the recorded failure is what tells them apart. The check
    // also requires that nothing from the failed download above is still recorded.
    EXPECT_FALSE(fallo_proveedor_hilo()) << "an empty top is not a failed listing";
}

TEST_P(ConformidadNube, CerrarSesionOlvidaLaSesion) {
    nube_->sembrar({{"Hay", std::nullopt}});
    // Shows that the listing works while signed in; without this, the empty one after signing out
    // would prove nothing.
    ASSERT_EQ(proveedor_->listar_carpetas().size(), 1u);
    EXPECT_TRUE(proveedor_->cerrar_sesion());
    EXPECT_FALSE(proveedor_->esta_autenticado());
    EXPECT_EQ(proveedor_->obtener_perfil_usuario(true)["autenticado"], false);
    // Cleared after signing out, so requests made by the sign-out itself are not counted.
    nube_->borrar_peticiones();
    EXPECT_TRUE(proveedor_->listar_carpetas().empty());
    EXPECT_TRUE(proveedor_->crear_carpeta("Despues").empty());
    EXPECT_EQ(proveedor_->subir_archivo(local_.escribir("a.txt", "a"), "a.txt", "root")["exito"],
              false);
    // The counts are unsigned, so their sum is zero just when each of them is.
    EXPECT_EQ(nube_->peticiones(OperacionNube::listar) +
                  nube_->peticiones(OperacionNube::crear_carpeta) +
                  nube_->peticiones(OperacionNube::subir),
              0u)
        << "nothing goes out without a session";
    // The seeded folder is still the one item: signing out removed nothing, and neither "Despues"
    // nor "a.txt" was stored.
    EXPECT_EQ(nube_->arbol().size(), 1u);
    // Connecting again gives a working session.
    EXPECT_EQ(nube_->conectar()->listar_carpetas().size(), 1u);
}

// Each row makes one kind of request fail twice and expects the provider's call to succeed anyway,
// after two waits. The names x0, x1 and so on keep the rows from meeting each other's items.
TEST_P(ConformidadNube, ServidorOcupadoSeReintenta) {
    struct Caso {
        OperacionNube operacion;
        int estado;
        std::optional<int> retry_after;
    };
    const Caso casos[] = {{OperacionNube::listar, 503, std::nullopt},
                          {OperacionNube::listar, 429, 2},
                          {OperacionNube::crear_carpeta, 503, std::nullopt},
                          {OperacionNube::subir, 503, std::nullopt},
                          {OperacionNube::subir, 429, 3},
                          {OperacionNube::eliminar, 503, std::nullopt}};
    nube_->sembrar({{"Una", std::nullopt}});
    const fs::path local = local_.escribir("ocupado.txt", "ocupado");
    int n = 0;
    for (const auto& caso : casos) {
        SCOPED_TRACE(std::to_string(caso.estado) + " on operation " +
                     std::to_string(static_cast<int>(caso.operacion)));
        const std::string nombre = "x" + std::to_string(n++);
        // Something to delete first, made before the fault is armed.
        std::string a_borrar;
        if (caso.operacion == OperacionNube::eliminar) {
            a_borrar = json_util::texto(proveedor_->crear_carpeta(nombre), "id");
            ASSERT_FALSE(a_borrar.empty());
        }
        nube_->borrar_esperas();
        // Two refusals mean that the third attempt gets through. The waits are cleared just
        // before, so anything the preparation above waited for is not counted.
        nube_->inyectar_fallo(caso.operacion, caso.estado, 2, caso.retry_after);
        switch (caso.operacion) {
        case OperacionNube::listar:
            EXPECT_EQ(nombres(proveedor_->listar_carpetas()).count("Una"), 1u);
            break;
        case OperacionNube::crear_carpeta:
            EXPECT_EQ(json_util::texto(proveedor_->crear_carpeta(nombre), "name"), nombre);
            break;
        case OperacionNube::subir:
            EXPECT_EQ(proveedor_->subir_archivo(local, nombre, "root")["exito"], true);
            EXPECT_TRUE(nube_->arbol().count(nombre));
            break;
        case OperacionNube::eliminar:
            EXPECT_TRUE(proveedor_->eliminar_elemento(a_borrar));
            EXPECT_FALSE(nube_->arbol().count(nombre));
            break;
        case OperacionNube::renovar_token:
            break;
        }
        // The two refused attempts must leave no failure recorded once the call has succeeded.
        EXPECT_FALSE(fallo_proveedor_hilo());
        const auto esperas = nube_->esperas();
        EXPECT_EQ(esperas.size(), 2u);
        for (const auto espera : esperas) {
            // A Retry-After of 2 requires each wait to last at least 2000 ms. Without one the
            // bound is 0, so for those rows the number of waits is the real check.
            EXPECT_GE(espera, std::chrono::milliseconds(caso.retry_after.value_or(0) * 1000));
        }
    }

    // Busy on every attempt: the failure stands after the last one and is recorded as such.
    nube_->borrar_esperas();
    // A hundred refusals outnumber the attempts, so none can succeed. Keep this block last, as
    // refusals may still be pending for later listings.
    nube_->inyectar_fallo(OperacionNube::listar, 503, 100);
    EXPECT_TRUE(proveedor_->listar_carpetas().empty());
    EXPECT_EQ(fallo_proveedor_hilo().tipo, TipoFallo::operacion);
    // Waits fall between attempts, so five attempts give four, with none after the last.
    EXPECT_EQ(nube_->esperas().size(), 4u) << "five attempts";
}

// Eight threads meet a token that needs renewing at the same moment: one renewal serves them
// all, and a refused renewal is not repeated by each waiting thread.
TEST_P(ConformidadNube, OchoHilosYUnaSolaRenovacion) {
    struct Caso {
        const char* que;
        bool expira_en_el_servidor;
        std::chrono::seconds vida;
        bool renovacion_rechazada;
    };
    // In the first row the token has an hour left by the clock and the server rejects it; in the
    // others the negative life makes it expired from the start. The two ways of noticing must both
    // end in a shared renewal.
    const Caso casos[] = {{"expired at the server", true, std::chrono::hours(1), false},
                          {"expired by the clock", false, -60s, false},
                          {"expired by the clock, renewal refused", false, -60s, true}};
    nube_->sembrar({{"Compartida", std::nullopt}});
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.que);
        auto proveedor = nube_->conectar(caso.vida);
        bool con_tokens = true;
        if (caso.expira_en_el_servidor) {
            // The token has to work before it is expired, so that what follows is due to the
            // expiry.
            ASSERT_EQ(proveedor->listar_carpetas().size(), 1u);
            // False means that this server has no tokens to expire.
            con_tokens = nube_->expirar_tokens();
        }
        if (caso.renovacion_rechazada) {
            nube_->inyectar_fallo(OperacionNube::renovar_token, 400, 1);
        }
        // Holds the renewal open long enough for the other threads to arrive while it is under
        // way. A quick one could finish before they noticed the expiry, and the count would say
        // little about sharing.
        nube_->retrasar_renovacion(300);
        nube_->borrar_peticiones();

        constexpr int kHilos = 8;
        // Releases the threads together once all have arrived. Its count must match the number of
        // threads started, or they would wait for ever.
        std::barrier salida(kHilos);
        std::atomic<int> correctos{0};
        std::vector<std::thread> hilos;
        for (int i = 0; i < kHilos; ++i) {
            hilos.emplace_back([&] {
                salida.arrive_and_wait();
                // The failure is read in the same thread, right after its own listing, so each
                // thread judges its own call.
                if (proveedor->listar_carpetas().size() == 1 && !fallo_proveedor_hilo()) {
                    ++correctos;
                }
            });
        }
        // Joined before the counters are read, and before the locals that the threads hold by
        // reference go out of scope.
        for (auto& h : hilos) {
            h.join();
        }
        if (!con_tokens) {
            // A server without tokens: the eight listings simply work.
            EXPECT_EQ(correctos.load(), kHilos);
            // Leaves the whole test, not just this row: the remaining rows are about renewing a
            // token, which this server does not have.
            return;
        }
        if (caso.renovacion_rechazada) {
            // The refusal is not repeated by every thread that waited for it.
            EXPECT_EQ(nube_->peticiones(OperacionNube::renovar_token),
                      nube_->renovaciones_tras_rechazo());
        } else {
            EXPECT_EQ(nube_->peticiones(OperacionNube::renovar_token), 1u);
            EXPECT_EQ(correctos.load(), kHilos);
            EXPECT_TRUE(proveedor->esta_autenticado());
        }
    }
}

// Runs every test above once per cloud id, so a cloud added to that list has to meet the whole
// suite.
INSTANTIATE_TEST_SUITE_P(Nubes, ConformidadNube, ::testing::ValuesIn(ids_nubes_conformidad()),
                         nombre_caso);
