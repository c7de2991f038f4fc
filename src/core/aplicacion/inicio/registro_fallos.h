// Crash reports. An exception that escapes an event handler or a worker thread's body is written
// to `crash.log` in the data folder and to standard error, and the program keeps running; one
// that escapes everything else is reported the same way before the process ends.
//
// Report layout: a line break, the header line "--- REPORTE DE EXCEPCIÓN YYYY-MM-DD HH:MM:SS ---"
// (local time), a line break, then the exception's type, message, where it was caught and the
// call trace at that point, one item a line.
#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QObject>

#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {

inline constexpr const char* NOMBRE_REGISTRO_FALLOS = "crash.log";

// `crash.log` in the data folder, located on its own (no migration, nothing created): the crash
// path must not depend on the code that may have failed.
std::filesystem::path ruta_registro_fallos();

// "--- REPORTE DE EXCEPCIÓN 2024-01-02 03:04:05 ---"
std::string encabezado_reporte_fallo(const QDateTime& momento);

// The report body (without the header) for `excepcion`, caught at `origen`, with the trace lines
// given.
std::string describir_excepcion(std::exception_ptr excepcion, std::string_view origen,
                                const std::vector<std::string>& pila);

// Builds the report for `excepcion` (with the current call trace), appends it to `crash.log`
// (creating the data folder when needed) and writes it to standard error. Never throws; a part
// that fails is skipped.
void manejar_excepcion_global(std::exception_ptr excepcion, std::string_view origen) noexcept;

// Reports what reaches std::terminate (an exception nothing caught, or a thread body that let
// one out without `ejecutar_protegido`), then lets the process end as the runtime would; and
// a fault no code handles (plataforma/fallo_grave.h). Call once, first thing in `main`.
void instalar_manejador_fallos();

// Runs a worker thread's body: an exception it lets out is reported and swallowed, so the thread
// ends normally and the process goes on. True when the body returned normally.
bool ejecutar_protegido(const std::function<void()>& cuerpo,
                        std::string_view origen = "hilo de trabajo") noexcept;

// Where an event was being delivered, for the report: "evento Timer entregado a QTimer".
std::string describir_entrega_evento(const char* clase_receptor, int tipo_evento);

// The Qt application class with exceptions from event handlers caught at the delivery point:
// reported, the event counted as not handled, and the event loop goes on. `main` uses
// AplicacionProtegida<QCoreApplication>; the window uses the same template over QApplication.
template <class AplicacionQt> class AplicacionProtegida : public AplicacionQt {
public:
    AplicacionProtegida(int& argc, char** argv) : AplicacionQt(argc, argv) {}

    bool notify(QObject* receptor, QEvent* evento) override {
        // Taken before delivery: the handler may delete either.
        const char* clase = receptor != nullptr ? receptor->metaObject()->className() : "?";
        const int tipo = evento != nullptr ? static_cast<int>(evento->type()) : 0;
        try {
            return AplicacionQt::notify(receptor, evento);
        } catch (...) {
            manejar_excepcion_global(std::current_exception(),
                                     describir_entrega_evento(clase, tipo));
            return false;
        }
    }
};

using AplicacionConsola = AplicacionProtegida<QCoreApplication>;

} // namespace tarvelin
