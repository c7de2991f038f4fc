// Entry point: safe console streams and the crash handler first, then the command line. A plain
// start (no command option) runs the window in a build that has one; the command-line face and
// headless mode run without a display.
#include "consola/ordenes_consola.h"
#include "core/aplicacion/inicio/argumentos.h"
#include "core/aplicacion/inicio/flujos_consola.h"
#include "core/aplicacion/inicio/registro_fallos.h"
#include "services/http/cliente_http.h"
#ifdef TARVELIN_CON_VENTANA
#include "plataforma/ventana.h"
#include "ui/aplicacion_ventana.h"
#endif

#include <QStringList>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Any option but --hidden names a command of the command-line face (or is an error it reports);
// only a plain start, a path or --hidden opens the window.
bool pide_orden_consola(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--", 2) == 0 && std::strcmp(argv[i], "--hidden") != 0) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> argumentos_de(const QStringList& lista) {
    // Qt gives the arguments as the system passed them (UTF-16 on Windows), in Unicode.
    std::vector<std::string> argumentos;
    for (qsizetype i = 1; i < lista.size(); ++i) {
        argumentos.push_back(lista[i].toStdString());
    }
    return argumentos;
}

} // namespace

int main(int argc, char** argv) {
    tarvelin::preparar_flujos_consola();
    tarvelin::instalar_manejador_fallos();
    // Set up here, before any thread exists, and torn down when `main` returns, after every
    // thread of the program has ended (each command and the window wait for theirs).
    const tarvelin::http::InicioHttpGlobal http_global;

#ifdef TARVELIN_CON_VENTANA
    // Without a desktop (a server, an SSH session) a plain start runs headless instead.
    if (!pide_orden_consola(argc, argv) && tarvelin::plataforma::hay_escritorio()) {
        std::vector<std::string> crudos(argv + 1, argv + argc);
        return tarvelin::ui::ejecutar_con_ventana(tarvelin::interpretar_argumentos(crudos), argc,
                                                  argv);
    }
#endif

    tarvelin::AplicacionConsola app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tarvelin Enterprise"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.1.9"));
    const auto argumentos =
        tarvelin::interpretar_argumentos(argumentos_de(QCoreApplication::arguments()));
#ifdef TARVELIN_CON_VENTANA
    if (argumentos.orden == tarvelin::OrdenConsola::ninguna && argumentos.errores.empty()) {
        tarvelin::escribir_linea_salida(
            "[Sin ventana] No hay escritorio en esta sesión: el programa se ejecuta sin ventana.");
    }
    return tarvelin::consola::ejecutar(argumentos, app, false);
#else
    return tarvelin::consola::ejecutar(argumentos, app);
#endif
}
