// A run is over, threads and all, when its owner's wait returns: every thread-local object that
// the run's threads made (HTTP clients, TLS state) has been destroyed by then, so a process may
// begin its exit-time clean-up at once.
#include "core/motor/worker_thread.h"
#include "services/proveedores/gestor_proveedores.h"
#include "utils/por_hilo.h"

#include "fixtures/directorio_temporal.h"
#include "fixtures/ejecucion_motor.h"
#include "fixtures/nube_memoria.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace tarvelin;
using namespace tarvelin::prueba;

namespace {

std::atomic<int> creados{0};
std::atomic<int> destruidos{0};

// Stands for a thread's own HTTP client: made on a thread's first call, destroyed with it, and
// slow to tear down (closing connections), so a thread still ending after the wait is caught.
struct EstadoDelHilo {
    EstadoDelHilo() { ++creados; }
    ~EstadoDelHilo() {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ++destruidos;
    }
};

void tocar_estado_del_hilo() {
    static PorHilo<EstadoDelHilo> por_hilo;
    (void)por_hilo.valor();
}

// Every call the engine makes, on whichever thread, makes that thread's state.
class ProveedorConEstadoPorHilo : public ProveedorMemoria {
public:
    Lista listar_carpetas(const std::string& id_padre, const std::string& t) override {
        tocar_estado_del_hilo();
        return ProveedorMemoria::listar_carpetas(id_padre, t);
    }
    Lista listar_archivos_y_carpetas(const std::string& id_padre, const std::string& t) override {
        tocar_estado_del_hilo();
        return ProveedorMemoria::listar_archivos_y_carpetas(id_padre, t);
    }
    Json crear_carpeta(const std::string& nombre, const std::string& id_padre) override {
        tocar_estado_del_hilo();
        return ProveedorMemoria::crear_carpeta(nombre, id_padre);
    }
    Json subir_archivo(const std::filesystem::path& ruta, const std::string& nombre,
                       const std::string& id_padre, const std::optional<std::string>& id,
                       std::int64_t tamano) override {
        tocar_estado_del_hilo();
        return ProveedorMemoria::subir_archivo(ruta, nombre, id_padre, id, tamano);
    }
};

} // namespace

TEST(FinHilosMotor, LosHilosDeUnaEjecucionTerminanAntesDeQueAcabeLaEspera) {
    DirectorioTemporal local;
    DirectorioTemporal datos;
    for (int i = 0; i < 30; ++i) {
        local.escribir("c" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".txt", "x");
    }
    GestorCache cache(datos / "sync_cache.json", datos / "sync_folders.json");
    GestorProveedores registro;
    auto nube = std::make_shared<ProveedorConEstadoPorHilo>();
    registro.instalar_proveedor("webdav", nube);
    CarpetaSincronizada carpeta;
    carpeta.ruta_local = local.ruta().string();
    carpeta.nombre_drive = "Respaldo";
    carpeta.id_padre_drive = "root";
    carpeta.proveedor = "webdav";

    // Each round a new file, so each run lists, creates and uploads on fresh threads.
    for (int ronda = 0; ronda < 5; ++ronda) {
        local.escribir("nuevo" + std::to_string(ronda) + ".txt", "y");
        const int antes = creados.load();
        {
            WorkerThread w({carpeta}, "", false, 4, std::nullopt, &cache, nullptr, 0, &registro);
            SenalesMotor s;
            ejecutar(w, s); // start, then wait
            ASSERT_EQ(s.completado, std::vector<bool>{true});
            EXPECT_GT(creados.load(), antes) << "the run's threads made their state";
            EXPECT_EQ(destruidos.load(), creados.load())
                << "a thread of the run was still ending after the wait, round " << ronda;
        }
    }
}
