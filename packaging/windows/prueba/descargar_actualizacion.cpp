// Test driver for the updater's download under Wine: the program's own download thread fetches
// URL, trusting the test CA file given, and prints the downloaded file's path (exit 0) or
// "error: " and the thread's text (exit 1).
//   descargar_actualizacion URL CA.pem
#include "core/actualizador/hilo_descarga_actualizacion.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fputs("uso: descargar_actualizacion URL CA.pem\n", stderr);
        return 2;
    }
    tarvelin::actualizador::HiloDescargaActualizacion hilo(args[1].toStdString(),
                                                           "Tarvelin_Enterprise_Setup_v0.0.0.exe");
    hilo.establecer_archivo_ca(std::filesystem::path(args[2].toStdU16String()));
    int salida = 1;
    QObject::connect(&hilo, &tarvelin::actualizador::HiloDescargaActualizacion::descarga_completada,
                     &app, [&](const QString& ruta) {
                         std::printf("%s\n", ruta.toUtf8().constData());
                         salida = 0;
                     });
    QObject::connect(
        &hilo, &tarvelin::actualizador::HiloDescargaActualizacion::error_descarga, &app,
        [&](const QString& error) { std::printf("error: %s\n", error.toUtf8().constData()); });
    QObject::connect(&hilo, &QThread::finished, &app, &QCoreApplication::quit);
    hilo.start();
    app.exec();
    hilo.wait();
    std::fflush(stdout);
    return salida;
}
