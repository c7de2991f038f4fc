// What the widget tests share: one QApplication (offscreen), and a main window over a private
// data folder and in-memory clouds, so no test reaches the network or the user's files.
#pragma once

#include "core/aplicacion/nucleo_aplicacion.h"
#include "fixtures/directorio_temporal.h"
#include "fixtures/nube_memoria.h"
#include "services/proveedores/gestor_proveedores.h"
#include "services/proveedores/google/credenciales_google.h"
#include "ui/aplicacion_ventana.h"
#include "ui/ventana/ventana_principal.h"
#include "utils/almacenamiento_protegido.h"
#include "utils/i18n.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace tarvelin::prueba {

// Qt allows one QApplication per process and needs it before any widget, so the first call creates
// it and later calls return the same one. argc and argv are static because QApplication keeps
// referring to them for its whole life. Closing the last window must not ask the application to
// quit, since later tests go on using it.
inline QApplication& aplicacion_gui() {
    static int argc = 1;
    static char nombre[] = "prueba-ui";
    static char* argv[] = {nombre, nullptr};
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        ui::instalar_sustitutos_fuentes();
        return a;
    }();
    return *app;
}

// Runs the event loop by hand until `condicion` holds. The condition is tested first, so one that
// already holds returns true without processing any event. On timeout the result is false and no
// failure is recorded here, so the caller has to check it.
inline bool esperar_gui(const std::function<bool()>& condicion, int limite_ms = 10000) {
    QElapsedTimer reloj;
    reloj.start();
    while (!condicion()) {
        if (reloj.elapsed() > limite_ms) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents() outside an event loop need not run deleteLater() (on Windows it does
        // not), and a closed window that deletes itself is what many tests wait for.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(5);
    }
    return true;
}

class PruebaVentana : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so dir_ exists when local_ and clave_ build
    // their paths from it. All four clouds start signed out, and a test switches on the ones it
    // needs.
    PruebaVentana()
        : local_("LOCALAPPDATA", (dir_ / "local").string()),
          clave_("TARVELIN_ARCHIVO_CLAVE", (dir_ / "clave" / "sello.key").string()) {
        aplicacion_gui();
        establecer_idioma_global("es");
        std::filesystem::create_directories(datos());
        google->autenticado = false;
        onedrive->autenticado = false;
        webdav->autenticado = false;
        dropbox->autenticado = false;
    }
    // The window goes while the manager, the clouds and the folder it was built on still exist.
    // The language is global to the process, so it returns to "es" for the next test.
    ~PruebaVentana() override {
        webdav->liberar();
        ventana.reset();
        establecer_idioma_global("es");
    }

    std::filesystem::path datos() const { return dir_ / "datos"; }

    // The account display is refreshed last, once the clouds are installed, so flags set before
    // this call show up. A test that changes `autenticado` afterwards has to refresh it again. A
    // second call replaces the window and leaves earlier references dangling.
    ui::VentanaPrincipal& crear(bool bandeja = true, bool instalador = true) {
        ui::OpcionesVentana o;
        o.ruta_datos = datos();
        o.gestor = &gestor;
        o.bandeja_disponible = bandeja;
        o.instalador_disponible = instalador;
        o.sistema_oscuro_al_arrancar = sistema_oscuro_al_arrancar;
        ventana = std::make_unique<ui::VentanaPrincipal>(std::nullopt, false, o);
        ventana->nucleo().establecer_eco_consola(false);
        gestor.instalar_proveedor(ID_GOOGLE_DRIVE, google);
        gestor.instalar_proveedor(ID_ONEDRIVE, onedrive);
        gestor.instalar_proveedor(ID_WEBDAV, webdav);
        gestor.instalar_proveedor(ID_DROPBOX, dropbox);
        ventana->nucleo().actualizar_interfaz_estado_cuenta();
        return *ventana;
    }

    // ASSERT_TRUE only returns from this function: a failed save marks the test as failed, but the
    // caller carries on.
    void guardar_sesion_google() {
        oauth::CredencialesGoogle c;
        c.token = "acceso";
        c.refresh_token = "renovacion";
        c.expiry = std::chrono::system_clock::now() + std::chrono::hours(1);
        c.scopes = {oauth::ALCANCES_GOOGLE};
        ASSERT_TRUE(guardar_archivo_protegido(datos() / "token.pickle", c.a_json()));
    }

    DirectorioTemporal dir_;
    VariableEntorno local_, clave_;
    // Unset: the window asks the desktop while it is built, as without the start-up probe.
    std::function<std::optional<bool>()> sistema_oscuro_al_arrancar;
    GestorProveedores gestor;
    // crear() hands these same objects to the manager, so a test can change a cloud through its
    // pointer while the window is using it.
    std::shared_ptr<ProveedorMemoria> google =
        std::make_shared<ProveedorMemoria>("google_drive", "Google Drive");
    std::shared_ptr<ProveedorMemoria> onedrive =
        std::make_shared<ProveedorMemoria>("onedrive", "Microsoft OneDrive");
    std::shared_ptr<ProveedorLento> webdav =
        std::make_shared<ProveedorLento>("webdav", "WebDAV / Nextcloud");
    std::shared_ptr<ProveedorMemoria> dropbox =
        std::make_shared<ProveedorQueFalla>("dropbox", "Dropbox");
    std::unique_ptr<ui::VentanaPrincipal> ventana; // last: destroyed first
};

} // namespace tarvelin::prueba
