// Runs that read the change feed of a WebDAV server of the ownCloud kind (the cloud emulator):
// the sync-collection report where the server announces it, else the destination folder's ETag.
// They must decide exactly what a run that lists every folder decides.
#include "core/motor/worker_thread.h"
#include "services/http/cliente_http.h"
#include "services/proveedores/gestor_proveedores.h"
#include "services/proveedores/webdav/proveedor_webdav.h"
#include "services/proveedores/webdav/rutas_webdav.h"

#include "fixtures/directorio_temporal.h"
#include "fixtures/ejecucion_motor.h"
#include "fixtures/emulador.h"
#include "fixtures/mundo_feed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace tarvelin;
using namespace tarvelin::prueba;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// Drives the engine against the emulated server in two modes, chosen by the test parameter: with
// the sync report on, or switched off so that only ETags tell of changes. The fixture configures
// the provider with the address and credentials the emulator gives, and each run is a new engine
// whose feed position waits in the world's cache. Remote changes are made between runs, mostly by
// raw requests, and the emulator's request log then shows which folders a run really listed.
// Clearing that log before the run to be measured is therefore part of each check on requests.
constexpr const char* kSync = "sync_collection";
constexpr const char* kEtag = "etag";

// Also the base of the ETag-only fixture further down, which adds no members but has its own tests
// and instantiation.
class MotorCambiosWebDAV : public ::testing::TestWithParam<std::string> {
protected:
    MotorCambiosWebDAV()
        : local_("LOCALAPPDATA", (dir_ / "local").string()),
          clave_("TARVELIN_ARCHIVO_CLAVE", (dir_ / "clave" / "sello.key").string()) {
        const Json datos = emulador_.control("GET", "/_control/webdav");
        url_ = datos["url"];
        usuario_ = datos["usuario"];
        contrasena_ = datos["contrasena"];
        // Switched off before the provider exists, so it never meets this server with the report
        // available.
        if (GetParam() == kEtag) {
            emulador_.control("POST", "/_control/webdav/sync", Json{{"activo", false}});
        }
        fs::create_directories(dir_ / "datos");
        proveedor_ = std::make_shared<ProveedorWebDAV>(dir_ / "datos" / "webdav_config.json");
        EXPECT_TRUE(proveedor_->configurar_servidor(url_, usuario_, contrasena_));
        registro_.instalar_proveedor(ID_WEBDAV, proveedor_);
    }

    static bool con_sync() { return GetParam() == kSync; }

    using Mundo = MundoFeed;

    // `cada` is the interval of full listings, 1 meaning every run. The empty id and the parent
    // "root" make each run find the destination by name, hence the single "PROPFIND 1" even when
    // nothing changed.
    Mundo crear_mundo(const std::string& nombre, int cada) {
        Mundo m = crear_mundo_feed(dir_, nombre, cada);
        m.carpeta.nombre_drive = "D_" + nombre;
        m.carpeta.id_drive = "";
        m.carpeta.id_padre_drive = "root";
        m.carpeta.ruta_drive_visual = "[Arbol]";
        m.carpeta.proveedor = ID_WEBDAV;
        return m;
    }

    // Runs in mirror mode: whatever is missing locally is deleted remotely. That is why a foreign
    // file added by a test is gone after the next run.
    EjecucionFeed correr(Mundo& m) {
        WorkerThread w({m.carpeta}, "", /*espejo=*/true, 3, std::nullopt, m.cache.get(), nullptr, 0,
                       &registro_);
        return ejecutar_mundo(w, m);
    }

    // Remote path below the world's folder -> the provider's id of the item.
    std::map<std::string, std::string> arbol(const Mundo& m) const {
        std::map<std::string, std::string> r;
        const std::string base = "/D_" + m.nombre;
        const Json respuesta = emulador_.control("GET", "/_control/webdav/elementos");
        for (const auto& e : respuesta["elementos"]) {
            const std::string ruta = e["ruta"];
            if (ruta.rfind(base + "/", 0) == 0) {
                // The provider's id is the path without its leading slash: "/D_feed1/sub/dos.txt"
                // becomes the key "/sub/dos.txt" with the id "D_feed1/sub/dos.txt".
                r[ruta.substr(base.size())] = ruta.substr(1);
            }
        }
        return r;
    }

