// The promise, on random histories: a seed drives local changes, changes made on the server
// behind the program's back, killed runs and full runs; after every run that reports success the
// remote copy, read from the cloud's own store, holds the local tree (mirror off) or is exactly it
// (mirror on), each file compared by the cloud's digest of the bytes it stores. Only files the run
// named as not synchronisable may be missing.
//
// Environment (the soak script sets these; CI uses the defaults):
//   TARVELIN_PROMESA_SEMILLAS  "7" or "1-2000" (default: a few seeds)
//   TARVELIN_PROMESA_CLASES    "tabla" (default: the table below), "todas", or names "a,b,c"
//   TARVELIN_PROMESA_DETALLE   "1": print every seed's history, not only failing ones
//   TARVELIN_PROMESA_LISTADO_CADA  a full remote listing every N runs (default: the program's;
//                              1: never read the change feed)
#include "fixtures/directorio_temporal.h"
#include "fixtures/ejecucion_motor.h"
#include "fixtures/emulador.h"
#include "fixtures/nubes_conformidad.h"
#include "fixtures/servidor_webdav.h"
#include "integracion/programa_tarvelin.h"
#include "services/proveedores/gestor_proveedores.h"
#include "services/proveedores/webdav/proveedor_webdav.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <unistd.h>

using namespace tarvelin;
using namespace tarvelin::prueba;
namespace fs = std::filesystem;

namespace {

// --- What a history may hold ------------------------------------------------------------------

enum class Clase {
    crear,
    anexar,
    renombrar,
    borrar,
    borrar_carpeta,
    recrear_carpeta,
    reescribir_misma_fecha,
    cambio_durante_subida,
    gemelos_mayusculas,
    nombre_rechazado,
    remoto_borrar_archivo,
    remoto_borrar_carpeta,
    remoto_mismo_tamano,
    remoto_otro_tamano,
    remoto_agregar_archivo,
    remoto_agregar_carpeta,
    matar,
    matar_proceso,
    arbol_sin_archivos,
};

// The clouds: the three emulated ones, WebDAV on the emulator, WebDAV on Apache.
const std::vector<std::string> kNubes = {"google_drive", "onedrive", "dropbox", "webdav", "apache"};

struct ClaseOperacion {
    Clase clase;
    const char* nombre;
    // The clouds on which histories draw this class; the others never see it.
    std::set<std::string> encendida_en;
};

const std::set<std::string> kTodas(kNubes.begin(), kNubes.end());
const std::set<std::string> kNinguna;

// THE SWITCH-ON TABLE. A class is on for a cloud when every seed of it keeps the promise there;
// a class off somewhere says beside it what breaks there today (see the replay of any seed with
// TARVELIN_PROMESA_CLASES naming it).
const std::vector<ClaseOperacion>& tabla_clases() {
    static const std::vector<ClaseOperacion> tabla = {
        {Clase::crear, "crear", kTodas},
        {Clase::anexar, "anexar", kTodas},
        {Clase::renombrar, "renombrar", kTodas},
        {Clase::borrar, "borrar", kTodas},
        {Clase::borrar_carpeta, "borrar_carpeta", kTodas},
        {Clase::recrear_carpeta, "recrear_carpeta", kTodas},
        {Clase::reescribir_misma_fecha, "reescribir_misma_fecha", kTodas},
        {Clase::matar, "matar", kTodas},
        // The program binary killed with SIGKILL during `--sync-once` (WebDAV clouds only: the
        // others would need a browser sign-in for the program's own data folder).
        {Clase::matar_proceso, "matar_proceso", {"webdav", "apache"}},
        // A file rewritten while it uploads is sent again in the same run.
        {Clase::cambio_durante_subida, "cambio_durante_subida", kTodas},
        // Case twins and names a cloud refuses: one twin is sent, the other reported; a refused
        // character goes as a look-alike, named in a line.
        {Clase::gemelos_mayusculas, "gemelos_mayusculas", kTodas},
        {Clase::nombre_rechazado, "nombre_rechazado", kTodas},
        // What the server lost or someone changed there is sent again by the next full run.
        {Clase::remoto_borrar_archivo, "remoto_borrar_archivo", kTodas},
        {Clase::remoto_borrar_carpeta, "remoto_borrar_carpeta", kTodas},
        {Clase::remoto_mismo_tamano, "remoto_mismo_tamano", kTodas},
        {Clase::remoto_otro_tamano, "remoto_otro_tamano", kTodas},
        {Clase::remoto_agregar_archivo, "remoto_agregar_archivo", kTodas},
        // By design, mirror mode deletes only remote folders the program made itself: a folder
        // added on the server stays with its files (the check leaves such folders out).
        {Clase::remoto_agregar_carpeta, "remoto_agregar_carpeta", kTodas},
        // By design, a run over a tree with folders but no file ends at the scan and touches
        // nothing remote (a source without files may be a drive not mounted): not checked.
        {Clase::arbol_sin_archivos, "arbol_sin_archivos", kTodas},
    };
    return tabla;
}

// Case-insensitive clouds and the one that refuses some characters: there a twin or a refused
// name may be reported instead of sent.
bool pliega_mayusculas(const std::string& nube) {
    return nube == "dropbox" || nube == "onedrive";
}
bool rechaza_nombres(const std::string& nube) {
    return nube == "onedrive";
}

std::string variable(const char* nombre, const std::string& defecto = {}) {
    const char* v = std::getenv(nombre);
    return v != nullptr && *v != '\0' ? std::string(v) : defecto;
}

std::vector<std::string> partir(const std::string& texto, char separador) {
    std::vector<std::string> r;
    std::stringstream ss(texto);
    for (std::string parte; std::getline(ss, parte, separador);) {
        if (!parte.empty()) {
            r.push_back(parte);
        }
    }
    return r;
}

std::vector<Clase> clases_para(const std::string& nube) {
    const std::string eleccion = variable("TARVELIN_PROMESA_CLASES", "tabla");
    const auto nombres = partir(eleccion, ',');
    std::vector<Clase> r;
    for (const auto& c : tabla_clases()) {
        const bool on = eleccion == "todas" ? true
                        : eleccion == "tabla"
                            ? c.encendida_en.count(nube) > 0
                            : std::find(nombres.begin(), nombres.end(), c.nombre) != nombres.end();
        if (on) {
            r.push_back(c.clase);
        }
    }
    return r;
}

const char* nombre_clase(Clase c) {
    for (const auto& e : tabla_clases()) {
        if (e.clase == c) {
            return e.nombre;
        }
    }
    return "?";
}

std::pair<long, long> semillas() {
    const std::string s = variable("TARVELIN_PROMESA_SEMILLAS", "1-50");
    const auto guion = s.find('-');
    if (guion == std::string::npos) {
        return {std::stol(s), std::stol(s)};
    }
    return {std::stol(s.substr(0, guion)), std::stol(s.substr(guion + 1))};
}

std::string md5_de(const fs::path& ruta) {
    QFile archivo(QString::fromStdString(ruta.string()));
    if (!archivo.open(QIODevice::ReadOnly)) {
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&archivo);
    return hash.result().toHex().toStdString();
}

// --- The two WebDAV clouds ----------------------------------------------------------------------

// How the program binary reaches a WebDAV cloud (for the runs that are killed as processes).
struct CuentaWebDAV {
    std::string url;
    std::string usuario;
    std::string contrasena;
};

// A WebDAV server for the histories: a provider on its account, the engine over it, and the
// remote tree read from the server's own files.
class NubeWebDAVPrueba : public NubeConformidad {
public:
    NubeWebDAVPrueba() : clave_("TARVELIN_ARCHIVO_CLAVE", (dir_ / "clave" / "sello.key").string()) {
        fs::create_directories(dir_ / "datos");
    }

