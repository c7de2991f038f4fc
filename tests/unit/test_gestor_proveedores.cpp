/*
 * Tests the provider registry, the time-limited profile cache, and the helpers that look up a
 * cloud's record or read a listed entry. `ProveedorFalso` counts its profile queries and
 * `Registro` counts the providers its factories make, so a test can tell a reused object or answer
 * from a fresh one. Where identity matters, pointers or record addresses are compared instead of
 * contents. `ProveedorNuevo` then plays a cloud outside the built-in set to exercise registration.
 * Each test builds its own registry or cache.
 */
#include "services/proveedores/cache_perfil.h"
#include "services/proveedores/gestor_proveedores.h"
#include "services/proveedores/proveedor_no_disponible.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

using namespace tarvelin;
using namespace std::chrono_literals;

namespace {

// A provider whose profile query is counted, with a clock the test moves by hand.
class ProveedorFalso : public ProveedorNoDisponible {
public:
    // The cache's clock reads `ahora_` through `this`, so the object must not be copied or moved
    // once built. The tests keep it as a local or behind a shared pointer.
    explicit ProveedorFalso(std::string_view id)
        : ProveedorNoDisponible(id),
          cache_(CachePerfil::VIGENCIA_PREDETERMINADA, [this] { return ahora_; }) {}

    bool esta_autenticado() override { return autenticado; }

    Json obtener_perfil_usuario(bool forzar_refresco = false) override {
        // The lambda runs only when the cache has no usable profile or a refresh is forced. As
        // `uso_bytes` is ten times the query count, the value itself tells which query produced
        // it: 10 for the first, 20 for the second.
        return cache_.obtener_o_consultar(forzar_refresco, [this] {
            ++consultas;
            auto perfil = perfil_por_defecto("Ana", autenticado);
            perfil["correo"] = "ana@example.com";
            perfil["uso_bytes"] = 10 * consultas;
            return perfil;
        });
    }

    bool cerrar_sesion() override {
        // Without this, the profile of the closed session could still be served until it expired.
        cache_.invalidar();
        autenticado = false;
        return true;
    }

    void avanzar(std::chrono::seconds s) { ahora_ += s; }

    bool autenticado = false;
    int consultas = 0;

private:
    // Declared before `cache_` so that it is initialised by the time the cache receives a clock
    // that reads it.
    std::chrono::steady_clock::time_point ahora_{};
    CachePerfil cache_;
};

// A registry whose four factories make counted fakes (the real Google provider would touch the
// data folder).
struct Registro {
    // The factories keep `this` to reach `creados`, so a `Registro` must stay in place. `id` is
    // captured by value because the loop variable is gone when a factory runs.
    Registro() {
        for (auto id : IDS_PROVEEDORES) {
            gestor.registrar_fabrica(id, [this, id] {
                ++creados;
                return std::make_shared<ProveedorFalso>(id);
            });
        }
    }
    GestorProveedores gestor;
    int creados = 0;
};

} // namespace

TEST(GestorProveedores, NormalizaElIdDelProveedorPedido) {
    Registro r;
    struct Caso {
        const char* pedido;
        const char* esperado;
    } casos[] = {
        {"  OneDrive  ", "onedrive"}, {"DROPBOX", "dropbox"},     {"\twebdav\n", "webdav"},
        {"", "google_drive"},         {"icloud", "google_drive"}, {"one drive", "google_drive"},
    };
    // Outer blanks and letter case are ignored, but an inner space is not removed: "one drive"
    // matches nothing and, like "" and "icloud", falls back to Google Drive.
    for (const auto& caso : casos) {
        auto proveedor = r.gestor.obtener_proveedor(caso.pedido);
        ASSERT_NE(proveedor, nullptr) << caso.pedido;
        EXPECT_EQ(proveedor->id_proveedor(), caso.esperado) << caso.pedido;
        // Compares the pointers: both spellings must reach the same instance, not two equal ones.
        EXPECT_EQ(proveedor, r.gestor.obtener_proveedor(caso.esperado)) << caso.pedido;
    }
    EXPECT_EQ(r.gestor.obtener_proveedor(), r.gestor.obtener_proveedor("google_drive"));
}

TEST(GestorProveedores, CreaCadaInstanciaUnaSolaVez) {
    Registro r;
    auto a = r.gestor.obtener_proveedor("dropbox");
    auto b = r.gestor.obtener_proveedor("dropbox");
    EXPECT_EQ(a, b);
    // Four factories are registered but only one has run, so a provider is made when first asked
    // for.
    EXPECT_EQ(r.creados, 1);
}