    // Keeps only file entries and folder creations, sorted, so two runs compare equal when they
    // decided the same in a different order.
    static std::vector<std::string> lineas(SenalesMotor& s) {
        std::vector<std::string> r = s.archivos;
        for (const auto& l : s.mensajes) {
            if (l.find("Creando subcarpeta") != std::string::npos) {
                r.push_back(l);
            }
        }
        std::sort(r.begin(), r.end());
        return r;
    }

    // The folder map as remote paths below the world's folder.
    std::map<std::string, std::string> carpetas(const Mundo& m) const {
        std::map<std::string, std::string> r;
        const std::string base = "D_" + m.nombre;
        for (const char* sub : {"", "/sub", "/sub/hondo", "/sub/profundo", "/otra"}) {
            if (auto id = m.cache->obtener_id_carpeta(m.carpeta.ruta_local + sub)) {
                // Cutting the world's name off makes two worlds comparable: "D_feed1/sub" and
                // "D_completo1/sub" both give "/sub", and the destination gives an empty string.
                // An id outside the world keeps its full text behind a "?", so it can't pass for a
                // match.
                r[sub] = id->rfind(base, 0) == 0 ? id->substr(base.size()) : "?" + *id;
            }
        }
        return r;
    }

    // A request straight to the server, behind the program's back.
    int pedir(const std::string& metodo, const std::string& ruta, const std::string& cuerpo = {},
              std::vector<std::pair<std::string, std::string>> cabeceras = {}) const {
        // A client of its own, so the provider takes no part in the change and can only learn of
        // it from the server. A failed request marks the test as failed but doesn't stop it.
        http::ClienteHttp cliente;
        http::Peticion p;
        p.metodo = metodo;
        p.url = url_ + "/" + webdav::codificar_ruta(ruta);
        p.basica = std::make_pair(usuario_, contrasena_);
        p.cabeceras = std::move(cabeceras);
        p.cuerpo = cuerpo;
        const auto r = cliente.ejecutar(p);
        EXPECT_TRUE(r.exito()) << metodo << " " << ruta << ": " << r.estado << " " << r.error;
        return static_cast<int>(r.estado);
    }

    // The Destination header takes a full URL, encoded the same way as the request's own.
    void mover(const std::string& origen, const std::string& destino) const {
        pedir("MOVE", origen, {}, {{"Destination", url_ + "/" + webdav::codificar_ruta(destino)}});
    }

    void cambiar(const Mundo& m, const std::string& caso) {
        const std::string base = "D_" + m.nombre;
        if (caso == "archivo borrado") {
            ASSERT_TRUE(proveedor_->eliminar_elemento(base + "/sub/dos.txt"));
        } else if (caso == "carpeta borrada") {
            ASSERT_TRUE(proveedor_->eliminar_elemento(base + "/sub/hondo"));
        } else if (caso == "archivo agregado") {
            pedir("PUT", base + "/sub/ajeno.txt", "ajeno");
        } else if (caso == "archivo renombrado") {
            // A real MOVE, so the server sees one operation instead of a deletion and an upload.
            mover(base + "/sub/tres.txt", base + "/sub/tres.bak");
        } else if (caso == "carpeta renombrada") {
            mover(base + "/sub/hondo", base + "/sub/profundo");
        } else if (caso == "carpeta agregada") {
            // The order is needed: WebDAV refuses a PUT into a collection that doesn't exist, and
            // MKCOL creates only the last level, so "otra" must already be there.
            pedir("MKCOL", base + "/otra/nueva");
            pedir("PUT", base + "/otra/nueva/x.txt", "x");
            pedir("PUT", base + "/z.txt", "z");
        } else {
            FAIL() << caso;
        }
    }

    // The requests of the last run as "METHOD depth", listings of folders being "PROPFIND 1".
    std::vector<std::string> peticiones() const {
        std::vector<std::string> r;
        for (const auto& p : emulador_.peticiones()) {
            std::string linea = p["metodo"].get<std::string>();
            // The depth tells a folder listing (1) from a look at the folder alone (0). A request
            // without the header, such as a PUT, is noted by its method only.
            if (p["cabeceras"].contains("depth")) {
                linea += " " + p["cabeceras"]["depth"].get<std::string>();
            }
            r.push_back(linea);
        }
        return r;
    }

