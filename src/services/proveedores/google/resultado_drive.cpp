/*
 * Raises the exception type matching each failure class; the network class falls out of the
 * switch, so the last throw guarantees that the function never returns.
 */
#include "services/proveedores/google/resultado_drive.h"

namespace tarvelin::google {

void lanzar(const FalloDrive& fallo) {
    switch (fallo.clase) {
    case FalloDrive::Clase::http:
        throw ErrorHttpDrive(fallo.estado, fallo.razon, fallo.mensaje, fallo.reintentar_tras);
    case FalloDrive::Clase::archivo_local:
        throw ErrorArchivoLocal(fallo.mensaje);
    case FalloDrive::Clase::red:
        break;
    }
    throw ErrorRedDrive(fallo.mensaje);
}

} // namespace tarvelin::google
