// Crash reports: an exception that escapes an event handler or a protected thread body is
// appended to crash.log (header line, type, message, trace) and the program keeps running; one
// that reaches std::terminate is reported before the process ends.
#include "core/aplicacion/inicio/registro_fallos.h"
#include "fixtures/directorio_temporal.h"

#include <QMetaObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>

using namespace tarvelin;
namespace fs = std::filesystem;

namespace {

// The newline at each end is part of the pattern, so a header counts only when it stands on a line
// of its own with a line break before it.
const std::regex
    ENCABEZADO("\n--- REPORTE DE EXCEPCIÓN \\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} ---\n");

// Walks the successive matches and counts them; a text without headers gives 0.
std::size_t contar_encabezados(const std::string& texto) {
    return static_cast<std::size_t>(std::distance(
        std::sregex_iterator(texto.begin(), texto.end(), ENCABEZADO), std::sregex_iterator()));
}

class RegistroFallos : public ::testing::Test {
protected:
    // Points LOCALAPPDATA into a temporary folder, so reports land there. The value is computed
    // from dir_, which therefore has to stay declared before local_.
    RegistroFallos() : local_("LOCALAPPDATA", (dir_ / "local").string()) {}

    fs::path registro() const { return dir_ / "local" / "Tarvelin Enterprise" / "crash.log"; }
    std::string contenido() const { return prueba::DirectorioTemporal::leer(registro()); }

    // Runs the event loop of a protected application until `pasos` have all run, in order.
    int ejecutar(const std::vector<std::function<void()>>& pasos) {
        int argc = 1;
        char nombre[] = "prueba";
        char* argv[] = {nombre, nullptr};
        // The application lives only for this call, so a test must not hold another one at the
        // same time.
        AplicacionConsola app(argc, argv);
        for (const auto& paso : pasos) {
            QTimer::singleShot(0, &app, paso);
        }
        // Twice deferred, so that calls queued by the steps are delivered first.
        QTimer::singleShot(0, &app,
                           [&app] { QTimer::singleShot(0, &app, [&app] { app.exit(7); }); });
        // The result is 7 only if the loop got as far as the closing timer, so the exit code
        // itself shows that an exception in a step did not end it.
        return app.exec();
    }

