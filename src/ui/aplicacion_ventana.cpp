#include "ui/aplicacion_ventana.h"

#include "core/aplicacion/inicio/flujos_consola.h"
#include "core/aplicacion/inicio/instancia_unica.h"
#include "core/aplicacion/inicio/registro_fallos.h"
#include "core/aplicacion/nucleo_aplicacion.h"
#include "core/aplicacion/ruta_datos.h"
#include "ui/estilo/sonda_tema_arranque.h"
#include "ui/iconos/iconos.h"
#include "ui/ventana/ventana_principal.h"
#include "utils/rutas_utf8.h"

#include <QApplication>
#include <QFont>
#include <QLockFile>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <deque>

namespace tarvelin::ui {

void instalar_sustitutos_fuentes() {
    const QStringList libres = {QStringLiteral("Inter"), QStringLiteral("DejaVu Sans")};
    for (const char* familia :
         {"Segoe UI Variable Display", "Segoe UI Variable Text", "Segoe UI"}) {
        // Substitutes are tried in list order, so Inter is preferred and DejaVu Sans is the second
        // choice.
        QFont::insertSubstitutions(QString::fromLatin1(familia), libres);
    }
    QFont::insertSubstitutions(QStringLiteral("Consolas"),
                               {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Monospace")});
}

namespace {

constexpr std::chrono::milliseconds ESPERA_TEMA_ARRANQUE{50};

// Paths handed over by later launches, one at a time: a dispatch may open a modal picker, and
// a second handoff during it must wait instead of starting a second picker inside the first.
class ColaRutasEntrantes {
public:
    explicit ColaRutasEntrantes(VentanaPrincipal* ventana) : ventana_(ventana) {}

    // A call that arrives while a path is being dispatched only appends and returns; the outer
    // loop picks the new path up. If B and C arrive during the dispatch of A, they run after it as
    // B, then C.
    void recibir(const std::string& ruta) {
        pendientes_.push_back(ruta);
        if (despachando_) {
            return;
        }
        despachando_ = true;
        // The window is tested on every turn because a dispatch can run long enough for it to be
        // destroyed; the paths left over are then not dispatched.
        while (!pendientes_.empty() && ventana_) {
            // Copied, since pop_front destroys the element that front() refers to.
            const std::string siguiente = pendientes_.front();
            pendientes_.pop_front();
            ventana_->nucleo().sincronizar_carpeta_con_destino(siguiente);
        }
        despachando_ = false;
    }

private:
    QPointer<VentanaPrincipal> ventana_;
    std::deque<std::string> pendientes_;
    bool despachando_ = false;
};

} // namespace

int ejecutar_con_ventana(const ArgumentosInicio& a, int& argc, char** argv) {
    QGuiApplication::setDesktopFileName(QStringLiteral("tarvelin-enterprise"));
    AplicacionProtegida<QApplication> app(argc, argv);
    // Asked while the rest starts; a desktop slower than this leaves the window to the regular
    // probe's answer rather than holding it back.
    SondaTemaArranque tema_escritorio;
    QApplication::setApplicationName(QStringLiteral("Tarvelin Enterprise"));
    QApplication::setApplicationVersion(QStringLiteral("1.1.9"));
    QApplication::setQuitOnLastWindowClosed(false);
    instalar_sustitutos_fuentes();
    QApplication::setWindowIcon(Iconos::tray_icon());

    std::optional<std::string> ruta_inicial;
    if (a.ruta_inicial) {
        ruta_inicial = texto_utf8(*a.ruta_inicial);
    }

    // Two launches at the same moment: the lock makes "nobody answers, so I listen" one step.
    const std::filesystem::path ruta_datos = _obtener_ruta_datos();
    QLockFile cerrojo(QString::fromStdString(texto_utf8(ruta_datos / "instancia.lock")));
    cerrojo.setStaleLockTime(10000);
    cerrojo.tryLock(3000);
    if (entregar_a_instancia_existente(a.ruta_inicial)) {
        escribir_linea_salida(texto_entregado(ruta_inicial));
        return 0;
    }
    std::unique_ptr<ColaRutasEntrantes> cola;
    QPointer<VentanaPrincipal> ventana_ptr;
    ServidorInstanciaUnica servidor(
        [&ventana_ptr] {
            if (ventana_ptr) {
                ventana_ptr->_restaurar_al_frente();
            }
        },
        [&cola](const std::string& ruta) {
            if (cola) {
                cola->recibir(ruta);
            }
        });
    if (!servidor.escuchar()) {
        // Started anyway, but a later launch will not find this one.
        escribir_linea_error("[Instancia] No fue posible escuchar peticiones de otros arranques: "
                             "un segundo arranque no encontrará esta ventana.");
    }
    cerrojo.unlock();

    QFont base(QStringLiteral("Segoe UI"), 10);
    base.setStyleHint(QFont::SansSerif);
    QApplication::setFont(base);

    OpcionesVentana opciones;
    opciones.ruta_datos = ruta_datos;
    opciones.servicios_escritorio = true;
    opciones.sistema_oscuro_al_arrancar = [&tema_escritorio] {
        return tema_escritorio.respuesta(ESPERA_TEMA_ARRANQUE);
    };
    auto ventana = std::make_unique<VentanaPrincipal>(ruta_inicial, a.iniciar_oculto, opciones);
    ventana_ptr = ventana.get();
    cola = std::make_unique<ColaRutasEntrantes>(ventana.get());
    if (!a.iniciar_oculto) {
        ventana->show();
        ventana->_restaurar_al_frente();
    }
    // For the start-up benchmark: say when the window's first turn of the event loop came (on the
    // steady clock, which the benchmark's process shares) and leave.
    if (qEnvironmentVariableIsSet("TARVELIN_SALIR_TRAS_MOSTRAR")) {
        QTimer::singleShot(0, ventana.get(), [&ventana] {
            const auto ahora = std::chrono::steady_clock::now().time_since_epoch();
            escribir_linea_salida(
                "[Arranque] Ventana mostrada en el reloj estable: " +
                std::to_string(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(ahora).count()) +
                " ns");
            ventana->salir_aplicacion();
        });
    }
    const int codigo = app.exec();
    cola.reset();
    ventana.reset();
    return codigo;
}

} // namespace tarvelin::ui