    // Listings of a folder whose path ends with `final`.
    std::size_t listados_de(const std::string& final) const {
        std::size_t n = 0;
        for (const auto& p : emulador_.peticiones()) {
            std::string ruta = p["ruta"];
            // A collection's path may end in a slash, which would defeat the comparison of
            // endings: "/D_hondo/otra/" has to count for "/otra".
            while (!ruta.empty() && ruta.back() == '/') {
                ruta.pop_back();
            }
            // Matches by ending, whatever the world and the depth, so the log must hold only the
            // run in question.
            if (p["metodo"] == "PROPFIND" && ruta.size() >= final.size() &&
                ruta.compare(ruta.size() - final.size(), final.size(), final) == 0) {
                ++n;
            }
        }
        return n;
    }

    std::size_t listados() const {
        const auto r = peticiones();
        return static_cast<std::size_t>(std::count(r.begin(), r.end(), "PROPFIND 1"));
    }

    // The emulator and the folder come first because the later members' set-up depends on them,
    // and they are destroyed after the provider that uses them.
    EmuladorNube emulador_;
    DirectorioTemporal dir_;
    VariableEntorno local_, clave_;
    std::string url_, usuario_, contrasena_;
    GestorProveedores registro_;
    std::shared_ptr<ProveedorWebDAV> proveedor_;
};

} // namespace

TEST_P(MotorCambiosWebDAV, ElFeedDecideLoMismoQueElListadoCompleto) {
    int n = 0;
    for (const std::string caso :
         {"archivo borrado", "carpeta borrada", "archivo agregado", "archivo renombrado",
          "carpeta renombrada", "carpeta agregada"}) {
        SCOPED_TRACE(caso);
        ++n;
        Mundo feed = crear_mundo("feed" + std::to_string(n), 10);
        Mundo completo = crear_mundo("completo" + std::to_string(n), 1);
        // After two runs the tree is uploaded and the feed world has read its feed once, so the
        // next run should find nothing to do.
        for (Mundo* m : {&feed, &completo}) {
            correr(*m);
            correr(*m);
        }
        emulador_.borrar_peticiones();
        auto sin_cambios = correr(feed);
        EXPECT_EQ(sin_cambios.por_cambios, 1);
        EXPECT_TRUE(sin_cambios.senales.archivos.empty());
        // The top level's listing that finds the destination, and the feed's one request.
        EXPECT_EQ(peticiones(),
                  (std::vector<std::string>{"PROPFIND 1", con_sync() ? "REPORT 0" : "PROPFIND 0"}));

        cambiar(feed, caso);
        cambiar(completo, caso);
        // Drops the requests that made the changes, leaving the feed run's own.
        emulador_.borrar_peticiones();
        auto e_feed = correr(feed);
        // Checked before the full world runs, since that run lists its own "otra" and would be
        // counted too. The excluded case does change "otra".
        if (!con_sync() && caso != "carpeta agregada") {
            // The changes are all under "sub": the member ETags keep "otra" from being listed.
            EXPECT_EQ(listados_de("/otra"), 0u);
        }
        auto e_completo = correr(completo);
        EXPECT_EQ(e_feed.por_cambios, 1);
        EXPECT_EQ(e_completo.por_cambios, 0);
        EXPECT_EQ(lineas(e_feed.senales), lineas(e_completo.senales));
        std::vector<std::string> rutas_feed, rutas_completo;
        for (const auto& [ruta, _] : arbol(feed)) {
            rutas_feed.push_back(ruta);
        }
        for (const auto& [ruta, _] : arbol(completo)) {
            rutas_completo.push_back(ruta);
        }
        // Two empty trees would also be equal, so this makes sure that there is something to
        // compare.
        EXPECT_FALSE(rutas_feed.empty());
        EXPECT_EQ(rutas_feed, rutas_completo);
        EXPECT_EQ(carpetas(feed), carpetas(completo));
        // And the run after that is quiet again on both.
        EXPECT_TRUE(correr(feed).senales.archivos.empty());
    }
}

