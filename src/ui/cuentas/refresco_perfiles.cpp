/*
 * Forwards a profile refresh to the core and wraps the caller's callback so that it is dropped
 * once its context object is gone.
 */
#include "ui/cuentas/refresco_perfiles.h"

#include "core/aplicacion/nucleo_aplicacion.h"

#include <QPointer>

namespace tarvelin::ui {

void refrescar_perfiles_en_segundo_plano(NucleoAplicacion& nucleo, QObject* contexto, bool forzar,
                                         std::function<void()> al_terminar) {
    QPointer<QObject> vivo(contexto);
    nucleo.refrescar_perfiles_en_segundo_plano(forzar,
                                               [vivo, al_terminar = std::move(al_terminar)] {
                                                   // An empty `al_terminar`, the header's default, is
                                                   // skipped here too; calling it would throw
                                                   // std::bad_function_call.
                                                   if (vivo && al_terminar) {
                                                       al_terminar();
                                                   }
                                               });
}

} // namespace tarvelin::ui
