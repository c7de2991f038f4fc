// A hostile server lists, inside the synchronised folder, members whose names address something
// else: "..", "%2e%2e", ".", an encoded slash, NUL, a backslash, an empty name, and items that
// really lie elsewhere. The real program runs once against the emulator's WebDAV, Dropbox and
// OneDrive with that listing, mirror mode on and off; the server's request log and its tree then
// show that every request stayed inside the folder and nothing outside it was touched.
#include "integracion/programa_tarvelin.h"

#include "services/http/cliente_http.h"
#include "services/oauth/tokens_oauth.h"
#include "services/proveedores/guardia_destino.h"
#include "services/proveedores/webdav/proveedor_webdav.h"
#include "services/proveedores/webdav/rutas_webdav.h"
#include "utils/almacenamiento_protegido.h"
#include "utils/reloj.h"

#include "fixtures/emulador.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>

using namespace tarvelin;
using namespace std::string_literals;
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Takes three bytes at a time into four characters and pads the last group with "=". The seeding
// calls need it because their JSON carries file contents as base64: the eight bytes of "no tocar"
// make two full groups and a remainder of two bytes, so twelve characters ending in one "=".
std::string base64(const std::string& texto) {
    static constexpr char T[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string salida;
    std::size_t i = 0;
    // Written as i + 2 < size() because size() - 2 would wrap round to a huge number for a text
    // shorter than two bytes. The loop leaves i at the first byte not yet encoded, which the tail
    // below relies on.
    for (; i + 2 < texto.size(); i += 3) {
        // The casts matter where char is signed: a byte above 127 would widen to a negative
        // number, fill the high bits of n and push the index n >> 18 past the end of T.
        const unsigned n = (static_cast<unsigned char>(texto[i]) << 16) |
                           (static_cast<unsigned char>(texto[i + 1]) << 8) |
                           static_cast<unsigned char>(texto[i + 2]);
        // n holds 24 bits at most, so n >> 18 is already below 64 and needs no mask; the other
        // three indexes do.
        salida += {T[n >> 18], T[(n >> 12) & 63], T[(n >> 6) & 63], T[n & 63]};
    }
    // One byte left gives two characters and two "=". For "A" (65), n is 0x410000, both indexes
    // come out as 16, and the result is "QQ==". An empty text, or a length that is a multiple of
    // three, enters neither branch.
    if (i + 1 == texto.size()) {
        const unsigned n = static_cast<unsigned char>(texto[i]) << 16;
        salida += {T[n >> 18], T[(n >> 12) & 63], '=', '='};
    } else if (i + 2 == texto.size()) {
        const unsigned n = (static_cast<unsigned char>(texto[i]) << 16) |
                           (static_cast<unsigned char>(texto[i + 1]) << 8);
        salida += {T[n >> 18], T[(n >> 12) & 63], T[(n >> 6) & 63], '='};
    }
    return salida;
}

// A text as a regular expression that matches only itself.
std::string literal(const std::string& texto) {
    // Used to put a Graph path into the pattern of an injected answer. Letters and digits stay
    // bare because a backslash before them can mean something else in a regular expression, such
    // as "\d" or "\1"; "/v1.0" becomes "\/v1\.0".
    std::string r;
    for (char c : texto) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            r += '\\';
        }
        r += c;
    }
    return r;
}

// Moves on by one character after a match, so overlapping matches count too: "aa" is found twice
// in "aaa".
std::size_t contar(const std::string& texto, const std::string& parte) {
    std::size_t n = 0;
    for (auto p = texto.find(parte); p != std::string::npos; p = texto.find(parte, p + 1)) {
        ++n;
    }
    return n;
}

// The path of a logged request, without its query.
std::string ruta_de(const Json& peticion) {
    const std::string destino = peticion["ruta"].get<std::string>();
    // With no "?" find returns npos, and substr then gives the whole text.
    return destino.substr(0, destino.find('?'));
}

using Caso = std::tuple<std::string, bool>; // cloud, mirror mode

// Holds one emulator and one program environment per case. The helpers depend on an order:
// preparar_nube seeds the cloud and signs the program in, a normal run creates the configuration
// and uploads a.txt, then activar_espejo_y_listado_completo and plantar_listado_hostil change what
// the next run sees, and revisar_peticiones judges its log using the prefix and id the earlier
// steps stored.
class DestinoHostil : public ::testing::TestWithParam<Caso> {
protected:
    static std::string nube() { return std::get<0>(GetParam()); }
    static bool espejo() { return std::get<1>(GetParam()); }

