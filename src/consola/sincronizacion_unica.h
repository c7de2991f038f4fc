// `--sync-once`: one full run over every configured folder, then the exit code.
#pragma once

#include <QCoreApplication>

namespace tarvelin {
class NucleoAplicacion;
}

namespace tarvelin::consola {

// Runs the engine once with the core's folders, settings, cache, Google service and provider
// registry, printing its lines, until it ends or the system asks the process to stop (the run is
// then stopped and its cache saved). 0 when the run completed and no item failed, 1 otherwise.
// `permitir_eliminacion_masiva`: mirror mode may delete beyond the guard's limits.
int ejecutar_sincronizacion_unica(NucleoAplicacion& nucleo, QCoreApplication& app,
                                  bool permitir_eliminacion_masiva = false);

} // namespace tarvelin::consola
