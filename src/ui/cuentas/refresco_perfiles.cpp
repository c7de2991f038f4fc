#include "ui/cuentas/refresco_perfiles.h"

#include "core/aplicacion/nucleo_aplicacion.h"
#include "services/proveedores/gestor_proveedores.h"

#include <QPointer>
#include <QThread>

#include <memory>
#include <vector>

namespace tarvelin::ui {

void refrescar_perfiles_en_segundo_plano(NucleoAplicacion& nucleo, QObject* contexto, bool forzar,
                                         std::function<void()> al_terminar) {
    // The instances are taken here, on the GUI thread; the thread keeps them alive by itself.
    std::vector<std::shared_ptr<ProveedorNube>> proveedores;
    auto& gestor = nucleo.gestor_proveedores();
    for (const Json& resumen : gestor.listar_proveedores_disponibles()) {
        if (json_util::booleano(resumen, "autenticado")) {
            proveedores.push_back(gestor.obtener_proveedor(json_util::texto(resumen, "id")));
        }
    }
    QThread* hilo = QThread::create([proveedores, forzar] {
        for (const auto& p : proveedores) {
            try {
                p->obtener_perfil_usuario(forzar);
            } catch (...) {
                // A failed query leaves that account without address and quota.
            }
        }
    });
    QPointer<QObject> vivo(contexto);
    NucleoAplicacion* n = &nucleo;
    QObject::connect(hilo, &QThread::finished, contexto, [vivo, n, al_terminar] {
        if (!vivo) {
            return;
        }
        n->actualizar_interfaz_estado_cuenta(false);
        if (al_terminar) {
            al_terminar();
        }
    });
    QObject::connect(hilo, &QThread::finished, hilo, &QObject::deleteLater);
    hilo->start();
}

} // namespace tarvelin::ui
