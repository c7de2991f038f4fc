// Entry point: safe console streams and the crash handler first, then the command line. A later
// launch hands its request to the running instance; otherwise this process becomes that
// instance (headless until the window exists) or runs one command of the command-line face.
#include "consola/ordenes_consola.h"
#include "core/aplicacion/inicio/argumentos.h"
#include "core/aplicacion/inicio/flujos_consola.h"
#include "core/aplicacion/inicio/registro_fallos.h"

#include <QStringList>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    tarvelin::preparar_flujos_consola();
    tarvelin::instalar_manejador_fallos();

    tarvelin::AplicacionConsola app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tarvelin Enterprise"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.1.9"));

    // Qt gives the arguments as the system passed them (UTF-16 on Windows), in Unicode.
    std::vector<std::string> argumentos;
    const QStringList lista = QCoreApplication::arguments();
    for (qsizetype i = 1; i < lista.size(); ++i) {
        argumentos.push_back(lista[i].toStdString());
    }
    return tarvelin::consola::ejecutar(tarvelin::interpretar_argumentos(argumentos), app);
}