    virtual CuentaWebDAV cuenta() const = 0;

    std::string id() const override { return std::string(ID_WEBDAV); }

    std::shared_ptr<ProveedorNube> conectar(std::chrono::seconds) override {
        const CuentaWebDAV c = cuenta();
        auto p = std::make_shared<ProveedorWebDAV>(dir_ / "datos" / "webdav_config.json");
        if (!p->configurar_servidor(c.url, c.usuario, c.contrasena)) {
            throw std::runtime_error("the WebDAV server refused the connection test");
        }
        return p;
    }

    void sembrar(const std::map<std::string, std::optional<std::string>>&) override {}
    std::string huella(const fs::path& archivo) const override { return md5_de(archivo); }
    bool expirar_tokens() override { return false; }
    void inyectar_fallo(OperacionNube, int, int, std::optional<int>) override {}
    void responder_listado(const std::string&, int) override {}
    void limpiar_fallos() override {}
    void retrasar_renovacion(int) override {}
    bool paginas(int) override { return false; }
    std::size_t peticiones(OperacionNube) const override { return 0; }
    void borrar_peticiones() override {}
    bool hubo_subida_por_sesion() const override { return false; }
    std::vector<LimiteSubida> limites_subida() const override { return {}; }

protected:
    std::unique_ptr<WorkerThread> crear_motor(Ejecucion e) override {
        if (!registro_) {
            registro_ = std::make_unique<GestorProveedores>();
            registro_->instalar_proveedor(id(), conectar(std::chrono::hours(1)));
        }
        return std::make_unique<WorkerThread>(std::move(e.carpetas), e.exclusiones, e.modo_espejo,
                                              4, std::move(e.especificos), e.cache, nullptr, 0,
                                              registro_.get());
    }

    DirectorioTemporal dir_;

private:
    VariableEntorno clave_;
    std::unique_ptr<GestorProveedores> registro_;
};

// The emulator's WebDAV server keeps each file's bytes in its state folder, one file per id.
class NubeWebDAVEmulada : public NubeWebDAVPrueba {
public:
    NubeWebDAVEmulada() : emulador_({"--estado", (dir_ / "estado").string()}) {}

    CuentaWebDAV cuenta() const override {
        const auto datos = emulador_.control("GET", "/_control/webdav");
        return {datos["url"], datos["usuario"], datos["contrasena"]};
    }

    ArbolRemoto arbol() const override {
        ArbolRemoto r;
        const auto respuesta = emulador_.control("GET", "/_control/webdav/elementos");
        for (const auto& e : respuesta["elementos"]) {
            const std::string ruta = e["ruta"];
            const bool carpeta = e["coleccion"];
            const fs::path contenido =
                dir_ / "estado" / "webdav" / std::to_string(e["id"].get<std::uint64_t>());
            r[ruta.substr(1)] = {carpeta, carpeta ? 0 : e["tamano"].get<std::int64_t>(),
                                 carpeta ? "" : md5_de(contenido)};
        }
        return r;
    }

private:
    EmuladorNube emulador_;
};

// Apache serves its document folder as it is on disk.
class NubeApache : public NubeWebDAVPrueba {
public:
    CuentaWebDAV cuenta() const override {
        return {servidor_.url(), servidor_.usuario(), servidor_.contrasena()};
    }