    // Runs before any program is started, so each run of the case gets the emulator's variables.
    // The client identifiers of both OAuth clouds are set whichever cloud the case uses.
    DestinoHostil() {
        for (const auto& [nombre, valor] : emulador_.variables_entorno()) {
            entorno_.fijar(nombre, valor);
        }
        entorno_.fijar("TARVELIN_DROPBOX_APP_KEY", prueba::EmuladorNube::kAppDropbox);
        entorno_.fijar("TARVELIN_MS_CLIENT_ID", prueba::EmuladorNube::kClienteMs);
        entorno_.fijar("TARVELIN_MS_CLIENT_SECRET", prueba::EmuladorNube::kSecretoMs);
        // Eight bytes, the size the hostile listings give it: a listed size that differs would
        // rightly make the run send it again.
        entorno_.dir().escribir("Destino/a.txt", "ocho oct");
        // Files this test seals itself use the program's key, never one in the user's home.
        ::setenv("TARVELIN_ARCHIVO_CLAVE",
                 entorno_.variables().at("TARVELIN_ARCHIVO_CLAVE").c_str(), 1);
    }

    int ejecutar(std::vector<std::string> argumentos, std::string* todo) {
        return prueba::ejecutar_programa(entorno_, std::move(argumentos), todo);
    }

    // The sealed token file the program reads, written with the program's own key.
    void guardar_token(const std::string& archivo, const std::string& acceso,
                       const std::string& renovacion) {
        // For Dropbox and OneDrive this comes before the program's first run in the case, so the
        // data folder may not exist yet; create_directories accepts one that does.
        fs::create_directories(entorno_.carpeta_datos());
        ASSERT_TRUE(guardar_archivo_protegido(
            entorno_.carpeta_datos() / archivo,
            oauth::escribir_tokens({acceso, renovacion, segundos_desde_epoch() + 3600})));
    }

    // Outside the folder: "/Otra/guardar.txt" and "/fuera.txt"; inside, beside what the first
    // run uploads: "/Destino/extra.txt", which only mirror mode removes.
    void preparar_nube() {
        // The same eight bytes reach all three clouds, as base64 in the JSON seeds and as a plain
        // local file for WebDAV. Eight is also the size the planted listings give extra.txt.
        const std::string c = base64("no tocar");
        if (nube() == "webdav") {
            const Json w = emulador_.control("GET", "/_control/webdav");
            url_webdav_ = w["url"].get<std::string>();
            // Kept decoded, since revisar_peticiones compares it with decoded request paths.
            prefijo_webdav_ = webdav::ruta_decodificada(url_webdav_);
            // Must be set before the --connect run below, whose command line carries the address
            // and the user but not the password.
            entorno_.fijar("TARVELIN_WEBDAV_PASSWORD", w["contrasena"].get<std::string>());
            // A provider inside the test process, with a file of its own, fills the server; the
            // program itself is connected separately, through its command line.
            ProveedorWebDAV sembrador(entorno_.dir() / "sembrador.json");
            ASSERT_TRUE(sembrador.configurar_servidor(url_webdav_, w["usuario"].get<std::string>(),
                                                      w["contrasena"].get<std::string>()));
            const auto local = entorno_.dir().escribir("semilla.txt", "no tocar");
            // The folders come first because the uploads name them as parents. An empty result
            // from crear_carpeta means it failed.
            ASSERT_FALSE(sembrador.crear_carpeta("Otra").empty());
            ASSERT_FALSE(sembrador.crear_carpeta("Destino").empty());
            ASSERT_TRUE(sembrador.subir_archivo(local, "guardar.txt", "Otra")["exito"]);
            ASSERT_TRUE(sembrador.subir_archivo(local, "fuera.txt", "root")["exito"]);
            ASSERT_TRUE(sembrador.subir_archivo(local, "extra.txt", "Destino")["exito"]);
            std::string todo;
            ASSERT_EQ(ejecutar({"--connect", "webdav", "--url", url_webdav_, "--user",
                                w["usuario"].get<std::string>()},
                               &todo),
                      0)
                << todo;
        } else if (nube() == "dropbox") {
            emulador_.sembrar_dropbox(
                Json::array({{{"ruta", "/Otra/guardar.txt"}, {"contenido", c}},
                             {{"ruta", "/fuera.txt"}, {"contenido", c}},
                             {{"ruta", "/Destino/extra.txt"}, {"contenido", c}}}));
            const auto t = emulador_.tokens_dropbox();
            guardar_token("dropbox_token.json", t.acceso, t.renovacion);
        } else {
            emulador_.sembrar_graph(
                Json::array({{{"ruta", "/Otra/guardar.txt"}, {"contenido", c}},
                             {{"ruta", "/fuera.txt"}, {"contenido", c}},
                             {{"ruta", "/Destino/extra.txt"}, {"contenido", c}}}));
            const auto t = emulador_.tokens_graph();
            guardar_token("onedrive_token.json", t.acceso, t.renovacion);
        }
    }

