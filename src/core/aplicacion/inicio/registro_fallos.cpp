#include "core/aplicacion/inicio/registro_fallos.h"

#include "core/aplicacion/inicio/flujos_consola.h"
#include "core/aplicacion/ruta_datos.h"
#include "plataforma/fallo_grave.h"
#include "plataforma/proceso.h"
#include "plataforma/sistema.h"
#include "utils/rutas_utf8.h"

#include <QMetaEnum>

#include <cstdlib>
#include <fstream>
#include <mutex>

namespace tarvelin {

namespace fs = std::filesystem;

namespace {

std::mutex mutex_registro; // one report at a time in crash.log

// Null until instalar_manejador_fallos finds a handler to keep; al_terminar then goes straight to
// abort.
std::terminate_handler manejador_previo = nullptr;

[[noreturn]] void al_terminar() {
    // Null when std::terminate was reached without an exception being handled, such as by a direct
    // call; that case goes to standard error only.
    if (auto excepcion = std::current_exception()) {
        manejar_excepcion_global(excepcion, "excepción no capturada (el proceso termina)");
    } else {
        try {
            const std::string reporte = "\n" +
                                        encabezado_reporte_fallo(QDateTime::currentDateTime()) +
                                        "\nstd::terminate sin excepción activa\n";
            escribir_error(reporte);
        } catch (...) {
        }
    }
    if (manejador_previo != nullptr) {
        manejador_previo();
    }
    // Reached when there is no earlier handler or it returned; a terminate handler must not
    // return.
    std::abort();
}

// The caller holds mutex_registro, so reports from several threads do not mix. The file is opened
// anew for each report and appended to.
void anexar_a_registro(const std::string& reporte) {
    // A folder error is not checked here: if the folder is missing, the open below fails and
    // nothing is written.
    std::error_code ec;
    const fs::path ruta = ruta_registro_fallos();
    fs::create_directories(ruta.parent_path(), ec);
    std::ofstream salida(ruta, std::ios::binary | std::ios::app);
    if (salida) {
        salida.write(reporte.data(), static_cast<std::streamsize>(reporte.size()));
        salida.flush();
    }
}

} // namespace

fs::path ruta_registro_fallos() {
    return plataforma::directorio_base_datos() / ruta_utf8(NOMBRE_CARPETA_DATOS) /
           ruta_utf8(NOMBRE_REGISTRO_FALLOS);
}

std::string encabezado_reporte_fallo(const QDateTime& momento) {
    return "--- REPORTE DE EXCEPCIÓN " +
           momento.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() + " ---";
}

std::string describir_excepcion(std::exception_ptr excepcion, std::string_view origen,
                                const std::vector<std::string>& pila) {
    std::string tipo = "desconocido";
    std::string mensaje = "(sin mensaje)";
    if (excepcion) {
        // An exception_ptr can only be inspected by rethrowing it, and the type has to be asked
        // for inside the catch block, while the exception is current.
        try {
            std::rethrow_exception(excepcion);
        } catch (const std::exception& e) {
            tipo = plataforma::tipo_excepcion_actual();
            mensaje = e.what();
        } catch (...) {
            tipo = plataforma::tipo_excepcion_actual();
        }
    }
    std::string texto = "Tipo: " + tipo + "\nMensaje: " + utf8_valido(mensaje) +
                        "\nOrigen: " + std::string(origen) + "\nPila de llamadas:\n";
    if (pila.empty()) {
        texto += "  (no disponible)\n";
    }
    for (const auto& marco : pila) {
        texto += "  " + marco + "\n";
    }
    return texto;
}

void manejar_excepcion_global(std::exception_ptr excepcion, std::string_view origen) noexcept {
    std::string reporte;
    try {
        reporte = "\n" + encabezado_reporte_fallo(QDateTime::currentDateTime()) + "\n" +
                  describir_excepcion(excepcion, origen, plataforma::pila_llamadas(1));
    } catch (...) {
        // Without a report there is nothing to write, and noexcept forbids letting the failure
        // out.
        return;
    }
    try {
        std::lock_guard<std::mutex> bloqueo(mutex_registro);
        anexar_a_registro(reporte);
    } catch (...) {
    }
    try {
        escribir_error(reporte);
    } catch (...) {
    }
}

void instalar_manejador_fallos() {
    std::terminate_handler previo = std::set_terminate(al_terminar);
    if (previo != al_terminar) {
        manejador_previo = previo;
    }
    try {
        plataforma::instalar_fin_por_fallo_grave(ruta_registro_fallos());
    } catch (...) {
        // Without a known data folder such a fault still ends the process, unreported.
    }
}

bool ejecutar_protegido(const std::function<void()>& cuerpo, std::string_view origen) noexcept {
    try {
        // An empty function is not called and counts as a normal return.
        if (cuerpo) {
            cuerpo();
        }
        return true;
    } catch (...) {
        manejar_excepcion_global(std::current_exception(), origen);
        return false;
    }
}

std::string describir_entrega_evento(const char* clase_receptor, int tipo_evento) {
    // The lookup gives null for a value without a name in the enum, such as an application's own
    // event type 1001, which is then shown as "evento 1001".
    const char* nombre = QMetaEnum::fromType<QEvent::Type>().valueToKey(tipo_evento);
    return "evento " + (nombre != nullptr ? std::string(nombre) : std::to_string(tipo_evento)) +
           " entregado a " + (clase_receptor != nullptr ? clase_receptor : "?");
}

} // namespace tarvelin