    prueba::DirectorioTemporal dir_;
    prueba::VariableEntorno local_;
};

TEST_F(RegistroFallos, ExcepcionEnManejadorDeEventoSeAnotaYElProgramaSigue) {
    bool siguio = false;
    ::testing::internal::CaptureStderr();
    // The order matters: the step that throws comes first, so siguio can become true only if the
    // loop survived it.
    const int codigo = ejecutar(
        {[] { throw std::runtime_error("fallo de prueba ñ"); }, [&siguio] { siguio = true; }});
    const std::string error = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(codigo, 7);
    EXPECT_TRUE(siguio);
    const std::string texto = contenido();
    EXPECT_EQ(contar_encabezados(texto), 1u) << texto;
    EXPECT_TRUE(std::regex_search(texto, std::regex("^"
                                                    "\n--- REPORTE DE EXCEPCIÓN")));
    EXPECT_NE(texto.find("std::runtime_error"), std::string::npos) << texto;
    EXPECT_NE(texto.find("fallo de prueba ñ"), std::string::npos) << texto;
    EXPECT_NE(texto.find("Pila de llamadas:"), std::string::npos) << texto;
    // The same report goes to standard error.
    EXPECT_NE(error.find(texto.substr(1, 60)), std::string::npos) << error;
}

TEST_F(RegistroFallos, CadaExcepcionAnadeUnReporteSinBorrarLosAnteriores) {
    // The log's folder is made by hand so that earlier content can be placed in it; escribir is
    // given the path relative to dir_.
    fs::create_directories(registro().parent_path());
    dir_.escribir(registro().lexically_relative(dir_.ruta()), "contenido previo\n");
    int pasos = 0;
    ::testing::internal::CaptureStderr();
    // Three failures of different kinds: a standard exception, a plain int, which has no message
    // and is known by its type alone, and one thrown from a queued call.
    ejecutar({[] { throw std::logic_error("primero"); }, [] { throw 42; },
              // Delivered through a queued call, as the engine's signals are.
              [&pasos] {
                  QMetaObject::invokeMethod(
                      QCoreApplication::instance(), [] { throw std::out_of_range("en cola"); },
                      Qt::QueuedConnection);
                  // Reached because the queued call throws later, from the event loop, and not
                  // inside this step; with the last step, pasos ends at 2.
                  ++pasos;
              },
              [&pasos] { ++pasos; }});
    ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(pasos, 2);
    const std::string texto = contenido();
    // rfind with position 0 can match only at the very start, so this checks that the old text is
    // still in front and the reports were appended after it.
    EXPECT_EQ(texto.rfind("contenido previo\n", 0), 0u);
    EXPECT_EQ(contar_encabezados(texto), 3u) << texto;
    EXPECT_LT(texto.find("primero"), texto.find("Tipo: int"));
    EXPECT_NE(texto.find("en cola"), std::string::npos);
}

TEST_F(RegistroFallos, CuerpoDeHiloProtegidoSeAnotaYElHiloTermina) {
    // Starts as true, so the false checked below must have come from ejecutar_protegido. The join
    // comes before the check, so the thread has finished writing it.
    bool resultado = true;
    ::testing::internal::CaptureStderr();
    std::thread hilo([&resultado] {
        resultado =
            ejecutar_protegido([] { throw std::runtime_error("en el hilo"); }, "hilo de subida");
    });
    hilo.join();
    ::testing::internal::GetCapturedStderr();

    EXPECT_FALSE(resultado);
    const std::string texto = contenido();
    EXPECT_EQ(contar_encabezados(texto), 1u);
    EXPECT_NE(texto.find("Origen: hilo de subida"), std::string::npos) << texto;
    // A body that does not throw gives true and writes nothing: the count stays at the 1 left by
    // the thread. The origin may be left out.
    EXPECT_TRUE(ejecutar_protegido([] {}));
    EXPECT_EQ(contar_encabezados(contenido()), 1u);
}

TEST_F(RegistroFallos, CarpetaDeDatosIlegibleDejaElReporteSoloEnError) {
    // The data folder's place is taken by a file: the report cannot be written there.
    dir_.escribir("local/Tarvelin Enterprise", "no soy una carpeta");
    ::testing::internal::CaptureStderr();
    ejecutar({[] { throw std::runtime_error("sin registro"); }});
    const std::string error = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(error.find("sin registro"), std::string::npos);
    // With no log to write to, standard error still gets the complete report, header included.
    EXPECT_EQ(contar_encabezados(error), 1u);
}

TEST_F(RegistroFallos, ExcepcionSinCapturarSeAnotaAntesDeTerminar) {
    // Where there is no fork (Windows) the dying child is a new run of this program that builds
    // a fixture of its own: it inherits the folder to write in from the parent's environment.
    const char* heredada = "TARVELIN_PRUEBA_LOCAL_PADRE";
    std::optional<prueba::VariableEntorno> carpeta_padre;
    if (!qEnvironmentVariableIsSet(heredada)) {
        carpeta_padre.emplace(heredada, (dir_ / "local").string());
    }
    EXPECT_DEATH(
        {
            qputenv("LOCALAPPDATA", qgetenv(heredada));
            instalar_manejador_fallos();
            std::thread([] { throw std::runtime_error("nadie me captura"); }).join();
        },
        "REPORTE DE EXCEPCI");
    const std::string texto = contenido();
    EXPECT_EQ(contar_encabezados(texto), 1u) << texto;
    EXPECT_NE(texto.find("nadie me captura"), std::string::npos);
}

// Month, day, hour, minute and second are all single digits here, so a missing zero would show: 3
// must appear as 03. The returned text has no newlines around it.
TEST(EncabezadoFallo, FormatoExacto) {
    const QDateTime momento(QDate(2024, 3, 9), QTime(7, 5, 3));
    EXPECT_EQ(encabezado_reporte_fallo(momento),
              "--- REPORTE DE EXCEPCIÓN 2024-03-09 07:05:03 ---");
}

} // namespace