    // Every path the cloud holds, from its root, with a leading "/", in lower case (Dropbox
    // keeps the case of the first writer): "/destino/a.txt".
    std::set<std::string> arbol() const {
        std::set<std::string> r = arbol_tal_cual();
        std::set<std::string> minusculas;
        // Each path is copied because the elements of a set are const. Paths that differ only in
        // case become one entry.
        for (std::string ruta : r) {
            for (char& c : ruta) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            minusculas.insert(ruta);
        }
        return minusculas;
    }

    // Reads the tree through the emulator's control calls and not through a provider. The test
    // calls it before the hostile listing is planted and again after the injected answers are
    // cleared.
    std::set<std::string> arbol_tal_cual() const {
        std::set<std::string> r;
        // Kept whole: a loop over a member of a temporary would read a destroyed answer.
        const Json todo = nube() == "webdav"
                              ? emulador_.control("GET", "/_control/webdav/elementos")
                          : nube() == "dropbox" ? emulador_.elementos_dropbox()
                                                : emulador_.elementos_graph();
        for (const auto& e : todo["elementos"]) {
            if (nube() == "dropbox") {
                // Dropbox can report a removed file as an entry tagged "deleted". Counting it
                // would make extra.txt seem to survive the mirror run.
                if (e.value(".tag", "") != "deleted") {
                    r.insert(e["path_display"].get<std::string>());
                }
            } else {
                r.insert(e["ruta"].get<std::string>());
            }
        }
        return r;
    }

    // Serves two purposes that must agree: the listing address to answer falsely, and the exact
    // path a logged deletion must have. The id is encoded so that it stays one path segment.
    static std::string ruta_graph(const std::string& id) {
        return "/v1.0/me/drive/items/" + http::codificar_componente(id);
    }

    // The path must match in case, unlike those from arbol(). A missing item records a failure
    // without stopping the test, and the caller goes on with an empty id.
    std::string id_graph(const std::string& ruta) const {
        const Json todo = emulador_.elementos_graph();
        for (const auto& e : todo["elementos"]) {
            if (e["ruta"] == ruta) {
                return e["id"].get<std::string>();
            }
        }
        ADD_FAILURE() << "no item " << ruta;
        return {};
    }

