// What the application-core tests share: a Qt event loop, a user interface that records what it
// was asked and answers from a script, in-memory clouds in a private registry, and a data folder
// with an optional stored Google sign-in.
#pragma once

#include "core/aplicacion/nucleo_aplicacion.h"
#include "fixtures/directorio_temporal.h"
#include "fixtures/nube_memoria.h"
#include "services/proveedores/gestor_proveedores.h"
#include "services/proveedores/google/credenciales_google.h"
#include "utils/almacenamiento_protegido.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace tarvelin::prueba {

inline void asegurar_aplicacion_qt() {
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char nombre[] = "prueba";
        static char* argv[] = {nombre, nullptr};
        static QCoreApplication app(argc, argv);
    }
}

// Runs the event loop until `condicion` holds or `limite_ms` has passed; true when it held.
inline bool esperar_hasta(const std::function<bool()>& condicion, int limite_ms = 10000) {
    QElapsedTimer reloj;
    reloj.start();
    while (!condicion()) {
        if (reloj.elapsed() > limite_ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Runs the event loop for `ms`.
inline void esperar(int ms) {
    esperar_hasta([] { return false; }, ms);
}

// Answers the core's questions from a script and records what the core reports.
class InterfazFalsa : public PreguntasUsuario {
public:
    std::optional<EleccionNubeDestino> elegir_nube_destino(const std::vector<Json>& proveedores,
                                                           const std::string&,
                                                           const std::string&) override {
        ++selector_nube;
        proveedores_ofrecidos = proveedores;
        return eleccion;
    }
    std::optional<SeleccionCarpetaNube> elegir_carpeta_nube(const std::string&,
                                                            const std::string&) override {
        ++selector_carpeta;
        return seleccion;
    }
    void mostrar_dialogo_cuentas() override { ++dialogo_cuentas; }

    // Records the core's reports from now on.
    void escuchar(ObservadorNucleo& o) {
        using O = ObservadorNucleo;
        QObject::connect(&o, &O::toast, &o, [this](const std::string& texto, bool es_error) {
            toasts.emplace_back(texto, es_error);
        });
        QObject::connect(
            &o, &O::globo_bandeja, &o,
            [this](const std::string& titulo, const std::string& texto, bool es_advertencia, int) {
                globos.push_back({titulo, texto, es_advertencia});
            });
        QObject::connect(&o, &O::linea_consola, &o,
                         [this](const std::string& linea) { lineas.push_back(linea); });
        QObject::connect(&o, &O::vista_pedida, &o,
                         [this](VistaNucleo vista) { vistas.push_back(vista); });
        QObject::connect(&o, &O::actividad_reiniciada, &o, [this] { ++reinicios; });
        QObject::connect(&o, &O::estado_ejecucion, &o,
                         [this](EstadoEjecucion estado) { estados.push_back(estado); });
    }
    bool confirmar(const std::string& titulo, const std::string& texto) override {
        preguntas.push_back(titulo + ": " + texto);
        return respuesta_confirmar;
    }

    bool hay_toast(const std::string& texto, bool es_error) const {
        return std::find(toasts.begin(), toasts.end(), std::make_pair(texto, es_error)) !=
               toasts.end();
    }
    // Position of the first console line equal to `linea`; -1 when there is none.
    int linea(const std::string& texto) const {
        auto it = std::find(lineas.begin(), lineas.end(), texto);
        return it == lineas.end() ? -1 : static_cast<int>(it - lineas.begin());
    }

    struct Globo {
        std::string titulo;
        std::string texto;
        bool es_advertencia;
    };

    std::optional<EleccionNubeDestino> eleccion;
    std::optional<SeleccionCarpetaNube> seleccion;
    int selector_nube = 0;
    int selector_carpeta = 0;
    int dialogo_cuentas = 0;
    int reinicios = 0;
    std::vector<Json> proveedores_ofrecidos;
    std::vector<std::pair<std::string, bool>> toasts;
    std::vector<Globo> globos;
    std::vector<std::string> lineas;
    std::vector<VistaNucleo> vistas;
    std::vector<EstadoEjecucion> estados;
    std::vector<std::string> preguntas;
    bool respuesta_confirmar = false;
};

class PruebaNucleo : public ::testing::Test {
protected:
    PruebaNucleo()
        : local_("LOCALAPPDATA", (dir_ / "local").string()),
          clave_("TARVELIN_ARCHIVO_CLAVE", (dir_ / "clave" / "sello.key").string()) {
        asegurar_aplicacion_qt();
        std::filesystem::create_directories(datos());
        for (auto& p : {google, onedrive, dropbox}) {
            p->autenticado = false;
        }
        webdav->autenticado = false;
    }
    ~PruebaNucleo() override {
        webdav->liberar();
        nucleo.reset();
    }

    std::filesystem::path datos() const { return dir_ / "datos"; }

    // The core, with the in-memory clouds over the registry's entries (its own Google provider
    // included, so no test reaches the network).
    NucleoAplicacion& crear() {
        nucleo = std::make_unique<NucleoAplicacion>(datos(), &ui, &gestor);
        ui.escuchar(nucleo->observador());
        nucleo->establecer_eco_consola(false);
        gestor.instalar_proveedor(ID_GOOGLE_DRIVE, google);
        gestor.instalar_proveedor(ID_ONEDRIVE, onedrive);
        gestor.instalar_proveedor(ID_DROPBOX, dropbox);
        gestor.instalar_proveedor(ID_WEBDAV, webdav);
        return *nucleo;
    }

    // A stored Google sign-in, as the core's own service checks it (no network).
    void guardar_sesion_google() {
        oauth::CredencialesGoogle c;
        c.token = "acceso";
        c.refresh_token = "renovacion";
        c.expiry = std::chrono::system_clock::now() + std::chrono::hours(1);
        c.scopes = {oauth::ALCANCES_GOOGLE};
        ASSERT_TRUE(guardar_archivo_protegido(datos() / "token.pickle", c.a_json()));
    }

    // A folder with files, registered for WebDAV.
    std::string carpeta_webdav(const std::string& nombre,
                               std::initializer_list<const char*> archivos) {
        for (const char* a : archivos) {
            // Read once now: the first read after a write updates the access time, which the
            // watcher would report as a change when the run reads the file.
            DirectorioTemporal::leer(dir_.escribir(std::filesystem::path(nombre) / a, a));
        }
        std::filesystem::create_directories(dir_ / nombre);
        const std::string local = (dir_ / nombre).string();
        nucleo->agregar_carpeta_config_completa(local, nombre, std::string(), "root",
                                                "WebDAV / Nextcloud / " + nombre, "webdav");
        return local;
    }

    DirectorioTemporal dir_;
    VariableEntorno local_, clave_;
    GestorProveedores gestor;
    std::shared_ptr<ProveedorMemoria> google =
        std::make_shared<ProveedorMemoria>("google_drive", "Google Drive");
    std::shared_ptr<ProveedorMemoria> onedrive =
        std::make_shared<ProveedorMemoria>("onedrive", "Microsoft OneDrive");
    std::shared_ptr<ProveedorMemoria> dropbox =
        std::make_shared<ProveedorQueFalla>("dropbox", "Dropbox");
    std::shared_ptr<ProveedorLento> webdav =
        std::make_shared<ProveedorLento>("webdav", "WebDAV / Nextcloud");
    InterfazFalsa ui;
    std::unique_ptr<NucleoAplicacion> nucleo; // last: destroyed first
};

} // namespace tarvelin::prueba
