/*
 * Answers the core's questions without asking anyone and turns its notices into timed lines on
 * standard output. The pickers fill in a complete choice from their arguments and print it;
 * nothing is created in the cloud here. Notices arrive through the signals connected in escuchar
 * and end in imprimir, the one place that adds the time. Error toasts are also kept in errores_,
 * the only state this class holds.
 */
#include "consola/interfaz_sin_ventana.h"
#include "utils/json_seguro.h"

#include "core/aplicacion/inicio/flujos_consola.h"
#include "services/proveedores/registros_nube.h"

namespace tarvelin::consola {

namespace {

// An id without a registered presentation is shown as it is, so the result is empty only if the id
// or the registered name is.
std::string nombre_visual_de(const std::string& id) {
    auto presentacion = presentacion_de(id);
    return presentacion ? std::string(presentacion->nombre_visual) : id;
}

} // namespace

void imprimir(const std::string& texto) {
    escribir_linea_salida(linea_con_hora(texto));
}

std::optional<EleccionNubeDestino>
InterfazSinVentana::elegir_nube_destino(const std::vector<Json>& proveedores,
                                        const std::string& ruta_local,
                                        const std::string& nombre_sugerido) {
    // With no provider to choose from there is no answer: the caller gets nullopt, and nothing is
    // printed.
    if (proveedores.empty()) {
        return std::nullopt;
    }
    EleccionNubeDestino eleccion;
    const std::string id = json_util::texto(proveedores.front(), "id");
    // An entry without an id leaves the provider that EleccionNubeDestino starts with.
    if (!id.empty()) {
        eleccion.proveedor = id;
    }
    eleccion.nombre_remoto = nombre_sugerido;
    const std::string nombre = nombre_visual_de(eleccion.proveedor);
    eleccion.ruta_drive_visual = nombre + " / " + nombre_sugerido;
    eleccion.abrir_selector_drive = false;
    imprimir("[Sin ventana] Destino elegido para " + ruta_local + ": " + nombre + " / " +
             nombre_sugerido);
    return eleccion;
}

std::optional<SeleccionCarpetaNube>
InterfazSinVentana::elegir_carpeta_nube(const std::string& nombre_sugerido,
                                        const std::string& proveedor_inicial) {
    SeleccionCarpetaNube seleccion;
    const std::string proveedor =
        proveedor_inicial.empty() ? std::string(PROVEEDOR_POR_DEFECTO) : proveedor_inicial;
    // No existing folder is named by id: only the parent, the root, and the name are given.
    seleccion.id_drive = std::nullopt;
    seleccion.id_padre_drive = std::string(ID_RAIZ);
    seleccion.nombre_drive = nombre_sugerido;
    // This path is for display only. For Google Drive and "Fotos" it reads "Mi unidad / Fotos";
    // other clouds put their visual name in front.
    seleccion.ruta_drive_visual = proveedor == ID_GOOGLE_DRIVE
                                      ? "Mi unidad / " + nombre_sugerido
                                      : nombre_visual_de(proveedor) + " / " + nombre_sugerido;
    seleccion.proveedor = proveedor;
    imprimir("[Sin ventana] Carpeta remota elegida: " + *seleccion.ruta_drive_visual);
    return seleccion;
}

void InterfazSinVentana::mostrar_dialogo_cuentas() {
    imprimir("[Sin ventana] No cloud account is connected. Connect one with: "
             "tarvelin-enterprise --connect google|onedrive|dropbox, or --connect webdav --url URL "
             "--user USER");
}

void InterfazSinVentana::escuchar(ObservadorNucleo& observador) {
    // The observer is also the context object, so the connections end with it and the lambdas run
    // in its thread. They capture this, so the interface must outlive the observer.
    QObject::connect(&observador, &ObservadorNucleo::toast, &observador,
                     [this](const std::string& t, bool e) { mostrar_toast(t, e); });
    QObject::connect(&observador, &ObservadorNucleo::globo_bandeja, &observador,
                     [this](const std::string& titulo, const std::string& t, bool a, int ms) {
                         mostrar_globo_bandeja(titulo, t, a, ms);
                     });
    QObject::connect(&observador, &ObservadorNucleo::linea_consola, &observador,
                     [this](const std::string& l) { agregar_linea_consola(l); });
    QObject::connect(&observador, &ObservadorNucleo::aviso_conectado, &observador,
                     [this](const std::string& t) { mostrar_aviso_conectado(t); });
}

void InterfazSinVentana::mostrar_toast(const std::string& texto, bool es_error) {
    if (es_error) {
        // Recorded as well as printed, since the printed line does not show that the toast was an
        // error.
        errores_.push_back(texto);
    }
    imprimir(texto);
}

void InterfazSinVentana::mostrar_globo_bandeja(const std::string& titulo, const std::string& texto,
                                               bool es_advertencia, int duracion_ms) {
    (void)es_advertencia, (void)duracion_ms;
    imprimir(titulo + ": " + texto);
}

void InterfazSinVentana::agregar_linea_consola(const std::string& linea) {
    imprimir(linea);
}

void InterfazSinVentana::mostrar_aviso_conectado(const std::string& texto) {
    imprimir(texto);
}

} // namespace tarvelin::consola