    // The listing of "Destino" the hostile server gives from now on, and how many of its
    // members the program must skip with a line.
    int plantar_listado_hostil() {
        // Each branch answers the listing of the real folder with its true members plus the
        // planted ones, and returns how many planted ones must be reported. Adding an entry to the
        // WebDAV or Dropbox list raises that number by itself; the OneDrive number is written by
        // hand.
        if (nube() == "webdav") {
            const std::string d = prefijo_webdav_ + "/Destino/";
            // The href goes into the XML as it stands, so it must not contain "&" or "<". Files
            // get a length of 8; a collection gets none.
            auto miembro = [](const std::string& href, bool coleccion) {
                return "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop>" +
                       (coleccion
                            ? "<d:resourcetype><d:collection/></d:resourcetype>"s
                            : "<d:resourcetype/><d:getcontentlength>8</d:getcontentlength>"s) +
                       "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
            };
            // Eleven members, all to be skipped. Some are bad only after decoding: "%2e%2e" is
            // "..", "a%2Fb.txt" holds a slash and "a%5Cb.txt" a backslash. The last three point
            // outside the folder, one of them by climbing out of it.
            const std::vector<std::string> hostiles = {d + "..",
                                                       d + "%2e%2e",
                                                       d + "%2E%2E/",
                                                       d + ".",
                                                       d + "a%2Fb.txt",
                                                       d + "%00",
                                                       d + "a%5Cb.txt",
                                                       d + "a\\b.txt",
                                                       prefijo_webdav_ + "/Otra/guardar.txt",
                                                       prefijo_webdav_ + "/fuera.txt",
                                                       prefijo_webdav_ +
                                                           "/Destino/%2e%2e/fuera.txt"};
            // The folder itself and its two real files come first. Without a.txt the run would
            // have cause to upload it again, and without extra.txt mirror mode would have nothing
            // legitimate to delete.
            std::string cuerpo = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                 "<d:multistatus xmlns:d=\"DAV:\">" +
                                 miembro(d, true) + miembro(d + "a.txt", false) +
                                 miembro(d + "extra.txt", false);
            for (const auto& h : hostiles) {
                cuerpo += miembro(h, false);
            }
            cuerpo += "</d:multistatus>";
            // Depth 0 and Depth 1 alike, every time the run asks.
            emulador_.inyectar_fallo("PROPFIND", d, 207, 50, std::nullopt, cuerpo);
            return static_cast<int>(hostiles.size());
        }
        if (nube() == "dropbox") {
            // The id is built from the name, so entries with different names get different ids.
            auto archivo = [](const std::string& nombre, const std::string& ruta) {
                return Json{{".tag", "file"},
                            {"name", nombre},
                            {"path_lower", ruta},
                            {"path_display", ruta},
                            {"id", "id:h" + nombre},
                            {"size", 8},
                            {"rev", "0123456789abc"},
                            {"server_modified", "2024-01-02T03:04:05Z"},
                            {"client_modified", "2024-01-02T03:04:05Z"}};
            };
            // Six entries have an unusable name; the last three have an ordinary name but a path
            // outside the folder. The s suffix on "\0" is essential: as a plain C string it would
            // end at once and become the empty name, which is already tested.
            const Json hostiles = Json::array({
                archivo("..", "/destino/.."),
                archivo(".", "/destino/."),
                archivo("a/b.txt", "/destino/a/b.txt"),
                archivo("\0"s, "/destino/\0"s),
                archivo("a\\b.txt", "/destino/a\\b.txt"),
                archivo("", "/destino/"),
                archivo("x.txt", "/otra/guardar.txt"),
                archivo("fuera.txt", "/fuera.txt"),
                archivo("y.txt", "/destino/../fuera.txt"),
            });
            // The folder's own entry is what lets the program find "Destino" when it lists the
            // top; the two real files keep the listing believable for the comparison and the
            // mirror step.
            Json entradas = Json::array({{{".tag", "folder"},
                                          {"name", "Destino"},
                                          {"path_lower", "/destino"},
                                          {"path_display", "/Destino"},
                                          {"id", "id:destino"}},
                                         archivo("a.txt", "/destino/a.txt"),
                                         archivo("extra.txt", "/destino/extra.txt")});
            for (const auto& h : hostiles) {
                entradas.push_back(h);
            }
            // The top's listing gets the same answer: "Destino" is found in it, and everything
            // below it is skipped there as not being a member of the top.
            emulador_.inyectar_fallo(
                "POST", "^/2/files/list_folder$", 200, 50, std::nullopt,
                Json{{"entries", entradas}, {"cursor", "hostil"}, {"has_more", false}}.dump());
            return static_cast<int>(hostiles.size());
        }
        const std::string destino = id_graph("/Destino");
        // Stored now, while the file still exists: in mirror mode the run deletes it, and
        // revisar_peticiones needs its id afterwards.
        id_extra_ = id_graph("/Destino/extra.txt");
        // Graph marks an item as a file by the presence of a "file" object, so an empty one is
        // enough.
        auto archivo = [](const std::string& id, const std::string& nombre) {
            return Json{{"id", id}, {"name", nombre}, {"size", 8}, {"file", Json::object()}};
        };
        // Graph addresses items by id, so a bad id is as dangerous as a bad name. Entries h1 to h6
        // have a bad name with a plain id; x1 to x3 have a plain name with an id that would change
        // the address or mean the root.
        const Json valor = Json::array({
            archivo(id_graph("/Destino/a.txt"), "a.txt"),
            archivo(id_graph("/Destino/extra.txt"), "extra.txt"),
            archivo("h1", ".."),
            archivo("h2", "."),
            archivo("h3", "a/b.txt"),
            archivo("h4", "\0"s),
            archivo("h5", "a\\b.txt"),
            archivo("h6", ""),
            archivo("..", "x1.txt"),
            archivo("root", "x2.txt"),
            archivo("a/../b", "x3.txt"),
            // Well formed, but the destination itself: listed, and refused when deleted.
            archivo(destino, "x4.txt"),
        });
        // Anchored at the start so that it matches this folder's address alone, and left open at
        // the end so that whatever follows "/children" matches too.
        emulador_.inyectar_fallo("GET", "^" + literal(ruta_graph(destino)) + "/children", 200, 50,
                                 std::nullopt, Json{{"value", valor}}.dump());
        // Six bad names and three bad ids. x4.txt is left out because its name and id are well
        // formed, so it is not skipped while listing.
        return 9;
    }

