// The engine's Dropbox, OneDrive and WebDAV paths against the cloud emulator on loopback, 5
// workers, on a tree of 5,000 small files in 250 folders: first run, then no-change runs through
// the change feed (the second run lists the folders the feed reports from the first run's own
// uploads, the third should send a handful of requests) and one with the feed disabled (every
// folder listed). Requests per run, and time against a stat walk of the tree (find -printf '%s
// %T@'). WebDAV runs twice: through the sync-collection report, and with it switched off in the
// emulator, through the destination folder's ETag.
//
//   bench_nubes [dropbox|onedrive|webdav|todo] [FILES]   (FILES small files, 20 per folder;
//                                                     default 5,000 in 250 folders)
#include "core/gestor_cache.h"
#include "core/motor/worker_thread.h"
#include "fixtures/directorio_temporal.h"
#include "fixtures/emulador.h"
#include "medicion.h"
#include "services/oauth/tokens_oauth.h"
#include "services/proveedores/dropbox/proveedor_dropbox.h"
#include "services/proveedores/gestor_proveedores.h"
#include "services/proveedores/onedrive/peticiones_onedrive.h"
#include "services/proveedores/onedrive/proveedor_onedrive.h"
#include "services/proveedores/webdav/proveedor_webdav.h"
#include "utils/almacenamiento_protegido.h"
#include "utils/reloj.h"

#include <QCoreApplication>

using namespace tarvelin;
using namespace tarvelin::bench;
using namespace tarvelin::prueba;
namespace fs = std::filesystem;

namespace {

// One account on its own emulator, registered under id. The runs of a Banco share its cloud state,
// while a new Banco starts from a new emulator and a new directory.
struct Banco {
    EmuladorNube emulador;
    DirectorioTemporal dir;
    GestorProveedores registro;
    std::string id;

    explicit Banco(std::string id_, bool sync_collection = true) : id(std::move(id_)) {
        ::setenv("LOCALAPPDATA", (dir / "local").c_str(), 1);
        ::setenv("TARVELIN_ARCHIVO_CLAVE", (dir / "clave" / "sello.key").c_str(), 1);
        ::setenv(ProveedorDropbox::VARIABLE_URL_API, (emulador.url_base() + "/2").c_str(), 1);
        ::setenv(ProveedorDropbox::VARIABLE_URL_CONTENT, (emulador.url_base() + "/2").c_str(), 1);
        ::setenv(ProveedorDropbox::VARIABLE_URL_OAUTH, (emulador.url_base() + "/oauth2").c_str(),
                 1);
        ::setenv(onedrive::VARIABLE_URL_GRAPH, (emulador.url_base() + "/v1.0").c_str(), 1);
        ::setenv(onedrive::VARIABLE_URL_MS_LOGIN, emulador.url_base().c_str(), 1);
        // Only the two OAuth providers use this path, but the folder made for it also receives the
        // WebDAV configuration file.
        const fs::path ruta = dir / "datos" / (id + "_token.json");
        fs::create_directories(ruta.parent_path());
        std::shared_ptr<ProveedorNube> proveedor;
        if (id == ID_WEBDAV) {
            const auto datos = emulador.control("GET", "/_control/webdav");
            // Set before the provider is configured, so all the runs of this Banco see the same
            // server abilities.
            emulador.control("POST", "/_control/webdav/sync",
                             nlohmann::ordered_json{{"activo", sync_collection}});
            auto w = std::make_shared<ProveedorWebDAV>(dir / "datos" / "webdav_config.json");
            if (!w->configurar_servidor(datos["url"], datos["usuario"], datos["contrasena"])) {
                std::fprintf(stderr, "could not configure the WebDAV account\n");
                std::exit(1);
            }
            proveedor = w;
        } else if (id == ID_DROPBOX) {
            // The token file must exist before the provider is built on its path. Its expiry is in
            // seconds since the epoch, here one hour ahead, so the token does not start out
            // expired.
            const auto t = emulador.tokens_dropbox();
            guardar_archivo_protegido(
                ruta,
                oauth::escribir_tokens({t.acceso, t.renovacion, segundos_desde_epoch() + 3600}));
            AjustesDropbox a;
            a.app_key = EmuladorNube::kAppDropbox;
            proveedor = std::make_shared<ProveedorDropbox>(ruta, a);
        } else {
            // Any id other than WebDAV and Dropbox ends up here as OneDrive.
            const auto t = emulador.tokens_graph();
            guardar_archivo_protegido(
                ruta,
                oauth::escribir_tokens({t.acceso, t.renovacion, segundos_desde_epoch() + 3600}));
            proveedor = std::make_shared<ProveedorOneDrive>(
                ruta, onedrive::ClienteMs{EmuladorNube::kClienteMs, EmuladorNube::kSecretoMs});
        }
        // Registered under the same id that correr() puts in the folder, which is what ties the
        // folder to this provider.
        registro.instalar_proveedor(id, proveedor);
    }

