// When the application starts runs by itself: a burst of changes becomes one targeted run after
// it settles, a busy engine defers the queue without losing it, and the periodic scan counts down
// and skips a tick while a run is going.
#include "core/aplicacion/programador_ejecuciones.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace tarvelin {
namespace {

using P = ProgramadorEjecuciones;

// Stands on the far side of the scheduler's ports. Only ocupado feeds back into it, and it is read
// at the moment of asking, so a test can change it between two calls on the same P.
struct Registro {
    bool ocupado = false;
    // One entry per launch: a list of paths is a targeted run, an optional without a value is a
    // full one.
    std::vector<std::optional<std::vector<std::string>>> lanzadas;
    std::vector<std::string> lineas;
    std::vector<std::string> cuentas;
};

// The four functions hold r by reference, so the Registro must outlive the P built from them; the
// tests declare r before p for that reason.
P::Puertos hacia(Registro& r) {
    return {
        [&r] { return r.ocupado; },
        [&r](const std::optional<std::vector<std::string>>& rutas) { r.lanzadas.push_back(rutas); },
        [&r](const std::string& l) { r.lineas.push_back(l); },
        [&r](const std::string& t) { r.cuentas.push_back(t); }};
}

// Qt timers need an application object and a process may have only one at a time, so the tests
// share this static one. argc and argv are static too, because QCoreApplication keeps referring to
// them.
QCoreApplication& aplicacion() {
    static int argc = 1;
    static char nombre[] = "prueba";
    static char* argv[] = {nombre, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

TEST(ProgramadorEjecuciones, UnaRafagaEsUnaEjecucionDirigidaCuandoSeCalma) {
    aplicacion();
    Registro r;
    P p(hacia(r));
    p.encolar("/a/uno.txt");
    p.encolar("/a/dos.txt");
    // A path already waiting is not queued twice: three calls leave two entries, and the log line
    // below counts 2.
    p.encolar("/a/uno.txt");
    EXPECT_TRUE(p.timer_debounce().isActive());
    EXPECT_EQ(p.archivos_en_cola().size(), 2u);

    QElapsedTimer reloj;
    reloj.start();
    // The debounce timer fires only while events are processed. The 10 s limit turns a timer that
    // never fires into a failed assertion instead of a hang.
    while (r.lanzadas.empty() && reloj.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_EQ(r.lanzadas.size(), 1u);
    // The paths come out sorted, not in order of arrival: uno.txt was queued first but is listed
    // second.
    EXPECT_EQ(r.lanzadas[0], (std::vector<std::string>{"/a/dos.txt", "/a/uno.txt"}));
    EXPECT_EQ(r.lineas, std::vector<std::string>{
                            "[Sync] Disparando actualización quirúrgica para 2 evento(s)..."});
    EXPECT_TRUE(p.archivos_en_cola().empty());
    p.procesar_cola(); // an empty queue starts nothing
    EXPECT_EQ(r.lanzadas.size(), 1u);
}

TEST(ProgramadorEjecuciones, UnaEjecucionEnCursoAplazaLaColaSinPerderla) {
    aplicacion();
    Registro r;
    P p(hacia(r));
    r.ocupado = true;
    p.encolar("/a/uno.txt");
    // Called by hand rather than through the timer: while busy it keeps the path and rearms the
    // timer with the busy interval.
    p.procesar_cola();
    EXPECT_TRUE(r.lanzadas.empty());
    EXPECT_EQ(p.archivos_en_cola().size(), 1u);
    EXPECT_TRUE(p.timer_debounce().isActive());
    EXPECT_EQ(p.timer_debounce().interval(), P::INTERVALO_DEBOUNCE_OCUPADO_MS);

    r.ocupado = false;
    p.procesar_cola();
    ASSERT_EQ(r.lanzadas.size(), 1u);
    // The launch also puts the ordinary interval back, so the busy one does not carry over to the
    // next burst.
    EXPECT_EQ(p.timer_debounce().interval(), P::INTERVALO_DEBOUNCE_MS);
}

TEST(ProgramadorEjecuciones, LaPeriodicaCuentaAtrasYSeSaltaMientrasHayOtra) {
    aplicacion();
    Registro r;
    P p(hacia(r));
    EXPECT_EQ(p.timer_auto(), nullptr);
    p.activar_periodica(15);
    ASSERT_NE(p.timer_auto(), nullptr);
    EXPECT_TRUE(p.timer_auto()->isActive());
    EXPECT_EQ(p.timer_auto()->interval(), 15 * 60 * 1000);
    EXPECT_TRUE(p.timer_ui()->isActive());
    EXPECT_EQ(r.lineas.back(), "[Programación] Automatización periódica activada. Cada 15 min.");

    // Ticks are driven by hand, with no real waiting: 15 min is 900 s, so the first call shows 899
    // s (14:59) and the second 898 s (14:58).
    p.contar_segundo();
    p.contar_segundo();
    EXPECT_EQ(r.cuentas, (std::vector<std::string>{"Próximo escaneo en: 00:14:59",
                                                   "Próximo escaneo en: 00:14:58"}));

    r.ocupado = true;
    p.ejecutar_periodica();
    EXPECT_TRUE(r.lanzadas.empty());
    EXPECT_EQ(p.segundos_restantes(), 900); // the countdown starts over either way

    r.ocupado = false;
    p.ejecutar_periodica();
    ASSERT_EQ(r.lanzadas.size(), 1u);
    EXPECT_FALSE(r.lanzadas[0].has_value()); // a full run
    EXPECT_EQ(r.lineas.back(), "[Programación] Ejecutando escaneo periódico programado...");

    // Both timers stop, but the automatic one still exists afterwards and is not null as it was
    // before the first activation.
    p.desactivar_periodica();
    EXPECT_FALSE(p.timer_auto()->isActive());
    EXPECT_FALSE(p.timer_ui()->isActive());
    EXPECT_EQ(r.lineas.back(), "[Programación] Automatización periódica desactivada.");
}

} // namespace
} // namespace tarvelin