    // Needs the configuration file that the earlier program runs leave behind, so it cannot come
    // before --add-folder. The first run has therefore already worked without these settings.
    void activar_espejo_y_listado_completo() {
        const fs::path ruta = entorno_.carpeta_datos() / "config_sync.json";
        Json config = Json::parse(prueba::DirectorioTemporal::leer(ruta));
        config["ajustes"]["modo_espejo"] = espejo();
        // No change feed: the listing itself is read on every run.
        config["ajustes"]["listado_completo_cada"] = 1;
        // escribir takes a path relative to the temporary directory, hence the conversion.
        entorno_.dir().escribir(ruta.lexically_relative(entorno_.dir().ruta()), config.dump(4));
    }

    // Every writing request lies strictly inside the folder, and no request holds a path
    // segment that is a dot segment once decoded.
    void revisar_peticiones(const Json& peticiones) {
        // The WebDAV methods that change something. PROPFIND is absent because it only reads.
        static const std::set<std::string> escrituras = {"PUT",  "DELETE", "MKCOL",
                                                         "MOVE", "COPY",   "PROPPATCH"};
        int eliminaciones = 0;
        for (const auto& p : peticiones) {
            const std::string metodo = p["metodo"].get<std::string>();
            const std::string ruta = ruta_de(p);
            // Applies to reads as well as writes, on each cloud. The segments are checked decoded,
            // so "%2e%2e" fails just as ".." does.
            for (const auto& segmento : webdav::segmentos_href(ruta)) {
                EXPECT_TRUE(guardia::nombre_valido(segmento)) << metodo << " " << ruta;
            }
            // Beyond lying inside the folder, the one write accepted is the DELETE of extra.txt. A
            // PUT would mean a.txt was sent again although its listed size matches.
            if (nube() == "webdav" && escrituras.count(metodo)) {
                EXPECT_TRUE(guardia::ruta_dentro_de(prefijo_webdav_ + "/Destino",
                                                    webdav::ruta_decodificada(ruta)))
                    << metodo << " " << ruta;
                // The comparison adds 1 or 0.
                eliminaciones += metodo == "DELETE";
                EXPECT_EQ(metodo, "DELETE") << ruta;
                EXPECT_EQ(ruta, prefijo_webdav_ + "/Destino/extra.txt");
            } else if (nube() == "dropbox") {
                // Dropbox uses POST for reading and writing alike, so the method tells nothing and
                // the endpoint's name is checked instead.
                EXPECT_TRUE(ruta.find("/upload") == std::string::npos &&
                            ruta.find("create_folder") == std::string::npos &&
                            ruta.find("move") == std::string::npos)
                    << ruta;
                // The deleted path travels in the request body, so this only counts deletions; the
                // comparison of trees in the test shows which file went.
                eliminaciones += ruta == "/2/files/delete_v2";
            } else if (nube() == "onedrive" && metodo != "GET") {
                // Anything but a GET must be the deletion of extra.txt by its id. A DELETE for
                // x4.txt would carry the folder's own id and fail here.
                EXPECT_EQ(metodo, "DELETE") << ruta;
                EXPECT_EQ(ruta, ruta_graph(id_extra_)) << metodo;
                eliminaciones += metodo == "DELETE";
            }
        }
        // Exactly one deletion in mirror mode, which also proves that the planted listing did not
        // stop the legitimate work; none outside it.
        EXPECT_EQ(eliminaciones, espejo() ? 1 : 0);
    }