TEST_P(MotorCambiosWebDAV, UnaPosicionRechazadaVuelveAlListadoCompleto) {
    Mundo m = crear_mundo("reinicio", 10);
    EXPECT_EQ(correr(m).por_cambios, 0);
    EXPECT_EQ(correr(m).por_cambios, 1);
    if (con_sync()) {
        // The stored sync token becomes unknown to the server, which then refuses it.
        emulador_.control("POST", "/_control/webdav/olvidar_tokens");
    } else {
        // A position of the destination's ETag alone, as a position without its members'
        // ETags reads: once the ETag moves, nothing tells where to look.
        auto& estado = m.cache->estado_cambios();
        auto guardado = estado.obtener(m.carpeta.ruta_local);
        ASSERT_TRUE(guardado);
        // The destination's ETag stands before the first line break and its members' ETags after
        // it. Cutting there turns "A\nB" into "A".
        const auto corte = guardado->posicion.find('\n');
        ASSERT_NE(corte, std::string::npos) << "the position keeps its members' ETags";
        guardado->posicion.resize(corte);
        // Stored under the same local path the engine reads, so the next run starts from the
        // shortened position.
        estado.establecer(m.carpeta.ruta_local, std::move(*guardado));
    }
    // With ETags this change is also what triggers the fallback: an unmoved ETag would still match
    // the shortened position and the run would end as a quiet feed run.
    pedir("PUT", "D_reinicio/sub/ajeno.txt", "ajeno");
    emulador_.borrar_peticiones();
    auto e = correr(m);
    EXPECT_EQ(e.por_cambios, 0) << "a refused position means a full listing";
    // More than the one top-level listing of a feed run: the destination and its sub-folders are
    // read as well.
    EXPECT_GT(listados(), 3u);
    EXPECT_FALSE(arbol(m).count("/sub/ajeno.txt"))
        << "mirror mode saw the new remote file through the full listing";
    // One full listing is enough to store a complete position again.
    EXPECT_EQ(correr(m).por_cambios, 1);
}

// Through the ETag alone: a change deep down is followed through the folders the position knows
// the members of, and their untouched siblings are not listed again.
class MotorCambiosWebDAVEtag : public MotorCambiosWebDAV {};

TEST_P(MotorCambiosWebDAVEtag, UnCambioHondoSeSigueHastaSuCarpeta) {
    Mundo m = crear_mundo("hondo", 10);
    // Written before the first run, so "aparte" is uploaded with the rest and gives "hondo" an
    // untouched sibling under "sub".
    dir_.escribir(fs::path("hondo") / "arbol" / "sub" / "aparte" / "seis.txt", "aparte");
    correr(m);
    correr(m);
    // A first change under "sub" reports it whole and learns its members.
    pedir("PUT", "D_hondo/sub/ajeno.txt", "ajeno");
    EXPECT_EQ(correr(m).por_cambios, 1);
    correr(m); // mirror mode's deletion of it, seen through the feed as well
    // The deletion moved the ETags once more; a quiet run shows the position has caught up before
    // the deeper change is made.
    EXPECT_TRUE(correr(m).senales.archivos.empty());

    // One level below "sub", whose members the position now knows, so their ETags can single out
    // "hondo".
    pedir("PUT", "D_hondo/sub/hondo/ajeno.txt", "ajeno");
    emulador_.borrar_peticiones();
    auto e = correr(m);
    EXPECT_EQ(e.por_cambios, 1);
    EXPECT_GT(listados_de("/sub/hondo"), 0u);
    EXPECT_EQ(listados_de("/sub/aparte"), 0u) << "followed through sub to hondo alone";
    EXPECT_EQ(listados_de("/otra"), 0u);
    EXPECT_FALSE(arbol(m).count("/sub/hondo/ajeno.txt")) << "mirror mode saw it and deleted it";
    // A folder that was not listed must not be taken for an empty or deleted one: its file stays
    // in place.
    EXPECT_TRUE(arbol(m).count("/sub/aparte/seis.txt"));
}

// Tests belong to the fixture they name, so this runs only the deep-change test, and only in the
// mode where ETags are followed.
INSTANTIATE_TEST_SUITE_P(WebDAV, MotorCambiosWebDAVEtag, ::testing::Values(std::string(kEtag)),
                         [](const auto& info) { return info.param; });

// Runs both shared tests once per mode, with the mode as the name's suffix.
INSTANTIATE_TEST_SUITE_P(WebDAV, MotorCambiosWebDAV,
                         ::testing::Values(std::string(kSync), std::string(kEtag)),
                         [](const auto& info) { return info.param; });
