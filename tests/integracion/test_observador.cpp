#include "core/observador/controlador_observador.h"
#include "utils/archivos.h"

#include "fixtures/directorio_temporal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace tarvelin;
namespace fs = std::filesystem;
using prueba::DirectorioTemporal;

namespace {

// Collects the reported paths from the watcher's thread.
class Recolector {
public:
    ControladorObservador::Callback callback() {
        return [this](const std::string& ruta) {
            std::lock_guard<std::mutex> bloqueo(mutex_);
            rutas_.push_back(ruta);
        };
    }

    std::vector<std::string> rutas() const {
        std::lock_guard<std::mutex> bloqueo(mutex_);
        return rutas_;
    }

    std::size_t veces(const fs::path& ruta) const {
        auto todas = rutas();
        return static_cast<std::size_t>(std::count(todas.begin(), todas.end(), ruta.string()));
    }

    // Polls until `ruta` has been reported, for up to about 3 s.
    bool esperar(const fs::path& ruta) const {
        for (int i = 0; i < 300; ++i) {
            if (veces(ruta) > 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> rutas_;
};

std::string texto(const std::vector<std::string>& rutas) {
    std::string todo;
    for (const auto& r : rutas) {
        todo += r + "\n";
    }
    return todo;
}

} // namespace

TEST(Observador, DocumentoDeOficinaSinBloqueoNiTemporal) {
    DirectorioTemporal dir;
    Recolector r;
    ControladorObservador controlador(r.callback());
    ASSERT_TRUE(controlador.esta_disponible());
    ASSERT_TRUE(controlador.iniciar_monitoreo({dir.ruta().string()}));

    dir.escribir("~$doc.docx", "bloqueo");
    dir.escribir("A1B2C3.tmp", "temporal");
    fs::rename(dir / "A1B2C3.tmp", dir / "doc.docx");
    dir.escribir("doc.docx", "contenido final");
    fs::remove(dir / "~$doc.docx");

    // Events arrive in order, so once the document is seen the noise before it was filtered.
    ASSERT_TRUE(r.esperar(dir / "doc.docx"));
    for (const auto& ruta : r.rutas()) {
        EXPECT_EQ(ruta, (dir / "doc.docx").string());
    }
}

TEST(Observador, RenombrarDaRutaViejaYLuegoNueva) {
    DirectorioTemporal dir;
    dir.escribir("viejo.txt", "x");
    Recolector r;
    ControladorObservador controlador(r.callback());
    ASSERT_TRUE(controlador.iniciar_monitoreo({dir.ruta().string()}));

    fs::rename(dir / "viejo.txt", dir / "nuevo.txt");

    ASSERT_TRUE(r.esperar(dir / "nuevo.txt"));
    EXPECT_EQ(r.rutas(), (std::vector<std::string>{(dir / "viejo.txt").string(),
                                                   (dir / "nuevo.txt").string()}));
}

TEST(Observador, ArchivosDeSubcarpetaRecienCreadaSeReportan) {
    DirectorioTemporal dir;
    Recolector r;
    ControladorObservador controlador(r.callback());
    ASSERT_TRUE(controlador.iniciar_monitoreo({dir.ruta().string()}));

    // Written right after the folders appear, possibly before their watches exist.
    fs::create_directory(dir / "nueva");
    dir.escribir("nueva/uno.txt", "1");
    dir.escribir("nueva/honda/mas/dos.txt", "2");

    EXPECT_TRUE(r.esperar(dir / "nueva")) << texto(r.rutas());
    EXPECT_TRUE(r.esperar(dir / "nueva/uno.txt")) << texto(r.rutas());
    EXPECT_TRUE(r.esperar(dir / "nueva/honda/mas/dos.txt")) << texto(r.rutas());

    // The new folders stay watched.
    dir.escribir("nueva/honda/tres.txt", "3");
    EXPECT_TRUE(r.esperar(dir / "nueva/honda/tres.txt")) << texto(r.rutas());
}

TEST(Observador, CambioBajoCarpetaConDesktopIniEnElNombreNoSeReporta) {
    DirectorioTemporal dir;
    fs::create_directory(dir / "x desktop.ini y");
    Recolector r;
    ControladorObservador controlador(r.callback());
    ASSERT_TRUE(controlador.iniciar_monitoreo({dir.ruta().string()}));

    dir.escribir("x desktop.ini y/dentro.txt", "x");
    dir.escribir("testigo.txt", "x");

    ASSERT_TRUE(r.esperar(dir / "testigo.txt"));
    for (const auto& ruta : r.rutas()) {
        EXPECT_EQ(ruta.find("desktop.ini"), std::string::npos) << ruta;
    }
}

TEST(Observador, AbrirParaEscribirSinEscribirNoEsUnCambio) {
    DirectorioTemporal dir;
    auto archivo = dir.escribir("quieto.txt", "x");
    Recolector r;
    ControladorObservador controlador(r.callback());
    ASSERT_TRUE(controlador.iniciar_monitoreo({dir.ruta().string()}));

    // The engine's locked-file test opens for appending and closes at once.
    EXPECT_FALSE(archivo_esta_bloqueado(archivo));
    dir.escribir("testigo.txt", "x");

    ASSERT_TRUE(r.esperar(dir / "testigo.txt"));
    for (const auto& ruta : r.rutas()) {
        EXPECT_EQ(ruta.find("quieto.txt"), std::string::npos) << ruta;
    }
}

TEST(Observador, SoloRutasInexistentesDevuelveFalsoYDetieneLoAnterior) {
    DirectorioTemporal dir;
    Recolector r;
    ControladorObservador controlador(r.callback());
    ASSERT_TRUE(controlador.iniciar_monitoreo({dir.ruta().string()}));

    EXPECT_FALSE(controlador.iniciar_monitoreo(
        {(dir / "no_existe").string(), "/ruta/que/no/existe/tampoco", ""}));
    // A file is not a folder to watch either.
    dir.escribir("archivo.txt", "x");
    EXPECT_FALSE(controlador.iniciar_monitoreo({(dir / "archivo.txt").string()}));

    // A second watcher on the same folder tells when the change has been seen.
    Recolector testigo;
    ControladorObservador otro(testigo.callback());
    ASSERT_TRUE(otro.iniciar_monitoreo({dir.ruta().string()}));
    dir.escribir("despues.txt", "x");
    ASSERT_TRUE(testigo.esperar(dir / "despues.txt"));
    EXPECT_EQ(r.veces(dir / "despues.txt"), 0u) << texto(r.rutas());
}

TEST(Observador, IniciarDosVecesNoDuplicaEventos) {
    DirectorioTemporal dir;
    dir.escribir("a.txt", "x");
    dir.escribir("b.txt", "x");
    Recolector r;
    ControladorObservador controlador(r.callback());
    ASSERT_TRUE(controlador.iniciar_monitoreo({dir.ruta().string()}));
    // The same folder twice, also spelled differently, is still one watch.
    ASSERT_TRUE(controlador.iniciar_monitoreo(
        {dir.ruta().string(), dir.ruta().string() + "/", (dir.ruta() / "." / "").string()}));

    // A deletion is exactly one event, so any duplicate shows in the count.
    fs::remove(dir / "a.txt");
    fs::remove(dir / "b.txt");
    ASSERT_TRUE(r.esperar(dir / "b.txt"));
    EXPECT_EQ(r.veces(dir / "a.txt"), 1u) << texto(r.rutas());
    EXPECT_EQ(r.veces(dir / "b.txt"), 1u) << texto(r.rutas());
}

TEST(Observador, DetenerEsInofensivoYCortaLosEventos) {
    DirectorioTemporal dir;
    Recolector r;
    ControladorObservador controlador(r.callback());
    controlador.detener_monitoreo(); // nothing watched yet
    ASSERT_TRUE(controlador.iniciar_monitoreo({dir.ruta().string()}));
    controlador.detener_monitoreo();
    controlador.detener_monitoreo();

    Recolector testigo;
    ControladorObservador otro(testigo.callback());
    ASSERT_TRUE(otro.iniciar_monitoreo({dir.ruta().string()}));
    dir.escribir("tras_detener.txt", "x");
    ASSERT_TRUE(testigo.esperar(dir / "tras_detener.txt"));
    EXPECT_TRUE(r.rutas().empty()) << texto(r.rutas());

    // Watching can start again after a stop.
    ASSERT_TRUE(controlador.iniciar_monitoreo({dir.ruta().string()}));
    dir.escribir("de_nuevo.txt", "x");
    EXPECT_TRUE(r.esperar(dir / "de_nuevo.txt"));
}

TEST(Observador, CarpetaTraidaDeFueraSeReportaYSeVigila) {
    DirectorioTemporal dir;
    DirectorioTemporal fuera;
    fuera.escribir("paquete/uno.txt", "1");
    fuera.escribir("paquete/sub/dos.txt", "2");
    Recolector r;
    ControladorObservador controlador(r.callback());
    ASSERT_TRUE(controlador.iniciar_monitoreo({dir.ruta().string()}));

    fs::rename(fuera / "paquete", dir / "paquete");

    EXPECT_TRUE(r.esperar(dir / "paquete/uno.txt")) << texto(r.rutas());
    EXPECT_TRUE(r.esperar(dir / "paquete/sub/dos.txt")) << texto(r.rutas());
    dir.escribir("paquete/sub/tres.txt", "3");
    EXPECT_TRUE(r.esperar(dir / "paquete/sub/tres.txt")) << texto(r.rutas());

    // Moved out again: the old path is reported as gone, and changes out there are not ours.
    fs::rename(dir / "paquete", fuera / "devuelto");
    EXPECT_TRUE(r.esperar(dir / "paquete")) << texto(r.rutas());
    fuera.escribir("devuelto/sub/cuatro.txt", "4");
    dir.escribir("testigo.txt", "x");
    ASSERT_TRUE(r.esperar(dir / "testigo.txt"));
    for (const auto& ruta : r.rutas()) {
        EXPECT_EQ(ruta.find("cuatro"), std::string::npos) << ruta;
    }
}

TEST(Observador, CarpetaRenombradaSigueVigiladaConSuNombreNuevo) {
    DirectorioTemporal dir;
    dir.escribir("antes/dentro.txt", "x");
    Recolector r;
    ControladorObservador controlador(r.callback());
    ASSERT_TRUE(controlador.iniciar_monitoreo({dir.ruta().string()}));

    fs::rename(dir / "antes", dir / "despues");
    // The content's new path is reported, so a targeted run can upload it.
    EXPECT_TRUE(r.esperar(dir / "despues/dentro.txt")) << texto(r.rutas());
    EXPECT_GE(r.veces(dir / "antes"), 1u);

    dir.escribir("despues/otro.txt", "x");
    EXPECT_TRUE(r.esperar(dir / "despues/otro.txt")) << texto(r.rutas());
    for (const auto& ruta : r.rutas()) {
        EXPECT_NE(ruta, (dir / "antes/otro.txt").string());
    }
}

TEST(Observador, BorrarLaRaizLaReporta) {
    DirectorioTemporal dir;
    fs::create_directory(dir / "raiz");
    Recolector r;
    ControladorObservador controlador(r.callback());
    ASSERT_TRUE(controlador.iniciar_monitoreo({(dir / "raiz").string()}));

    fs::remove(dir / "raiz");
    EXPECT_TRUE(r.esperar(dir / "raiz")) << texto(r.rutas());
}

namespace {

// Blocks inside the first event until released, like a receiver that hangs.
class ManejadorBloqueado : public plataforma::ManejadorEventosArchivo {
public:
    std::promise<void> dentro;
    std::shared_future<void> soltar;
    std::atomic<int> eventos{0};

    void on_created(const plataforma::EventoArchivo&) override {
        if (eventos.fetch_add(1) == 0) {
            dentro.set_value();
            soltar.wait();
        }
    }
};

} // namespace

TEST(Observador, DetenerNoEsperaAUnManejadorColgado) {
    DirectorioTemporal dir;
    std::promise<void> liberar;
    auto manejador = std::make_shared<ManejadorBloqueado>();
    manejador->soltar = liberar.get_future().share();
    auto en_evento = manejador->dentro.get_future();
    {
        plataforma::ObservadorRecursivo observador(manejador);
        ASSERT_TRUE(observador.agregar_raiz(dir.ruta()));
        ASSERT_TRUE(observador.iniciar());
        dir.escribir("uno.txt", "1");
        dir.escribir("dos.txt", "2");
        ASSERT_EQ(en_evento.wait_for(std::chrono::seconds(3)), std::future_status::ready);

        // The thread is stuck in the handler: the wait gives up instead of hanging the caller.
        EXPECT_FALSE(observador.detener(std::chrono::milliseconds(20)));
        EXPECT_FALSE(observador.detener(std::chrono::milliseconds(0)));
    }
    // The watcher is gone; the thread still runs on its own state and, once released,
    // delivers nothing more and ends.
    liberar.set_value();
    for (int i = 0; i < 300 && manejador.use_count() > 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(manejador.use_count(), 1);
    EXPECT_EQ(manejador->eventos.load(), 1);
}

namespace {

// Holds the thread inside the first event so that the system's queue fills up meanwhile.
class ManejadorRetenido : public plataforma::ManejadorEventosArchivo {
public:
    std::shared_future<void> soltar;
    std::mutex mutex;
    std::vector<plataforma::EventoArchivo> modificados; // guarded by mutex
    bool primero = true;                                // only the watcher thread

    void on_created(const plataforma::EventoArchivo&) override { retener(); }
    void on_modified(const plataforma::EventoArchivo& evento) override {
        retener();
        std::lock_guard<std::mutex> bloqueo(mutex);
        modificados.push_back(evento);
    }

private:
    void retener() {
        if (primero) {
            primero = false;
            soltar.wait();
        }
    }
};

} // namespace

TEST(Observador, ColaDesbordadaSeReportaComoCambioDeLaRaiz) {
    std::ifstream limite_archivo("/proc/sys/fs/inotify/max_queued_events");
    long limite = 0;
    if (!(limite_archivo >> limite) || limite <= 0 || limite > 20000) {
        GTEST_SKIP() << "queue limit unknown or too large to fill quickly";
    }
    DirectorioTemporal dir;
    std::promise<void> liberar;
    auto manejador = std::make_shared<ManejadorRetenido>();
    manejador->soltar = liberar.get_future().share();
    plataforma::ObservadorRecursivo observador(manejador);
    ASSERT_TRUE(observador.agregar_raiz(dir.ruta()));
    ASSERT_TRUE(observador.iniciar());

    // Every empty file gives one event (created); the thread may have taken one buffer full off
    // the queue before it stopped, so make twice the limit.
    for (long i = 0; i <= 2 * limite; ++i) {
        std::ofstream(dir / ("f" + std::to_string(i)));
    }
    liberar.set_value();

    bool visto = false;
    for (int i = 0; i < 300 && !visto; ++i) {
        {
            std::lock_guard<std::mutex> bloqueo(manejador->mutex);
            for (const auto& evento : manejador->modificados) {
                visto = visto || (evento.ruta_origen == dir.ruta() && evento.es_directorio);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(visto);
    EXPECT_TRUE(observador.detener());
}