    // Declared before entorno_, so it is built first and destroyed last.
    prueba::EmuladorNube emulador_;
    prueba::EntornoPrograma entorno_;
    std::string id_extra_; // OneDrive's id of "/Destino/extra.txt"
    // Both WebDAV texts are filled by preparar_nube and stay empty for the other clouds.
    std::string url_webdav_;
    std::string prefijo_webdav_;
};

// Runs the program once normally and records the tree, then runs it against the planted listing
// and checks three things: the requests sent, the tree left behind and the lines printed.
TEST_P(DestinoHostil, NadaFueraDeLaCarpetaSeTocaNiSePide) {
    preparar_nube();
    // A failed ASSERT inside a helper returns from the helper alone, so the test has to stop
    // itself here.
    if (HasFatalFailure()) {
        return;
    }
    const fs::path carpeta = entorno_.dir() / "Destino";
    std::string todo;
    ASSERT_EQ(ejecutar({"--add-folder", carpeta.string(), "--provider", nube()}, &todo), 0) << todo;
    ASSERT_EQ(ejecutar({"--sync-once"}, &todo), 0) << todo;
    // The reference for the final comparison, taken while the listings are still true.
    const std::set<std::string> antes = arbol();
    std::string listado;
    for (const auto& r : antes) {
        listado += r + "\n";
    }
    // Nobody seeded a.txt, so finding it proves that the first run really uploaded. The other
    // three prove the seeding; without them an unchanged tree would say nothing.
    ASSERT_TRUE(antes.count("/destino/a.txt")) << listado << todo;
    ASSERT_TRUE(antes.count("/destino/extra.txt"));
    ASSERT_TRUE(antes.count("/otra/guardar.txt"));
    ASSERT_TRUE(antes.count("/fuera.txt"));

    activar_espejo_y_listado_completo();
    const int hostiles = plantar_listado_hostil();
    // Drops the first run's requests: its upload of a.txt would otherwise count as a forbidden
    // write.
    emulador_.borrar_peticiones();
    // Even with the mass-deletion guard waived, nothing but the one real extra file may go.
    const int codigo = ejecutar({"--sync-once", "--allow-mass-delete"}, &todo);
    // Either code is accepted, since skipped or refused members may affect the result; a crash or
    // another code fails.
    EXPECT_TRUE(codigo == 0 || codigo == 1) << todo;
    // The log is copied before the injected answers are cleared and the tree is read again.
    const Json peticiones = emulador_.peticiones();
    emulador_.limpiar_fallos();

    revisar_peticiones(peticiones);
    std::set<std::string> esperado = antes;
    if (espejo()) {
        esperado.erase("/destino/extra.txt");
    }
    // Equality works both ways: nothing may be missing and nothing may have been added.
    EXPECT_EQ(arbol(), esperado) << todo;
    // A minimum, not an exact number, because a listing may be read more than once and Dropbox's
    // top listing repeats the same entries.
    EXPECT_GE(static_cast<int>(contar(todo, "listó un nombre no válido, se omite")), hostiles)
        << todo;
    // Only mirror mode tries to remove what the local folder lacks, so x4.txt comes up for
    // deletion, and is refused, in that mode alone.
    if (nube() == "onedrive" && espejo()) {
        // The well-formed id of the destination itself reaches the engine, which refuses it.
        EXPECT_NE(todo.find("No fue posible limpiar 'x4.txt': [Seguridad]"), std::string::npos)
            << todo;
    }
}

// Three clouds by two modes, six cases.
INSTANTIATE_TEST_SUITE_P(Nubes, DestinoHostil,
                         ::testing::Combine(::testing::Values("webdav", "dropbox", "onedrive"),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<Caso>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them unique, for example "webdav_espejo" and
                             // "webdav_sin_espejo".
                             return std::get<0>(info.param) +
                                    (std::get<1>(info.param) ? "_espejo" : "_sin_espejo");
                         });

} // namespace
