// The sign-in workers end in exactly one of their two signals, and in none once cancelled.
#include "core/autenticacion/hilo_autenticacion_google.h"
#include "core/autenticacion/hilos_autenticacion_proveedores.h"
#include "integracion/nucleo_prueba.h"
#include "services/proveedores/google/servicio_google_drive.h"
#include "services/proveedores/webdav/proveedor_webdav.h"

namespace tarvelin::prueba {
namespace {

// What a worker signalled, in order.
struct Resultado {
    // Texts, payloads and errors are kept apart, so the order across the three signals is not
    // recorded, just the order within each.
    std::vector<std::string> progreso;
    std::vector<Json> exitos;
    std::vector<std::string> errores;
};

// Runs a worker to its end and returns what it signalled. `mientras`, when given, runs on the
// test's thread right after the start, so a test can act on the worker while it is still busy.
template <typename Hilo>
Resultado ejecutar(Hilo& hilo, const std::function<void()>& mientras = {}) {
    Resultado r;
    // Lives in the calling thread, so signals emitted by the worker thread are queued and the
    // vectors are touched by one thread only. Declared after `r`, it is destroyed first, which
    // cuts the connections before the vectors they write to.
    QObject contexto;
    // The Google worker names its progress signal differently. The branch has to be `if
    // constexpr`: the discarded one names a member that `Hilo` does not have and would not
    // compile.
    if constexpr (std::is_same_v<Hilo, HiloAutenticacionGoogle>) {
        QObject::connect(&hilo, &Hilo::progreso_estado, &contexto,
                         [&](const QString& t) { r.progreso.push_back(t.toStdString()); });
    } else {
        QObject::connect(&hilo, &Hilo::progreso, &contexto,
                         [&](const QString& t) { r.progreso.push_back(t.toStdString()); });
    }
    QObject::connect(&hilo, &Hilo::exito, &contexto, [&](const Json& p) { r.exitos.push_back(p); });
    QObject::connect(&hilo, &Hilo::error, &contexto,
                     [&](const QString& t) { r.errores.push_back(t.toStdString()); });
    hilo.start();
    if (mientras) {
        mientras();
    }
    // Waiting runs no event loop in this thread, so the queued signals are still undelivered when
    // it returns. The 30 s limit is longer than the 20 s the fake cloud may block.
    EXPECT_TRUE(hilo.wait(30000));
    esperar(50); // deliver what is still queued
    return r;
}

// A cloud whose sign-in answers `ok` once released, reporting one progress text.
class NubeDeAcceso : public ProveedorMemoria {
public:
    using ProveedorMemoria::ProveedorMemoria;
    // Reports its text first, then blocks the worker until `liberar`. A cloud released beforehand
    // passes straight through, since the condition is checked before sleeping; the 20 s limit
    // keeps an unreleased one from hanging the test run.
    bool autenticar(const Progreso& progreso) override {
        if (progreso) {
            progreso("Esperando al navegador...");
        }
        std::unique_lock bloqueo(m);
        cv.wait_for(bloqueo, std::chrono::seconds(20), [this] { return liberado; });
        return ok;
    }
    Json obtener_perfil_usuario(bool = false) override {
        return Json{{"nombre", "Ana"}, {"correo", "ana@example.com"}};
    }
    // The flag changes under the mutex, so the waiting worker cannot miss the notice between
    // checking the flag and falling asleep.
    void liberar() {
        {
            std::lock_guard g(m);
            liberado = true;
        }
        cv.notify_all();
    }
    bool ok = true;
    std::mutex m;
    std::condition_variable cv;
    // Stays true once set: later sign-ins on the same cloud no longer wait.
    bool liberado = false;
};

// Points the data folder and the sealing key into a temporary folder. `dir_` must stay declared
// before the two variables, whose initialisers already use its path.
class PruebaHilosAutenticacion : public ::testing::Test {
protected:
    PruebaHilosAutenticacion()
        : local_("LOCALAPPDATA", (dir_ / "local").string()),
          clave_("TARVELIN_ARCHIVO_CLAVE", (dir_ / "clave" / "sello.key").string()) {
        asegurar_aplicacion_qt();
        gestor.instalar_proveedor(ID_ONEDRIVE, onedrive);
        gestor.instalar_proveedor(ID_DROPBOX, dropbox);
    }
    DirectorioTemporal dir_;
    VariableEntorno local_, clave_;
    GestorProveedores gestor;
    std::shared_ptr<NubeDeAcceso> onedrive =
        std::make_shared<NubeDeAcceso>("onedrive", "Microsoft OneDrive");
    std::shared_ptr<NubeDeAcceso> dropbox = std::make_shared<NubeDeAcceso>("dropbox", "Dropbox");
};

// The temporary folder holds neither credentials nor a token, so a refresh has no session to work
// on.
TEST_F(PruebaHilosAutenticacion, RefrescoDeGoogleSinSesionDaElErrorSinConsultarNada) {
    auto servicio = std::make_shared<google::ServicioGoogleDrive>(dir_ / "credentials.json",
                                                                  dir_ / "token.pickle");
    HiloAutenticacionGoogle hilo(servicio, HiloAutenticacionGoogle::MODO_REFRESCAR);
    const auto r = ejecutar(hilo);
    EXPECT_TRUE(r.exitos.empty());
    EXPECT_EQ(r.errores, std::vector<std::string>{"No hay ninguna sesión activa para actualizar."});
    EXPECT_TRUE(r.progreso.empty());
}

TEST_F(PruebaHilosAutenticacion, OneDriveTerminaEnExitoOEnErrorYReenviaElProgreso) {
    for (bool ok : {true, false}) {
        onedrive->ok = ok;
        // Released before the worker exists, so no lock is needed here and the sign-in answers at
        // once.
        onedrive->liberado = true;
        HiloAutenticacionOneDrive hilo(nullptr, &gestor);
        const auto r = ejecutar(hilo);
        // The first text comes from the worker itself, the second from the cloud through the
        // progress callback.
        EXPECT_EQ(r.progreso,
                  (std::vector<std::string>{"Iniciando conexión con Microsoft OneDrive...",
                                            "Esperando al navegador..."}));
        if (ok) {
            ASSERT_EQ(r.exitos.size(), 1u);
            EXPECT_EQ(r.exitos[0]["correo"], "ana@example.com");
            EXPECT_TRUE(r.errores.empty());
        } else {
            EXPECT_TRUE(r.exitos.empty());
            EXPECT_EQ(r.errores,
                      std::vector<std::string>{
                          "No se pudo completar la autenticación con Microsoft OneDrive."});
        }
    }
}

TEST_F(PruebaHilosAutenticacion, DropboxFallidoDaElUltimoErrorDelProveedorOElTextoGenerico) {
    dropbox->ok = false;
    dropbox->liberado = true;
    {
        // The optional third argument supplies the provider's last error; the second block leaves
        // it out and gets the generic text.
        HiloAutenticacionDropbox hilo(nullptr, &gestor, [](ProveedorNube&) {
            return std::string("Error durante la vinculación de Dropbox: tiempo agotado");
        });
        EXPECT_EQ(
            ejecutar(hilo).errores,
            std::vector<std::string>{"Error durante la vinculación de Dropbox: tiempo agotado"});
    }
    {
        HiloAutenticacionDropbox hilo(nullptr, &gestor);
        EXPECT_EQ(ejecutar(hilo).errores,
                  std::vector<std::string>{"No se pudo validar la sesión de Dropbox."});
    }
}

TEST_F(PruebaHilosAutenticacion, CanceladoAntesDeQueVuelvaLaLlamadaNoEmiteNada) {
    HiloAutenticacionOneDrive hilo(nullptr, &gestor);
    const auto r = ejecutar(hilo, [&] {
        ASSERT_TRUE(esperar_hasta([&] { return hilo.isRunning(); }));
        // Gives the worker time to get into `autenticar`, so that the cancellation arrives while
        // the call is blocked.
        esperar(100);
        // Cancel before releasing: in the other order the worker could finish first and signal
        // success, because `ok` is still true.
        hilo.cancelar();
        onedrive->liberar();
    });
    EXPECT_TRUE(r.exitos.empty());
    EXPECT_TRUE(r.errores.empty());
}

TEST_F(PruebaHilosAutenticacion, WebDAVSinServidorDaElErrorDeCredenciales) {
    auto webdav = std::make_shared<ProveedorWebDAV>(dir_ / "webdav_config.json");
    gestor.instalar_proveedor(ID_WEBDAV, webdav);
    // Nothing listens on port 1 of the loopback address: the connection is refused at once.
    HiloVerificacionWebDAV hilo("http://127.0.0.1:1/dav", "ana", "secreto", "", nullptr, &gestor);
    const auto r = ejecutar(hilo);
    EXPECT_EQ(r.progreso,
              std::vector<std::string>{"Verificando credenciales en http://127.0.0.1:1/dav..."});
    EXPECT_TRUE(r.exitos.empty());
    EXPECT_EQ(r.errores, std::vector<std::string>{
                             "El servidor rechazó las credenciales o no respondió a la consulta "
                             "WebDAV."});
    // Credentials that failed the check must not be written to disk.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "webdav_config.json"));
}

} // namespace
} // namespace tarvelin::prueba