TEST(GestorProveedores, ActivoSoloConElIdExacto) {
    Registro r;
    EXPECT_EQ(r.gestor.id_proveedor_activo(), "google_drive");
    // Unlike `obtener_proveedor`, this neither trims nor folds case, and a refused id leaves the
    // active provider unchanged.
    EXPECT_FALSE(r.gestor.establecer_proveedor_activo("OneDrive"));
    EXPECT_FALSE(r.gestor.establecer_proveedor_activo(" onedrive"));
    EXPECT_EQ(r.gestor.id_proveedor_activo(), "google_drive");

    EXPECT_TRUE(r.gestor.establecer_proveedor_activo("onedrive"));
    EXPECT_EQ(r.gestor.obtener_proveedor_activo()->id_proveedor(), "onedrive");
    for (const auto& resumen : r.gestor.listar_proveedores_disponibles()) {
        EXPECT_EQ(resumen["activo"].get<bool>(), resumen["id"] == "onedrive") << resumen.dump();
    }
}

TEST(GestorProveedores, ListaCuatroResumenesEnOrdenFijo) {
    Registro r;
    // The cast holds because this registry's factories make nothing but `ProveedorFalso`. Signing
    // in on this instance and seeing it in the list shows that the list asks the stored instance.
    std::static_pointer_cast<ProveedorFalso>(r.gestor.obtener_proveedor("webdav"))->autenticado =
        true;
    auto resumenes = r.gestor.listar_proveedores_disponibles();
    ASSERT_EQ(resumenes.size(), 4u);
    const char* ids[] = {"google_drive", "onedrive", "dropbox", "webdav"};
    const char* nombres[] = {"Google Drive", "Microsoft OneDrive", "Dropbox", "WebDAV / Nextcloud"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(resumenes[i]["id"], ids[i]);
        EXPECT_EQ(resumenes[i]["nombre"], nombres[i]);
        EXPECT_EQ(resumenes[i]["autenticado"], i == 3);
    }
    // Compares the whole text, so the names, the order and the values of the fields are all fixed.
    EXPECT_EQ(resumenes[0].dump(),
              R"({"id":"google_drive","nombre":"Google Drive","icono":"google",)"
              R"("color":"#38bdf8","autenticado":false,"requiere_sesion":false,)"
              R"("descripcion":"Sincronización con )"
              R"(Google Workspace y cuentas personales @gmail.com","activo":true})");
    // The WebDAV provider was made above and listing made the other three; none was made twice.
    EXPECT_EQ(r.creados, 4);
}

TEST(GestorProveedores, ProveedorInstaladoSustituyeAlDeLaFabrica) {
    Registro r;
    auto propio = std::make_shared<ProveedorFalso>("google_drive");
    // Installed before the first request, so the factory for this id never runs and `creados`
    // stays at 0. An unknown id or a null provider is refused.
    EXPECT_TRUE(r.gestor.instalar_proveedor("google_drive", propio));
    EXPECT_EQ(r.gestor.obtener_proveedor(" Google_Drive "), propio);
    EXPECT_FALSE(r.gestor.instalar_proveedor("icloud", propio));
    EXPECT_FALSE(r.gestor.instalar_proveedor("dropbox", nullptr));
    EXPECT_EQ(r.creados, 0);
}

TEST(GestorProveedores, SinClaseAunDaUnSustitutoSinSesion) {
    GestorProveedores gestor;
    auto proveedor = gestor.obtener_proveedor("dropbox");
    EXPECT_EQ(proveedor->nombre_visual(), "Dropbox");
    EXPECT_FALSE(proveedor->esta_autenticado());
    EXPECT_EQ(proveedor->obtener_perfil_usuario()["nombre"], "Usuario Dropbox");
    EXPECT_TRUE(proveedor->listar_carpetas().empty());
    EXPECT_TRUE(proveedor->crear_carpeta("x").empty());
    auto subida = proveedor->subir_archivo("/no/existe", "x", "root");
    EXPECT_FALSE(subida["exito"].get<bool>());
    EXPECT_FALSE(subida.contains("id"));
}

TEST(ProveedorNube, AtributosDeLaBase) {
    // An unknown id is not echoed back; the base record's own values are returned.
    ProveedorNoDisponible base("desconocido");
    EXPECT_EQ(base.id_proveedor(), "base");
    EXPECT_EQ(base.nombre_visual(), "Proveedor Base");
    EXPECT_EQ(base.icono_nombre(), "cloud");
    EXPECT_EQ(base.color_marca(), "#38bdf8");
}

