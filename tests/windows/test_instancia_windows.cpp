// The single-instance hand-off between two Windows processes: this test program is the running
// instance, and a copy of itself started as a child is the second launch.
#include "core/aplicacion/inicio/instancia_unica.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tarvelin::entregar_a_instancia_existente;
using tarvelin::ServidorInstanciaUnica;

constexpr const char* VAR_CANAL = "TARVELIN_PRUEBA_CANAL";
constexpr const char* VAR_RUTA = "TARVELIN_PRUEBA_RUTA";

// The second launch: hands its path (none: "ACTIVATE") over and ends with 0 when it was taken.
TEST(InstanciaWindows, SegundoArranque) {
    const QString canal = qEnvironmentVariable(VAR_CANAL);
    if (canal.isEmpty()) {
        GTEST_SKIP() << "only as the child of the tests below";
    }
    std::optional<fs::path> ruta;
    if (qEnvironmentVariableIsSet(VAR_RUTA)) {
        ruta = fs::path(qEnvironmentVariable(VAR_RUTA).toStdWString());
    }
    std::exit(entregar_a_instancia_existente(ruta, canal) ? 0 : 3);
}

struct Recibido {
    int al_frente = 0;
    std::vector<std::string> rutas;
};

// Starts the second launch and serves until it has ended; its exit code.
int segundo_arranque(QCoreApplication& app, const QString& canal,
                     const std::optional<fs::path>& ruta) {
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(VAR_CANAL, canal);
    if (ruta) {
        entorno.insert(VAR_RUTA, QString::fromStdWString(ruta->wstring()));
    }
    QProcess hijo;
    hijo.setProcessEnvironment(entorno);
    hijo.start(QCoreApplication::applicationFilePath(),
               {"--gtest_filter=InstanciaWindows.SegundoArranque"});
    QElapsedTimer reloj;
    reloj.start();
    while (hijo.state() != QProcess::NotRunning && reloj.elapsed() < 60000) {
        app.processEvents(QEventLoop::AllEvents, 50);
    }
    // The last bytes may still be on their way to the server.
    for (int i = 0; i < 10; ++i) {
        app.processEvents(QEventLoop::AllEvents, 50);
    }
    return hijo.exitStatus() == QProcess::NormalExit ? hijo.exitCode() : -1;
}

TEST(InstanciaWindows, ElSegundoArranqueEntregaSuCarpetaOActivaAlPrimero) {
    int argc = 1;
    char nombre[] = "prueba";
    char* argv[] = {nombre, nullptr};
    QCoreApplication app(argc, argv);
    const fs::path carpeta =
        fs::temp_directory_path() /
        (L"Instancia Ñ " + std::to_wstring(QCoreApplication::applicationPid()));
    fs::create_directories(carpeta);
    const QString canal =
        QStringLiteral("TarvelinPrueba_%1").arg(QCoreApplication::applicationPid());

    Recibido recibido;
    {
        ServidorInstanciaUnica servidor(
            [&recibido] { ++recibido.al_frente; },
            [&recibido](const std::string& r) { recibido.rutas.push_back(r); });
        ASSERT_TRUE(servidor.escuchar(canal));

        EXPECT_EQ(segundo_arranque(app, canal, carpeta), 0);
        EXPECT_EQ(segundo_arranque(app, canal, std::nullopt), 0);
        EXPECT_EQ(recibido.al_frente, 2);
        ASSERT_EQ(recibido.rutas.size(), 1u);
        const std::u8string u8 = carpeta.u8string();
        EXPECT_EQ(recibido.rutas[0], std::string(u8.begin(), u8.end()));
    }
    // Nobody listens any more: the second launch is the first instance.
    EXPECT_EQ(segundo_arranque(app, canal, carpeta), 3);
    fs::remove_all(carpeta);
}

} // namespace
