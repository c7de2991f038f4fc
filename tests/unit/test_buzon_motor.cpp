// The engine's per-file reports reach the core in order, the figures coalesced to their latest
// value, and a bounded batch of lines per event-loop turn, however fast the engine sends them.
#include "core/aplicacion/buzon_motor.h"
#include "core/motor/worker_thread.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>

namespace tarvelin {
namespace {

struct Recibido {
    std::vector<std::string> lineas; // toasts as "toast:<text>"
    std::vector<int> progresos;
    std::vector<int> procesados;
};

BuzonMotor::Destinos hacia(Recibido& r) {
    BuzonMotor::Destinos d;
    d.linea = [&r](const std::string& t) { r.lineas.push_back(t); };
    d.notificacion = [&r](const std::string& t, bool) { r.lineas.push_back("toast:" + t); };
    d.progreso = [&r](int p) { r.progresos.push_back(p); };
    d.estadisticas = [&r](int p, int, std::int64_t) { r.procesados.push_back(p); };
    return d;
}

TEST(BuzonMotor, LineasEnOrdenCifrasAgrupadasYUnLoteAcotadoPorTurno) {
    int argc = 1;
    char nombre[] = "prueba";
    char* argv[] = {nombre};
    QCoreApplication app(argc, argv);

    Recibido r;
    BuzonMotor buzon(hacia(r));
    WorkerThread motor({}, "", false);
    buzon.conectar(&motor);

    constexpr int kArchivos = 2000;
    // The engine's own thread sends a burst, as a first run of many small files does.
    std::thread([&] {
        for (int i = 1; i <= kArchivos; ++i) {
            emit motor.archivo_actual(QString::number(i));
            emit motor.estadisticas(i, kArchivos, i);
            emit motor.progreso(i * 100 / kArchivos);
        }
        emit motor.notificacion(QStringLiteral("fin"), false);
    }).join();

    QCoreApplication::processEvents();
    ASSERT_FALSE(r.lineas.empty());
    EXPECT_LE(r.lineas.size(), BuzonMotor::LINEAS_POR_TURNO) << "one turn hands on one batch";
    // Only the latest figures: thousands of older ones are out of date on arrival.
    EXPECT_EQ(r.progresos, std::vector<int>{100});
    EXPECT_EQ(r.procesados, std::vector<int>{kArchivos});

    // The end of the run waits for the lines before it, and the window gets its turns meanwhile.
    std::size_t lineas_al_terminar = 0;
    int turnos = 0;
    buzon.tras_lo_pendiente([&] { lineas_al_terminar = r.lineas.size(); });
    EXPECT_EQ(lineas_al_terminar, 0u) << "lines still wait: the end is not shown yet";
    while (lineas_al_terminar == 0 && turnos < 100) {
        QCoreApplication::processEvents();
        ++turnos;
    }
    EXPECT_EQ(lineas_al_terminar, static_cast<std::size_t>(kArchivos + 1));
    EXPECT_GT(turnos, 1);
    ASSERT_EQ(r.lineas.size(), static_cast<std::size_t>(kArchivos + 1));
    for (int i = 0; i < kArchivos; ++i) {
        ASSERT_EQ(r.lineas[static_cast<std::size_t>(i)], std::to_string(i + 1));
    }
    EXPECT_EQ(r.lineas.back(), "toast:fin") << "a toast keeps its place among the lines";

    // With nothing waiting, the end is shown at once.
    bool ya = false;
    buzon.tras_lo_pendiente([&] { ya = true; });
    EXPECT_TRUE(ya);

    // The next turns find nothing left over and nothing said twice.
    QCoreApplication::processEvents();
    EXPECT_EQ(r.lineas.size(), static_cast<std::size_t>(kArchivos + 1));
    EXPECT_EQ(r.progresos.size(), 1u);
}

} // namespace
} // namespace tarvelin