    struct Corrida {
        double segundos = 0;
        std::size_t peticiones = 0;
        bool ok = false;
    };

    // Runs one sync to its end and returns its time, request count and result. The worker gets the
    // registry and a null Drive engine, 5 threads and no bandwidth limit. A cada of 1 asks for a
    // complete listing on this run.
    Corrida correr(const fs::path& arbol, GestorCache& cache, int cada) {
        CarpetaSincronizada c{arbol.string(), "Bench", "", "root", std::nullopt, id};
        WorkerThread w({c}, "", false, 5, std::nullopt, &cache, nullptr, 0, &registro);
        w.establecer_listado_completo_cada(cada);
        Corrida r;
        // Direct, because this thread sits in wait() without an event loop and a queued slot would
        // not have set r.ok before it is returned.
        QObject::connect(
            &w, &WorkerThread::completado, &w, [&](bool ok) { r.ok = ok; }, Qt::DirectConnection);
        // Drops the requests of the account setup and of earlier runs, so the count read after
        // wait() belongs to this run alone.
        emulador.borrar_peticiones();
        // The time covers the thread's start and end but not the construction of the worker.
        r.segundos = segundos([&] {
            w.start();
            w.wait();
        });
        r.peticiones = emulador.peticiones().size();
        return r;
    }
};

// Measures one provider with four runs over the same tree and cache. The order matters: the first
// fills the cloud and the cache, the second absorbs the feed's report of those uploads, and only
// then are the last two true no-change runs.
void medir(const std::string& id, int archivos, bool sync_collection = true) {
    Banco b(id, sync_collection);
    const fs::path arbol = b.dir / "arbol";
    // Integer division with a floor of one folder: 5,000 files give 250 folders, 30 give 1, and 5
    // also give 1 instead of 0.
    const int carpetas = std::max(1, archivos / 20);
    crear_arbol(arbol, archivos, carpetas);
    GestorCache cache(b.dir / "c.json", b.dir / "f.json");
    const int cada = WorkerThread::LISTADO_COMPLETO_CADA;
    const auto primera = b.correr(arbol, cache, cada);
    const auto segunda = b.correr(arbol, cache, cada);
    const auto tercera = b.correr(arbol, cache, cada);
    const auto sin_feed = b.correr(arbol, cache, 1);
    const std::string find =
        "find -H " + entre_comillas(arbol) + " -printf '%s %T@\\n' > /dev/null";
    // Taken after the four runs, which have already walked the tree; the median of three also
    // drops a single slow walk.
    const double recorrido = mediana3([&] { return segundos_comando(find); });
    // The title is padded to 34 characters so that the colons line up; the longest one used below
    // has 32.
    auto linea = [](const char* titulo, const Banco::Corrida& c) {
        std::printf("  %-34s: %.2f s, %zu requests%s\n", titulo, c.segundos, c.peticiones,
                    c.ok ? "" : " (FAILED)");
    };
    // Empty except for WebDAV, whose two measurements would otherwise print the same heading.
    const char* via = id != ID_WEBDAV ? "" : sync_collection ? " (sync-collection)" : " (ETag)";
    std::printf("%s%s, %d files in %d folders, 5 workers\n", id.c_str(), via, archivos, carpetas);
    linea("first run", primera);
    linea("second run (feed: own uploads)", segunda);
    linea("no-change run, change feed", tercera);
    linea("no-change run, every folder read", sin_feed);
    // The ratio uses the third run, the first that has no uploads of its own left to take in from
    // the feed.
    std::printf("  stat walk of the tree: %.3f s; no-change with the feed / stat walk: %.2f "
                "(goal <= 2)\n",
                recorrido, tercera.segundos / recorrido);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string modo = argc > 1 ? argv[1] : "todo";
    const int archivos = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5000;
    if (modo == "dropbox" || modo == "todo") {
        medir(std::string(ID_DROPBOX), archivos);
    }
    if (modo == "onedrive" || modo == "todo") {
        medir(std::string(ID_ONEDRIVE), archivos);
    }
    if (modo == "webdav" || modo == "todo") {
        medir(std::string(ID_WEBDAV), archivos, true);
        // The second WebDAV pass begins again with an empty cloud and cache, so its first run
        // uploads everything too and the two passes can be compared run by run.
        medir(std::string(ID_WEBDAV), archivos, false);
    }
    return 0;
}
