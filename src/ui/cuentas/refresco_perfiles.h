// Account profiles (address, quota) asked for on a background thread: the GUI never waits for a
// cloud. The answers fill each provider's own profile cache; the core's account state is then
// rebuilt from those caches on the GUI thread and pushed to every view.
#pragma once

#include <QObject>

#include <functional>

namespace tarvelin {
class NucleoAplicacion;
}

namespace tarvelin::ui {

// The core's background profile refresh (`forzar`: past each provider's cache), with
// `al_terminar` run on the GUI thread only while `contexto` lives. The thread is not owned by
// `contexto`: it ends by itself, whatever happens to the caller meanwhile.
void refrescar_perfiles_en_segundo_plano(NucleoAplicacion& nucleo, QObject* contexto, bool forzar,
                                         std::function<void()> al_terminar = {});

} // namespace tarvelin::ui