TEST(ProveedorNube, CadaNubeDeclaraSusHabilidades) {
    struct Caso {
        std::string_view id;
        TipoInicioSesion inicio;
        TipoCambios cambios;
        TipoHashContenido hash;
        bool enlaces_bajo_servidor;
    };
    const Caso casos[] = {
        {ID_GOOGLE_DRIVE, TipoInicioSesion::navegador, TipoCambios::fichas_pagina,
         TipoHashContenido::md5, false},
        {ID_ONEDRIVE, TipoInicioSesion::navegador, TipoCambios::delta, TipoHashContenido::quick_xor,
         false},
        {ID_DROPBOX, TipoInicioSesion::navegador, TipoCambios::cursor_carpeta,
         TipoHashContenido::contenido_dropbox, false},
        {ID_WEBDAV, TipoInicioSesion::formulario, TipoCambios::coleccion, TipoHashContenido::md5,
         true},
    };
    GestorProveedores gestor;
    for (const auto& c : casos) {
        // The registry's instance, its stand-in and the lookup by id agree.
        const HabilidadesProveedor& h = gestor.obtener_proveedor(c.id)->habilidades();
        // Compares addresses: every route must lead to one shared record, so a provider returning
        // an equal copy would fail.
        EXPECT_EQ(&h, habilidades_de(c.id)) << c.id;
        EXPECT_EQ(&ProveedorNoDisponible(c.id).habilidades(), &h) << c.id;
        EXPECT_EQ(h.presentacion.id_proveedor, c.id);
        EXPECT_EQ(h.inicio_sesion, c.inicio) << c.id;
        EXPECT_EQ(h.cambios, c.cambios) << c.id;
        EXPECT_EQ(h.hash, c.hash) << c.id;
        // A cloud either names its own web hosts or trusts only its configured server.
        EXPECT_EQ(h.hosts_seguros.empty(), h.enlaces_bajo_servidor) << c.id;
        EXPECT_EQ(h.pagina_web.empty(), c.enlaces_bajo_servidor) << c.id;
    }
    // The lookup by id is exact, with no case folding.
    EXPECT_EQ(habilidades_de("GOOGLE_DRIVE"), nullptr);
    EXPECT_EQ(nombre_argumento(ID_GOOGLE_DRIVE), "google");
    EXPECT_EQ(nombre_argumento(ID_DROPBOX), ID_DROPBOX);
    EXPECT_EQ(&habilidades_o_predeterminadas("otra"), habilidades_de(ID_GOOGLE_DRIVE));
    EXPECT_EQ(&ProveedorNoDisponible("otra").habilidades(), &habilidades_base());
}

TEST(CachePerfil, RepiteElPerfilDuranteTrescientosSegundos) {
    ProveedorFalso p("onedrive");
    p.autenticado = true;
    auto primero = p.obtener_perfil_usuario();
    // At 299 seconds the stored profile is still served. One more second makes 300, which already
    // counts as expired, so the limit itself is outside the valid period.
    p.avanzar(299s);
    EXPECT_EQ(p.obtener_perfil_usuario(), primero);
    EXPECT_EQ(p.consultas, 1);

    p.avanzar(1s);
    EXPECT_EQ(p.obtener_perfil_usuario()["uso_bytes"], 20);
    EXPECT_EQ(p.consultas, 2);

    // The clock has not moved since the last query, so only the forced refresh explains the third
    // one.
    EXPECT_EQ(p.obtener_perfil_usuario(true)["uso_bytes"], 30);
    EXPECT_EQ(p.consultas, 3);
}

TEST(CachePerfil, CambiarLaCopiaNoCambiaLaCache) {
    ProveedorFalso p("dropbox");
    auto perfil = p.obtener_perfil_usuario();
    // Alters only the caller's copy. The next read must give the stored address with no new query,
    // hence a count of 1.
    perfil["correo"] = "otro@example.com";
    EXPECT_EQ(p.obtener_perfil_usuario()["correo"], "ana@example.com");
    EXPECT_EQ(p.consultas, 1);
}

TEST(CachePerfil, CerrarSesionOlvidaElPerfilAunConConsultaEnCurso) {
    CachePerfil cache;
    cache.guardar(perfil_por_defecto("Ana", true));
    ASSERT_TRUE(cache.obtener());

    // A profile query that was already under way when the user signed out must not put the old
    // account back.
    auto tardio = cache.obtener_o_consultar(true, [&] {
        cache.invalidar();
        return perfil_por_defecto("Ana", true);
    });
    EXPECT_EQ(tardio["nombre"], "Ana");
    EXPECT_FALSE(cache.obtener());
}