    ArbolRemoto arbol() const override {
        ArbolRemoto r;
        for (const auto& e : fs::recursive_directory_iterator(servidor_.raiz())) {
            const std::string ruta = fs::relative(e.path(), servidor_.raiz()).generic_string();
            r[ruta] = e.is_directory()
                          ? ElementoRemoto{true, 0, ""}
                          : ElementoRemoto{false, std::int64_t(e.file_size()), md5_de(e.path())};
        }
        return r;
    }

private:
    ServidorWebDAV servidor_;
};

std::unique_ptr<NubeConformidad> crear_nube(const std::string& nombre) {
    if (nombre == "webdav") {
        return std::make_unique<NubeWebDAVEmulada>();
    }
    if (nombre == "apache") {
        return ServidorWebDAV::disponible() ? std::make_unique<NubeApache>() : nullptr;
    }
    return crear_nube_conformidad(nombre);
}

// --- One seed's world -------------------------------------------------------------------------

std::string relativa(const fs::path& ruta, const fs::path& base) {
    return fs::relative(ruta, base).generic_string();
}

// ASCII upper case, and the two non-ASCII letters the names use: also the key two names
// share on a cloud that folds case.
std::string en_mayusculas(std::string s) {
    for (auto [de, a] : {std::pair{"ñ", "Ñ"}, std::pair{"é", "É"}}) {
        for (auto p = s.find(de); p != std::string::npos; p = s.find(de, p)) {
            s.replace(p, std::string(de).size(), a);
        }
    }
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

class Historia {
public:
    Historia(NubeConformidad& nube, std::string nombre_nube, std::shared_ptr<ProveedorNube> api,
             std::optional<CuentaWebDAV> cuenta, long semilla, std::vector<Clase> clases)
        : nube_(nube), nombre_nube_(std::move(nombre_nube)), api_(std::move(api)),
          cuenta_(std::move(cuenta)),
          azar_(static_cast<std::uint64_t>(semilla) * 0x9E3779B97F4A7C15ull),
          clases_(std::move(clases)), remoto_("P" + std::to_string(semilla)) {
        std::copy_if(clases_.begin(), clases_.end(), std::back_inserter(operaciones_),
                     [](Clase c) { return c != Clase::arbol_sin_archivos; });
        fs::create_directories(raiz());
        fs::create_directories(carpeta_cache_);
        abrir_cache();
        carpeta_.ruta_local = raiz().string();
        carpeta_.nombre_drive = remoto_;
        carpeta_.id_padre_drive = std::string(ID_RAIZ);
    }

    // Runs the whole history; the first broken promise ends it and is returned (empty: kept).
    std::string recorrer() {
        for (int i = 0, n = entero(2, 8); i < n; ++i) {
            crear(true);
        }
        if (auto r = correr_y_comprobar(); !r.empty()) {
            return r;
        }
        for (int ronda = 0, rondas = entero(3, 6); ronda < rondas; ++ronda) {
            for (int i = 0, n = entero(1, 4); i < n && !operaciones_.empty(); ++i) {
                operar(uno(operaciones_));
            }
            if (auto r = correr_y_comprobar(); !r.empty()) {
                return r;
            }
        }
        return {};
    }

    const std::vector<std::string>& registro() const { return registro_; }
    int comprobaciones() const { return comprobaciones_; }
    int sin_exito() const { return sin_exito_; }

private:
    fs::path raiz() const { return local_ / "arbol"; }

    void abrir_cache() {
        cache_.reset();
        cache_ = std::make_unique<GestorCache>(carpeta_cache_ / "sync_cache.json",
                                               carpeta_cache_ / "sync_folders.json");
    }

    int entero(int a, int b) { return std::uniform_int_distribution<int>(a, b)(azar_); }
    bool moneda(double p) { return std::bernoulli_distribution(p)(azar_); }
    template <class T> const T& uno(const std::vector<T>& v) {
        return v[static_cast<std::size_t>(entero(0, int(v.size()) - 1))];
    }

    void anotar(const std::string& linea) { registro_.push_back(linea); }

    std::string bytes(std::size_t n) {
        std::string s(n + 8, '\0');
        for (std::size_t i = 0; i < n; i += 8) {
            const std::uint64_t v = azar_();
            std::memcpy(s.data() + i, &v, 8);
        }
        s.resize(n);
        return s;
    }

    std::size_t tamano_nuevo() {
        const int r = entero(0, 9);
        return r == 0  ? 0
               : r < 8 ? std::size_t(entero(1, 4000))
                       : std::size_t(entero(4001, 300000));
    }

    std::vector<fs::path> archivos() const {
        std::vector<fs::path> r;
        for (const auto& e : fs::recursive_directory_iterator(raiz())) {
            if (e.is_regular_file()) {
                r.push_back(e.path());
            }
        }
        std::sort(r.begin(), r.end());
        return r;
    }

    std::vector<fs::path> carpetas(bool con_raiz) const {
        std::vector<fs::path> r;
        if (con_raiz) {
            r.push_back(raiz());
        }
        for (const auto& e : fs::recursive_directory_iterator(raiz())) {
            if (e.is_directory()) {
                r.push_back(e.path());
            }
        }
        std::sort(r.begin(), r.end());
        return r;
    }

    // A name no sibling (local, nor remote under `remotos`) has, in any case.
    std::string nombre_libre(const fs::path& carpeta, bool es_carpeta,
                             const std::set<std::string>& remotos = {}) {
        static const std::vector<std::string> raices = {
            "alfa",  "beta",          "nota", "foto",   "año",       "café",
            "datos", "informe final", "x",    "niño's", "100% & más"};
        static const std::vector<std::string> extensiones = {".txt", ".bin", ".md", ""};
        std::set<std::string> usados;
        if (fs::exists(carpeta)) {
            for (const auto& e : fs::directory_iterator(carpeta)) {
                usados.insert(en_mayusculas(e.path().filename().string()));
            }
        }
        for (const auto& r : remotos) {
            usados.insert(en_mayusculas(r));
        }
        for (;;) {
            std::string n = uno(raices) + "-" + std::to_string(entero(0, 999));
            if (!es_carpeta) {
                n += uno(extensiones);
            }
            if (!usados.count(en_mayusculas(n))) {
                return n;
            }
        }
    }

    fs::path escribir(const fs::path& ruta, const std::string& contenido) {
        fs::create_directories(ruta.parent_path());
        std::ofstream(ruta, std::ios::binary | std::ios::trunc)
            .write(contenido.data(), static_cast<std::streamsize>(contenido.size()));
        return ruta;
    }

    // Overwrites the bytes in place, keeping the size, and puts the old modification time back.
    void reescribir_en_sitio(const fs::path& ruta) {
        const auto fecha = fs::last_write_time(ruta);
        const auto n = static_cast<std::size_t>(fs::file_size(ruta));
        {
            std::fstream f(ruta, std::ios::binary | std::ios::in | std::ios::out);
            const std::string nuevo = bytes(n);
            f.write(nuevo.data(), static_cast<std::streamsize>(n));
        }
        fs::last_write_time(ruta, fecha);
    }

    void crear(bool inicial = false) {
        auto cs = carpetas(true);
        fs::path carpeta = uno(cs);
        const int hondura = int(std::distance(fs::path(relativa(carpeta, raiz())).begin(),
                                              fs::path(relativa(carpeta, raiz())).end()));
        if (hondura < 4 && moneda(inicial ? 0.4 : 0.25)) {
            carpeta /= nombre_libre(carpeta, true);
        }
        const fs::path ruta = carpeta / nombre_libre(carpeta, false);
        escribir(ruta, bytes(tamano_nuevo()));
        anotar("crear " + relativa(ruta, raiz()) + " (" + std::to_string(fs::file_size(ruta)) +
               " B)");
    }

    void operar(Clase c) {
        const auto fs_ = archivos();
        const auto cs = carpetas(false);
        switch (c) {
        case Clase::crear:
            return crear();
        case Clase::anexar:
            if (!fs_.empty()) {
                const fs::path r = uno(fs_);
                std::ofstream(r, std::ios::binary | std::ios::app)
                    << bytes(std::size_t(entero(1, 900)));
                anotar("anexar " + relativa(r, raiz()));
            }
            return;
        case Clase::renombrar: {
            std::vector<fs::path> todos = fs_;
            todos.insert(todos.end(), cs.begin(), cs.end());
            if (todos.empty()) {
                return;
            }
            const fs::path origen = uno(todos);
            const bool es_carpeta = fs::is_directory(origen);
            auto destinos = carpetas(true);
            std::erase_if(destinos, [&](const fs::path& d) {
                return relativa(d, origen).rfind("..", 0) != 0; // not into itself
            });
            const fs::path padre = moneda(0.5) ? origen.parent_path() : uno(destinos);
            const fs::path destino = padre / nombre_libre(padre, es_carpeta);
            fs::rename(origen, destino);
            anotar("renombrar " + relativa(origen, raiz()) + " -> " + relativa(destino, raiz()));
            return;
        }
        case Clase::borrar:
            if (!fs_.empty()) {
                const fs::path r = uno(fs_);
                fs::remove(r);
                anotar("borrar " + relativa(r, raiz()));
            }
            return;
        case Clase::borrar_carpeta:
            if (!cs.empty()) {
                const fs::path r = uno(cs);
                fs::remove_all(r);
                anotar("borrar_carpeta " + relativa(r, raiz()));
            }
            return;
        case Clase::recrear_carpeta:
            if (!cs.empty()) {
                // The same names again, other contents and sizes.
                const fs::path r = uno(cs);
                std::vector<fs::path> dentro;
                for (const auto& e : fs::recursive_directory_iterator(r)) {
                    if (e.is_regular_file()) {
                        dentro.push_back(e.path());
                    }
                }
                fs::remove_all(r);
                fs::create_directories(r);
                for (const auto& p : dentro) {
                    escribir(p, bytes(tamano_nuevo()));
                }
                anotar("recrear_carpeta " + relativa(r, raiz()) + " (" +
                       std::to_string(dentro.size()) + " archivos)");
            }
            return;
        case Clase::reescribir_misma_fecha:
            for (const auto& r : fs_) {
                if (fs::file_size(r) > 0 && moneda(0.5)) {
                    reescribir_en_sitio(r);
                    anotar("reescribir_misma_fecha " + relativa(r, raiz()));
                    return;
                }
            }
            return;
        case Clase::cambio_durante_subida: {
            // A larger file that this run must send, rewritten while the run goes.
            auto ds = carpetas(true);
            const fs::path d = uno(ds);
            const fs::path r = d / nombre_libre(d, false);
            escribir(r, bytes(std::size_t(entero(1000000, 6000000))));
            mutar_.push_back(r);
            anotar("cambio_durante_subida " + relativa(r, raiz()) + " (" +
                   std::to_string(fs::file_size(r)) + " B)");
            return;
        }
        case Clase::gemelos_mayusculas: {
            std::vector<fs::path> todos = fs_;
            todos.insert(todos.end(), cs.begin(), cs.end());
            if (todos.empty()) {
                return;
            }
            const fs::path original = uno(todos);
            const std::string gemelo = en_mayusculas(original.filename().string());
            const fs::path destino = original.parent_path() / gemelo;
            if (gemelo == original.filename().string() || fs::exists(destino)) {
                return;
            }
            if (fs::is_directory(original)) {
                escribir(destino / nombre_libre(destino, false), bytes(tamano_nuevo()));
            } else {
                escribir(destino, bytes(tamano_nuevo()));
            }
            arriesgados_.insert(original.filename().string());
            arriesgados_.insert(gemelo);
            anotar("gemelos_mayusculas " + relativa(original, raiz()) + " + " +
                   relativa(destino, raiz()));
            return;
        }
        case Clase::nombre_rechazado: {
            static const std::vector<std::string> nombres = {
                "a:b.txt", "q?.txt",  "fin .txt ", "punto.",
                "x*y.txt", "<z>.txt", "tubo|.txt", "comillas\".txt"};
            auto ds = carpetas(true);
            const fs::path d = uno(ds);
            const std::string n = uno(nombres);
            if (fs::exists(d / n)) {
                return;
            }
            escribir(d / n, bytes(tamano_nuevo()));
            arriesgados_.insert(n);
            anotar("nombre_rechazado " + relativa(d / n, raiz()));
            return;
        }
        case Clase::matar:
            matar_ = true;
            anotar("matar (the next run)");
            return;
        case Clase::matar_proceso:
            if (cuenta_) {
                matar_programa();
            }
            return;
        default:
            return remoto(c);
        }
    }

    // --- Behind the program's back ------------------------------------------------------------

    struct ItemRemoto {
        std::string id;
        std::string id_padre;
        std::string nombre;
        bool carpeta = false;
        std::int64_t tamano = 0;
    };

    // Everything below the copy's folder, walked through the cloud's own API.
    std::map<std::string, ItemRemoto> items_remotos() {
        std::map<std::string, ItemRemoto> r;
        std::function<void(const std::string&, const std::string&)> bajar =
            [&](const std::string& id, const std::string& ruta) {
                for (const auto& e : api_->listar_archivos_y_carpetas(id)) {
                    ItemRemoto it{e.value("id", ""), id, nombre_en_ruta(e), es_carpeta(e),
                                  tamano_entrada(e)};
                    const std::string sub = ruta.empty() ? it.nombre : ruta + "/" + it.nombre;
                    r[sub] = it;
                    if (it.carpeta) {
                        bajar(it.id, sub);
                    }
                }
            };
        for (const auto& e : api_->listar_archivos_y_carpetas(std::string(ID_RAIZ))) {
            if (nombre_en_ruta(e) == remoto_ && es_carpeta(e)) {
                r[""] = {e.value("id", ""), std::string(ID_RAIZ), remoto_, true, 0};
                bajar(e.value("id", ""), "");
            }
        }
        return r;
    }

    void remoto(Clase c) {
        auto items = items_remotos();
        if (items.empty()) {
            return;
        }
        std::vector<std::string> archivos_r, carpetas_r;
        for (const auto& [ruta, it] : items) {
            if (ruta.empty()) {
                continue;
            }
            (it.carpeta ? carpetas_r : archivos_r).push_back(ruta);
        }
        const fs::path temporal = datos_ / "remoto.tmp";
        switch (c) {
        case Clase::remoto_borrar_archivo:
            if (!archivos_r.empty()) {
                const auto& ruta = uno(archivos_r);
                const bool ok = api_->eliminar_elemento(items[ruta].id);
                anotar("remoto_borrar_archivo " + ruta + (ok ? "" : " (refused)"));
            }
            return;
        case Clase::remoto_borrar_carpeta:
            if (!carpetas_r.empty()) {
                const auto& ruta = uno(carpetas_r);
                const bool ok = api_->eliminar_elemento(items[ruta].id);
                anotar("remoto_borrar_carpeta " + ruta + (ok ? "" : " (refused)"));
            }
            return;
        case Clase::remoto_mismo_tamano:
        case Clase::remoto_otro_tamano:
            if (!archivos_r.empty()) {
                const auto& ruta = uno(archivos_r);
                const ItemRemoto& it = items[ruta];
                const bool mismo = c == Clase::remoto_mismo_tamano;
                if (mismo && it.tamano == 0) {
                    return;
                }
                escribir(temporal, bytes(mismo ? std::size_t(it.tamano) : tamano_nuevo()));
                const auto res =
                    api_->subir_archivo(temporal, it.nombre, it.id_padre, it.id,
                                        static_cast<std::int64_t>(fs::file_size(temporal)));
                anotar(std::string(nombre_clase(c)) + " " + ruta +
                       (res.value("exito", false) ? "" : " (refused)"));
            }
            return;
        case Clase::remoto_agregar_archivo:
        case Clase::remoto_agregar_carpeta: {
            std::vector<std::string> destinos = carpetas_r;
            destinos.push_back("");
            std::string ruta = uno(destinos);
            std::string id_padre = items[ruta].id;
            std::set<std::string> hermanos;
            for (const auto& [r, it] : items) {
                if (it.id_padre == id_padre) {
                    hermanos.insert(it.nombre);
                }
            }
            const fs::path local = ruta.empty() ? raiz() : raiz() / ruta;
            if (c == Clase::remoto_agregar_carpeta) {
                const std::string n = nombre_libre(local, true, hermanos);
                const auto creada = api_->crear_carpeta(n, id_padre);
                id_padre = creada.value("id", "");
                ruta = ruta.empty() ? n : ruta + "/" + n;
                hermanos.clear();
                if (id_padre.empty()) {
                    return;
                }
                ajenas_.insert(ruta);
            }
            const std::string n =
                nombre_libre(ruta.empty() ? raiz() : raiz() / ruta, false, hermanos);
            escribir(temporal, bytes(tamano_nuevo()));
            const auto res =
                api_->subir_archivo(temporal, n, id_padre, std::nullopt,
                                    static_cast<std::int64_t>(fs::file_size(temporal)));
            anotar(std::string(nombre_clase(c)) + " " + (ruta.empty() ? n : ruta + "/" + n) +
                   (res.value("exito", false) ? "" : " (refused)"));
            return;
        }
        default:
            return;
        }
    }

    // --- The program binary, killed ----------------------------------------------------------

    // The program's own data folder, connected to the same account with the same folder record;
    // from then on this history's cache lives there, so the engine runs and the program share it.
    bool preparar_programa() {
        if (programa_) {
            return true;
        }
        auto entorno = std::make_unique<EntornoPrograma>();
        entorno->fijar("TARVELIN_WEBDAV_PASSWORD", cuenta_->contrasena);
        std::string todo;
        if (ejecutar_programa(
                *entorno,
                {"--connect", "webdav", "--url", cuenta_->url, "--user", cuenta_->usuario},
                &todo) != 0 ||
            ejecutar_programa(
                *entorno,
                {"--add-folder", raiz().string(), "--provider", "webdav", "--remote-name", remoto_},
                &todo) != 0) {
            ADD_FAILURE() << "the program could not be set up:\n" << todo;
            return false;
        }
        cache_.reset();
        for (const char* n : {"sync_cache.json", "sync_folders.json"}) {
            if (fs::exists(carpeta_cache_ / n)) {
                fs::copy_file(carpeta_cache_ / n, entorno->carpeta_datos() / n,
                              fs::copy_options::overwrite_existing);
            }
        }
        carpeta_cache_ = entorno->carpeta_datos();
        programa_ = std::move(entorno);
        abrir_cache();
        return true;
    }

    void matar_programa() {
        if (!preparar_programa()) {
            return;
        }
        cache_.reset(); // the program's run owns the files now
        const int ms = entero(0, 400);
        std::string salida;
        {
            ProgramaTarvelin p(*programa_, {"--sync-once"});
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            p.senal(SIGKILL);
            p.esperar();
            salida = p.salida();
        }
        abrir_cache();
        const auto lineas = std::count(salida.begin(), salida.end(), '\n');
        anotar("matar_proceso: --sync-once killed after " + std::to_string(ms) + " ms, " +
               std::to_string(lineas) + " lines printed");
    }

    // --- Runs and the check -------------------------------------------------------------------

    // Whether a thread of this process holds the file open (the run reading it to send it).
    static bool abierto_aqui(const fs::path& ruta) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator("/proc/self/fd", ec)) {
            std::error_code ec2;
            if (fs::read_symlink(e.path(), ec2) == ruta) {
                return true;
            }
        }
        return false;
    }