TEST(RegistrosNube, TamanoYCarpeta) {
    struct Caso {
        const char* entrada;
        std::int64_t tamano;
        bool carpeta;
    } casos[] = {
        {R"({"size": "1024", "mimeType": "text/plain"})", 1024, false},
        {R"({"size": 7, "mimeType": "file"})", 7, false},
        {R"({"size": null, "mimeType": "folder"})", 0, true},
        {R"({"size": "", "mimeType": "application/vnd.google-apps.folder"})", 0, true},
        {R"({"size": "12a"})", 0, false},
        {R"({})", 0, false},
    };
    // A size may come as a number or as text. Null, empty, missing or partly numeric text gives 0,
    // so "12a" is not read as 12. Both the plain "folder" type and Google's own folder type count
    // as folders.
    for (const auto& caso : casos) {
        auto entrada = Json::parse(caso.entrada);
        EXPECT_EQ(tamano_entrada(entrada), caso.tamano) << caso.entrada;
        EXPECT_EQ(es_carpeta(entrada), caso.carpeta) << caso.entrada;
    }
}

namespace {

// A cloud the registry does not ship, declaring its own record.
class ProveedorNuevo : public ProveedorNoDisponible {
public:
    // The base is initialised first and reads `id` before it is moved into `id_`. The given id may
    // differ from the one in `HABILIDADES`, which lets a test build a provider whose two ids
    // disagree.
    explicit ProveedorNuevo(std::string id) : ProveedorNoDisponible(id), id_(std::move(id)) {}
    std::string id_proveedor() const override { return id_; }
    const HabilidadesProveedor& habilidades() const override { return HABILIDADES; }
    // Static, so all instances share one address and references to it stay valid after a provider
    // is destroyed. Members not listed keep their defaults.
    static constexpr HabilidadesProveedor HABILIDADES = {
        {"nueva", "Nube Nueva", "cloud", "#123456", "Otra nube", "Usuario"},
        "Nueva",
        "Inicio",
        "Raíz Nueva"};

private:
    std::string id_;
};

} // namespace

TEST(GestorProveedores, UnaNubeNuevaSeRegistraConSuPropioRegistroTrasLasDeSerie) {
    GestorProveedores gestor;
    struct Caso {
        const char* id;
        const char* id_declarado; // nullptr: the factory makes nothing
    };
    // Each is refused, and the registry stays as it was.
    for (const Caso& c : {Caso{"", "nueva"}, Caso{" nueva", "nueva"}, Caso{"Nueva", "nueva"},
                          Caso{"nueva", nullptr}, Caso{"nueva", "otra"}}) {
        // The id must be non-empty and already in normal form, without outer blanks or capitals.
        // The factory must also yield a provider, and one that declares the same id: "nueva" with
        // a provider calling itself "otra" is refused.
        EXPECT_FALSE(gestor.registrar_fabrica(c.id, [&c]() -> std::shared_ptr<ProveedorNube> {
            if (!c.id_declarado) {
                return nullptr;
            }
            return std::make_shared<ProveedorNuevo>(c.id_declarado);
        })) << c.id;
    }
    EXPECT_EQ(gestor.ids_proveedores().size(), IDS_PROVEEDORES.size());
    EXPECT_FALSE(gestor.establecer_proveedor_activo("nueva"));

    auto nueva = std::make_shared<ProveedorNuevo>("nueva");
    // The factory hands out one existing instance, so the checks below can compare pointers with
    // `nueva`.
    ASSERT_TRUE(gestor.registrar_fabrica("nueva", [nueva] { return nueva; }));
    const auto ids = gestor.ids_proveedores();
    ASSERT_EQ(ids.size(), IDS_PROVEEDORES.size() + 1);
    // The built-in ids keep their order at the front, and the new one is added after them.
    EXPECT_TRUE(std::equal(IDS_PROVEEDORES.begin(), IDS_PROVEEDORES.end(), ids.begin()));
    EXPECT_EQ(ids.back(), "nueva");
    EXPECT_EQ(gestor.obtener_proveedor(" NUEVA "), nueva);
    // The lookup by id, which takes no registry, now finds the new cloud's record too.
    ASSERT_NE(habilidades_de("nueva"), nullptr);
    EXPECT_EQ(habilidades_de("nueva")->raiz_explorador, "Raíz Nueva");
    EXPECT_EQ(gestor.listar_proveedores_disponibles().back()["descripcion"], "Otra nube");
    EXPECT_TRUE(gestor.establecer_proveedor_activo("nueva"));
    EXPECT_EQ(gestor.obtener_proveedor_activo(), nueva);
    // Another registry knows the record but has no such cloud: it answers as for any unknown id.
    GestorProveedores otro;
    EXPECT_EQ(otro.obtener_proveedor("nueva"), otro.obtener_proveedor(ID_GOOGLE_DRIVE));
    // Knowing the record is not enough to install a provider: the id must be registered in this
    // very registry.
    EXPECT_FALSE(otro.instalar_proveedor("nueva", nueva));
}