    // Rewrites each file of `mutar_` in place (same size, old time put back) the moment the run
    // is seen reading it, so the change falls inside its upload; `mutados_` gets those rewritten.
    std::thread mutador(SenalesMotor& s, std::atomic<bool>& fin) {
        std::vector<fs::path> plan = std::move(mutar_);
        mutar_.clear();
        mutados_.clear();
        // What each file holds as the run starts (later operations may have rewritten it).
        previas_.clear();
        for (const auto& ruta : plan) {
            if (fs::is_regular_file(ruta)) {
                previas_[relativa(ruta, raiz())] = nube_.huella(ruta);
            }
        }
        const auto semilla_hilo = static_cast<std::uint64_t>(entero(0, 1 << 30));
        return std::thread([this, plan, semilla_hilo, &s, &fin] {
            std::mt19937_64 azar(semilla_hilo);
            std::vector<fs::path> pendientes = plan;
            while (!fin && !pendientes.empty()) {
                for (auto it = pendientes.begin(); it != pendientes.end();) {
                    const fs::path& ruta = *it;
                    const std::string nombre = ruta.filename().string();
                    bool nombrado = false;
                    {
                        std::lock_guard g(s.m);
                        auto nombra = [&](const std::string& l) {
                            return l.find(nombre) != std::string::npos;
                        };
                        nombrado = std::any_of(s.archivos.begin(), s.archivos.end(), nombra) ||
                                   std::any_of(s.mensajes.begin(), s.mensajes.end(), nombra);
                    }
                    // The history may have renamed or deleted it before the run.
                    if (nombrado || !fs::exists(ruta)) {
                        it = pendientes.erase(it);
                        continue;
                    }
                    if (!abierto_aqui(ruta)) {
                        ++it;
                        continue;
                    }
                    std::error_code ec;
                    const auto fecha = fs::last_write_time(ruta, ec);
                    const auto n = static_cast<std::size_t>(fs::file_size(ruta, ec));
                    std::string nuevo(n + 8, '\0');
                    for (std::size_t i = 0; i < n; i += 8) {
                        const std::uint64_t v = azar();
                        std::memcpy(nuevo.data() + i, &v, 8);
                    }
                    std::fstream f(ruta, std::ios::binary | std::ios::in | std::ios::out);
                    f.write(nuevo.data(), static_cast<std::streamsize>(n));
                    f.close();
                    fs::last_write_time(ruta, fecha, ec);
                    mutados_.insert(relativa(ruta, raiz()));
                    it = pendientes.erase(it);
                }
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
    }

    struct Ejecucion {
        SenalesMotor senales;
        bool exito = false;
        bool espejo = false;
    };

    // Copies the data folder file by file as a kill would leave it; a file the run renames away
    // meanwhile is simply not there.
    void fotografiar() {
        fs::remove_all(datos_ / "foto");
        fs::create_directories(datos_ / "foto");
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(carpeta_cache_, ec)) {
            fs::copy_file(e.path(), datos_ / "foto" / e.path().filename(), ec);
        }
    }

    Ejecucion correr(bool espejo, bool matar) {
        Ejecucion e;
        e.espejo = espejo;
        auto w = nube_.motor({{carpeta_}, "", espejo, std::nullopt, cache_.get()});
        // Mass deletions are what a history asks for: the explicit go-ahead of the command line.
        GuardiaEliminacion guardia;
        guardia.confirmada = true;
        w->establecer_guardia_eliminacion(guardia);
        if (const std::string cada = variable("TARVELIN_PROMESA_LISTADO_CADA"); !cada.empty()) {
            w->establecer_listado_completo_cada(std::stoi(cada));
        }
        conectar(*w, e.senales);
        std::atomic<bool> fin{false};
        std::thread hilo = mutador(e.senales, fin);
        w->start();
        if (matar) {
            // What a kill leaves on disk is the data folder as it is at that instant; the
            // transfers under way may still land on the server.
            std::this_thread::sleep_for(std::chrono::microseconds(entero(0, 40000)));
            fotografiar();
            w->detener_sincronizacion();
        }
        w->wait();
        fin = true;
        hilo.join();
        if (matar) {
            // A name the killed run said it sends under a look-alike is said once, when first
            // sent: the user saw that line, though the run itself never ended.
            lineas_.insert(e.senales.mensajes.begin(), e.senales.mensajes.end());
            cache_.reset();
            for (const auto& e : fs::directory_iterator(carpeta_cache_)) {
                if (e.is_regular_file()) {
                    fs::remove(e.path());
                }
            }
            for (const auto& e : fs::directory_iterator(datos_ / "foto")) {
                fs::copy_file(e.path(), carpeta_cache_ / e.path().filename());
            }
            abrir_cache();
            return e;
        }
        e.exito = e.senales.completado == std::vector<bool>{true} && w->termino_completa();
        lineas_.insert(e.senales.mensajes.begin(), e.senales.mensajes.end());
        return e;
    }

    // The local tree as the remote copy must hold it, with paths below the copy's folder.
    ArbolRemoto esperado() const {
        ArbolRemoto r;
        for (const auto& e : fs::recursive_directory_iterator(raiz())) {
            const std::string ruta = relativa(e.path(), raiz());
            r[ruta] = e.is_directory() ? ElementoRemoto{true, 0, ""}
                                       : ElementoRemoto{false, std::int64_t(e.file_size()),
                                                        nube_.huella(e.path())};
        }
        return r;
    }

    ArbolRemoto copia() const {
        ArbolRemoto r;
        const std::string prefijo = remoto_ + "/";
        for (const auto& [ruta, e] : nube_.arbol()) {
            if (ruta.rfind(prefijo, 0) == 0) {
                r[ruta.substr(prefijo.size())] = e;
            }
        }
        return r;
    }

    // The twin and refused names this cloud cannot take as they are.
    bool arriesgado_aqui(const std::string& n) const {
        if (!arriesgados_.count(n)) {
            return false;
        }
        // A refused name may have a twin too ("q?.txt" beside "Q?.TXT").
        const bool rechazable =
            n.find_first_of(":?*<>|\"") != std::string::npos || n.back() == ' ' || n.back() == '.';
        return pliega_mayusculas(nombre_nube_) || (rechazable && rechaza_nombres(nombre_nube_));
    }

    // A local path the runs may leave out: it (or a folder above it) carries a name this cloud
    // cannot take, and a line of a run so far names it.
    bool excusado(const std::string& ruta) const {
        for (const auto& parte : fs::path(ruta)) {
            const std::string n = parte.string();
            if (!arriesgado_aqui(n)) {
                continue;
            }
            for (const auto& l : lineas_) {
                if (l.find(n) != std::string::npos) {
                    return true;
                }
            }
        }
        return false;
    }

    // A remote path that may stand for such a local one: a line names it beside the local name
    // (a look-alike substitute), or it is itself such a name, named in a line.
    bool excusado_remoto(const std::string& ruta) const {
        if (excusado(ruta)) {
            return true;
        }
        for (const auto& parte : fs::path(ruta)) {
            const std::string n = parte.string();
            for (const auto& l : lineas_) {
                if (l.find(n) == std::string::npos) {
                    continue;
                }
                for (const auto& a : arriesgados_) {
                    if (a != n && arriesgado_aqui(a) && l.find(a) != std::string::npos) {
                        return true;
                    }
                }
            }
        }
        return false;
    }

    // Empty when the promise held; else what differs, and the paths in `rutas`.
    std::string comprobar(const Ejecucion& e, std::set<std::string>& rutas) {
        ++comprobaciones_;
        const ArbolRemoto quiero = esperado();
        const ArbolRemoto tengo = copia();
        std::vector<std::string> dif;
        auto mostrar = [](const ElementoRemoto& x) {
            std::ostringstream o;
            PrintTo(x, &o);
            return o.str();
        };
        // On a cloud that folds letter case an item keeps the case it was first sent with
        // (a folder whose twin went away is the twin's remote folder): equal but for case.
        std::map<std::string, std::string> tengo_plegado;
        std::set<std::string> quiero_plegado;
        if (pliega_mayusculas(nombre_nube_)) {
            for (const auto& [ruta, item] : tengo) {
                tengo_plegado.emplace(en_mayusculas(ruta), ruta);
            }
            for (const auto& [ruta, item] : quiero) {
                if (!excusado(ruta)) {
                    quiero_plegado.insert(en_mayusculas(ruta));
                }
            }
        }
        for (const auto& [ruta, item] : quiero) {
            if (excusado(ruta)) {
                continue;
            }
            auto it = tengo.find(ruta);
            if (it == tengo.end()) {
                if (auto p = tengo_plegado.find(en_mayusculas(ruta)); p != tengo_plegado.end()) {
                    it = tengo.find(p->second);
                }
            }
            if (it == tengo.end()) {
                dif.push_back("missing remotely: " + ruta + " (" + mostrar(item) + ")");
                rutas.insert(ruta);
            } else if (!(it->second == item)) {
                dif.push_back("differs: " + ruta + " (local " + mostrar(item) + ", remote " +
                              mostrar(it->second) + ")");
                rutas.insert(ruta);
                if (auto p = previas_.find(ruta);
                    p != previas_.end() && p->second == it->second.huella) {
                    enteras_.insert(ruta);
                }
            }
        }
        if (e.espejo) {
            for (const auto& [ruta, item] : tengo) {
                if (!quiero.count(ruta) && !quiero_plegado.count(en_mayusculas(ruta)) &&
                    !excusado_remoto(ruta) && !bajo_carpeta_ajena(ruta)) {
                    dif.push_back("extra remotely (mirror on): " + ruta + " (" + mostrar(item) +
                                  ")");
                    rutas.insert(ruta);
                }
            }
        }
        if (dif.empty()) {
            return {};
        }
        std::string r = "after a run that reported success (mirror " +
                        std::string(e.espejo ? "on" : "off") + "):\n";
        for (const auto& d : dif) {
            r += "  " + d + "\n";
        }
        r += "  lines of that run:\n";
        for (const auto& l : e.senales.mensajes) {
            r += "    | " + l + "\n";
        }
        return r;
    }

    std::string correr_y_comprobar() {
        const bool sin_archivos = archivos().empty();
        if (sin_archivos &&
            std::find(clases_.begin(), clases_.end(), Clase::arbol_sin_archivos) == clases_.end()) {
            escribir(raiz() / "ancla.txt", bytes(tamano_nuevo()));
            anotar("crear ancla.txt (the tree had no file)");
        }
        if (matar_) {
            matar_ = false;
            correr(moneda(0.5), true);
            anotar("  run killed");
        }
        const bool espejo = moneda(0.6);
        Ejecucion e = correr(espejo, false);
        anotar(std::string("  full run, mirror ") + (espejo ? "on" : "off") +
               (e.exito ? "" : ": did not report success"));
        if (!e.exito) {
            ++sin_exito_;
            // Why, in its own words (the scan's count and folder lines left out).
            int dichas = 0;
            for (const auto& l : e.senales.mensajes) {
                if (l.rfind("[Escaneo Local]", 0) != 0 &&
                    l.find("Creando subcarpeta") == std::string::npos && dichas++ < 4) {
                    anotar("    | " + l);
                }
            }
            return {};
        }
        if (sin_archivos) {
            // A source without files is left alone remotely by design.
            anotar("  (the tree had no file: nothing remote to check)");
            return {};
        }
        std::set<std::string> rutas;
        enteras_.clear();
        std::string r = comprobar(e, rutas);
        if (r.empty() ||
            !std::includes(mutados_.begin(), mutados_.end(), rutas.begin(), rutas.end())) {
            return r;
        }
        // The server holds the file whole as it was before the rewrite: the run read it all
        // before the rewrite reached it, so the change came after its upload, as any change
        // during a run may; the next run must send it.
        const bool enteras =
            std::includes(enteras_.begin(), enteras_.end(), rutas.begin(), rutas.end());
        // Only files rewritten during their upload differ: say whether the next run repairs
        // them, which tells a change the run missed from one it recorded as sent.
        Ejecucion otra = correr(espejo, false);
        rutas.clear();
        const bool reparada = otra.exito && comprobar(otra, rutas).empty();
        if (enteras && reparada) {
            anotar("  a file changed just after its upload; the next run sent it");
            return {};
        }
        return r + "  the next full run " + (reparada ? "repaired" : "did not repair") +
               " it (a file rewritten during its upload must be sent again in the same run)\n";
    }

    NubeConformidad& nube_;
    const std::string nombre_nube_;
    std::shared_ptr<ProveedorNube> api_;
    const std::optional<CuentaWebDAV> cuenta_;
    std::unique_ptr<EntornoPrograma> programa_;
    std::mt19937_64 azar_;
    const std::vector<Clase> clases_;
    std::vector<Clase> operaciones_; // the classes drawn as operations
    const std::string remoto_;
    DirectorioTemporal local_;
    DirectorioTemporal datos_;
    fs::path carpeta_cache_ = datos_ / "cache";
    std::unique_ptr<GestorCache> cache_;
    CarpetaSincronizada carpeta_;
    std::vector<std::string> registro_;
    std::vector<fs::path> mutar_;
    std::set<std::string> mutados_;
    // Folders made on the server behind the program's back: mirror mode removes only folders
    // the program made itself, so these stay while no local folder of that name exists.
    std::set<std::string> ajenas_;
    bool bajo_carpeta_ajena(const std::string& ruta) const {
        for (const auto& a : ajenas_) {
            if ((ruta == a || ruta.rfind(a + "/", 0) == 0) && !fs::exists(raiz() / a)) {
                return true;
            }
        }
        return false;
    }
    // What each file rewritten during a run held before (the cloud's digest), and the differing
    // files the server holds whole in that earlier form.
    std::map<std::string, std::string> previas_;
    std::set<std::string> enteras_;
    std::set<std::string> arriesgados_;
    std::set<std::string> lineas_; // every line of the runs so far
    bool matar_ = false;
    int comprobaciones_ = 0;
    int sin_exito_ = 0;
};

std::string ejecutable() {
    std::string r(4096, '\0');
    const auto n = ::readlink("/proc/self/exe", r.data(), r.size());
    r.resize(n > 0 ? std::size_t(n) : 0);
    return r;
}

class Promesa : public ::testing::TestWithParam<std::string> {};

std::string nombre_caso(const ::testing::TestParamInfo<std::string>& info) {
    return info.param;
}

} // namespace

TEST_P(Promesa, SemillasAleatorias) {
    const std::string nombre = GetParam();
    auto nube = crear_nube(nombre);
    if (!nube) {
        GTEST_SKIP() << nombre << " cannot run here (Apache with mod_dav not installed)";
    }
    const auto clases = clases_para(nombre);
    if (clases.empty()) {
        GTEST_SKIP() << "no operation class is on for " << nombre;
    }
    auto api = nube->conectar(std::chrono::hours(1));
    std::optional<CuentaWebDAV> cuenta;
    if (auto* webdav = dynamic_cast<NubeWebDAVPrueba*>(nube.get())) {
        cuenta = webdav->cuenta();
    }
    const auto [desde, hasta] = semillas();
    const bool detalle = variable("TARVELIN_PROMESA_DETALLE") == "1";
    const std::string eleccion = variable("TARVELIN_PROMESA_CLASES", "tabla");
    int rotas = 0, comprobaciones = 0, sin_exito = 0;
    for (long semilla = desde; semilla <= hasta; ++semilla) {
        Historia h(*nube, nombre, api, cuenta, semilla, clases);
        const std::string rota = h.recorrer();
        comprobaciones += h.comprobaciones();
        sin_exito += h.sin_exito();
        if (rota.empty() && !detalle) {
            continue;
        }
        std::string historia;
        for (const auto& l : h.registro()) {
            historia += "    " + l + "\n";
        }
        if (rota.empty()) {
            std::cout << "seed " << semilla << " on " << nombre << ":\n" << historia;
            continue;
        }
        ++rotas;
        ADD_FAILURE() << "DIVERGENCIA seed " << semilla << " cloud " << nombre << "\n"
                      << "  history:\n"
                      << historia << "  " << rota
                      << "  replay: TARVELIN_PROMESA_SEMILLAS=" << semilla
                      << " TARVELIN_PROMESA_CLASES='" << eleccion << "' " << ejecutable()
                      << " --gtest_filter='Nubes/Promesa.SemillasAleatorias/" << nombre << "'";
    }
    std::cout << "RESUMEN cloud " << nombre << " seeds " << desde << "-" << hasta << " checks "
              << comprobaciones << " runs_without_success " << sin_exito << " divergences " << rotas
              << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Nubes, Promesa, ::testing::ValuesIn(kNubes), nombre_caso);
