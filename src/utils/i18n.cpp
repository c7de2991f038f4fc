#include "utils/i18n.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <atomic>
#include <span>
#include <unordered_map>

namespace tarvelin {

namespace {

struct EntradaCatalogo {
    std::string_view clave;
    std::string_view texto;
};

// The two catalogues hold the same keys in the same order (checked by the tests). Some keys are
// kept although no screen shows them, so that settings and screens written against them keep
// working.
constexpr EntradaCatalogo CATALOGO_ES[] = {
    {"app_nombre", "Tarvelin Enterprise"},
    {"btn_aceptar", "Aceptar"},
    {"btn_cancelar", "Cancelar"},
    {"btn_cerrar", "Cerrar"},
    {"btn_guardar", "Guardar"},
    {"btn_conectar", "Conectar"},
    {"btn_cerrar_sesion", "Cerrar Sesión"},
    {"btn_iniciar_sesion", "Iniciar Sesión Google"},
    {"sin_cuenta", "Sin cuenta vinculada"},
    {"cuenta_no_vinculada", "Cuenta Google: No vinculada"},
    {"almacenamiento_desconocido", "Almacenamiento: Desconocido"},
    {"almacenamiento_usado", "Almacenamiento: {usado} de {limite} usados ({porcentaje}%)"},
    {"almacenamiento_iniciar", "Inicia sesión para consultar la cuota de almacenamiento."},
    {"tab_inicio", "Panel Principal"},
    {"tab_explorador", "Explorador Cloud"},
    {"tab_programacion", "Automatización"},
    {"tab_automatizacion", "Automatización"},
    {"tab_progreso", "Actividad"},
    {"tab_actividad", "Actividad"},
    {"tab_consola", "Consola"},
    {"tab_ajustes", "Ajustes"},
    {"inicio_titulo", "Elementos Sincronizados"},
    {"inicio_ver_drive", "Ver en Google Drive"},
    {"inicio_add_carpeta", "Añadir Carpeta"},
    {"inicio_sincronizar", "Sincronizar Ahora"},
    {"inicio_pausar", "Pausar"},
    {"inicio_detener", "Detener"},
    {"inicio_conectar_banner", "Conectar Cuenta Nube"},
    {"inicio_banner_desc", "Para sincronizar tus carpetas y archivos con la nube, necesitas "
                           "conectar al menos una cuenta."},
    {"inicio_carpeta_vacia", "Aún no has agregado carpetas monitoreadas."},
    {"explorador_titulo", "Explorador Cloud"},
    {"explorador_buscar", "Buscar archivos o carpetas..."},
    {"explorador_nueva_carpeta", "Nueva Carpeta"},
    {"explorador_abrir_web", "Abrir en Navegador"},
    {"explorador_recargar", "Recargar"},
    {"explorador_subir_nivel", "Subir Nivel"},
    {"explorador_bloqueado",
     "Acceso bloqueado: Conecta una cuenta en la nube para explorar tus archivos."},
    {"explorador_cargando", "Cargando..."},
    {"explorador_col_nombre", "Nombre"},
    {"explorador_col_tipo", "Tipo"},
    {"explorador_col_tamano", "Tamaño"},
    {"explorador_col_modificado", "Última Modificación"},
    {"prog_titulo", "Automatización y Respaldo"},
    {"prog_check_auto", "Activar revisiones periódicas completas"},
    {"prog_frecuencia", "Frecuencia del escaneo:"},
    {"prog_proxima", "Próximo escaneo programado en: {tiempo}"},
    {"progreso_titulo", "Estado y Rendimiento"},
    {"progreso_velocidad", "Velocidad Instantánea"},
    {"progreso_eta", "Tiempo Restante Estimado"},
    {"progreso_elementos", "Archivos Procesados"},
    {"progreso_estado_espera", "Escudo en tiempo real activado. Esperando eventos..."},
    {"progreso_bloqueado", "Acceso bloqueado: Conecta tu cuenta de Google Drive para sincronizar."},
    {"consola_titulo", "Consola de Operaciones"},
    {"consola_copiar", "Copiar Registro"},
    {"consola_limpiar", "Limpiar Consola"},
    {"ajustes_titulo", "Ajustes y Cuenta"},
    {"ajustes_cuenta_card", "Cuenta y Almacenamiento"},
    {"ajustes_actualizar_cuota", "Actualizar Cuota"},
    {"ajustes_exclusiones_card", "Exclusiones de Archivos y Carpetas"},
    {"ajustes_pick_carpeta", "Carpeta"},
    {"ajustes_pick_archivo", "Archivo"},
    {"ajustes_rendimiento_card", "Rendimiento y Sincronización"},
    {"ajustes_hilos", "Hilos paralelos de transferencia:"},
    {"ajustes_espejo", "Modo espejo (eliminar en la nube lo que se borre localmente)"},
    {"ajustes_inicio", "Iniciar Tarvelin automáticamente con Windows (en la bandeja del sistema)"},
    {"ajustes_notificaciones", "Mostrar notificaciones emergentes"},
    {"ajustes_idioma_card", "Idioma de la Interfaz (Language)"},
    {"ajustes_idioma_label", "Idioma:"},
    {"ajustes_tema_card", "Apariencia y Tema Visual"},
    {"ajustes_tema_label", "Tema:"},
    {"tema_sistema", "Automático (Adaptar al Sistema)"},
    {"tema_claro", "Modo Claro (Slate Light)"},
    {"tema_oscuro", "Modo Oscuro (Zinc Neutral)"},
    {"ajustes_ancho_banda_label", "Límite de velocidad de subida:"},
    {"ajustes_sin_limite", "Sin límite (Máxima velocidad)"},
    {"ajustes_mantenimiento_card", "Mantenimiento y Diagnóstico"},
    {"ajustes_btn_purgar_cache", "Purgar Caché Local"},
    {"ajustes_btn_abrir_logs", "Abrir Registro de Diagnóstico"},
    {"ajustes_acerca_card", "Acerca de Tarvelin Enterprise"},
    {"ajustes_version_texto", "Tarvelin Enterprise v{version} · Canal Estable"},
    {"toast_idioma_cambiado", "Idioma de la interfaz actualizado."},
    {"toast_cache_limpia", "Caché de sincronización local purgada con éxito."},
    {"tab_inicio_titulo", "Elementos Sincronizados"},
    {"tab_inicio_desc",
     "Supervisa tus carpetas locales monitoreadas y archivos individuales sincronizados con la "
     "nube. Arrastra carpetas o archivos aquí directamente."},
    {"btn_ver_en_drive", "Ver en Google Drive"},
    {"btn_add_carpeta", "Añadir Carpeta"},
    {"btn_add_archivo", "Añadir Archivo"},
    {"btn_resincronizar", "Re-sincronizar"},
    {"seccion_carpetas", "Carpetas Monitoreadas"},
    {"seccion_archivos", "Archivos Individuales"},
    {"btn_sincronizar_ahora", "Sincronizar Ahora (Forzar)"},
    {"btn_pausar", "Pausar"},
    {"btn_detener", "Detener"},
    {"banner_conexion_desc", "Para sincronizar tus carpetas y archivos con la nube, necesitas "
                             "conectar al menos una cuenta."},
    {"banner_conexion_btn", "Conectar Cuenta Nube"},
    {"msg_no_carpetas", "Aún no has agregado carpetas monitoreadas.\nHaz clic en 'Añadir Carpeta' "
                        "o arrastra una carpeta aquí directamente."},
    {"msg_no_archivos", "No hay archivos individuales sincronizados.\nHaz clic en 'Añadir Archivo' "
                        "o arrastra un archivo aquí directamente."},
    {"card_local", "Carpeta Local"},
    {"card_destino_drive", "Destino en la Nube"},
    {"btn_elegir_drive", "Elegir Carpeta en la Nube..."},
    {"btn_quitar", "Quitar"},
    {"dialogo_seleccionar_carpeta_local", "Seleccionar Carpeta para Sincronizar"},
    {"error_sin_cuenta", "Conecta una cuenta en la nube para continuar."},
    {"tab_automatizacion_titulo", "Automatización y Respaldo"},
    {"tab_automatizacion_desc",
     "El monitoreo en tiempo real sincroniza cambios al instante. La automatización periódica "
     "fuerza una reconciliación completa para mayor seguridad."},
    {"check_activar_auto", "Activar revisiones periódicas completas"},
    {"lbl_frecuencia_escaneo", "Frecuencia del escaneo:"},
    {"lbl_estado_programacion", "Estado"},
    {"lbl_prog_pausa", "Programación en pausa"},
    {"lbl_prog_bloqueado", "Bloqueado (Requiere cuenta de Google conectada)"},
    {"badge_vigilancia_activa", "Vigilancia Activa"},
    {"badge_en_pausa", "En Pausa (Sin cuenta)"},
    {"card_watchdog_titulo", "Escudo de Monitoreo en Tiempo Real"},
    {"card_estrategia_titulo", "Estrategia Híbrida de Sincronización"},
    {"card_estrategia_desc", "El escudo en tiempo real sube cada cambio en cuanto se guarda. Las "
                             "revisiones periódicas completas comparan todas tus carpetas con la "
                             "nube y recuperan cualquier cambio que se haya perdido."},
    {"msg_idioma_cambiado", "Idioma de la interfaz actualizado."},
    {"toast_cache_purgada", "Caché de sincronización local purgada con éxito."},
    {"titulo_sobrescribir_archivo", "Sobrescribir archivo en la nube"},
    {"msg_sobrescribir_archivo",
     "Ya subiste otro archivo como '{nombre}' a {nube} (desde {local}).\n\nSi continúas, su "
     "contenido en la nube se reemplazará por el de este archivo. ¿Deseas continuar?"},
    {"toast_subida_en_curso", "'{nombre}' ya se está subiendo. Espera a que termine."},
    {"ajustes_inicio_sesion",
     "Iniciar Tarvelin automáticamente al iniciar sesión (en la bandeja del sistema)"},
    {"consola_lineas_descartadas",
     "Se muestran las últimas {maximo} líneas; las {descartadas} anteriores se descartaron."},
};

constexpr EntradaCatalogo CATALOGO_EN[] = {
    {"app_nombre", "Tarvelin Enterprise"},
    {"btn_aceptar", "OK"},
    {"btn_cancelar", "Cancel"},
    {"btn_cerrar", "Close"},
    {"btn_guardar", "Save"},
    {"btn_conectar", "Connect"},
    {"btn_cerrar_sesion", "Sign Out"},
    {"btn_iniciar_sesion", "Sign In Google"},
    {"sin_cuenta", "No linked account"},
    {"cuenta_no_vinculada", "Google Account: Not linked"},
    {"almacenamiento_desconocido", "Storage: Unknown"},
    {"almacenamiento_usado", "Storage: {usado} of {limite} used ({porcentaje}%)"},
    {"almacenamiento_iniciar", "Sign in to check storage quota."},
    {"tab_inicio", "Main Dashboard"},
    {"tab_explorador", "Cloud Explorer"},
    {"tab_programacion", "Automation"},
    {"tab_automatizacion", "Automation"},
    {"tab_progreso", "Activity"},
    {"tab_actividad", "Activity"},
    {"tab_consola", "Console"},
    {"tab_ajustes", "Settings"},
    {"inicio_titulo", "Synchronized Items"},
    {"inicio_ver_drive", "View in Google Drive"},
    {"inicio_add_carpeta", "Add Folder"},
    {"inicio_sincronizar", "Sync Now"},
    {"inicio_pausar", "Pause"},
    {"inicio_detener", "Stop"},
    {"inicio_conectar_banner", "Connect Cloud Account"},
    {"inicio_banner_desc",
     "To sync your folders and files with the cloud, you need to connect at least one account."},
    {"inicio_carpeta_vacia", "No monitored folders added yet."},
    {"explorador_titulo", "Cloud Explorer"},
    {"explorador_buscar", "Search files or folders..."},
    {"explorador_nueva_carpeta", "New Folder"},
    {"explorador_abrir_web", "Open in Browser"},
    {"explorador_recargar", "Reload"},
    {"explorador_subir_nivel", "Up One Level"},
    {"explorador_bloqueado", "Access locked: Connect a cloud account to browse your files."},
    {"explorador_cargando", "Loading..."},
    {"explorador_col_nombre", "Name"},
    {"explorador_col_tipo", "Type"},
    {"explorador_col_tamano", "Size"},
    {"explorador_col_modificado", "Last Modified"},
    {"prog_titulo", "Automation and Backup"},
    {"prog_check_auto", "Enable full periodic checks"},
    {"prog_frecuencia", "Scan frequency:"},
    {"prog_proxima", "Next scheduled scan in: {tiempo}"},
    {"progreso_titulo", "Status and Performance"},
    {"progreso_velocidad", "Instant Speed"},
    {"progreso_eta", "Estimated Time Remaining"},
    {"progreso_elementos", "Processed Files"},
    {"progreso_estado_espera", "Real-time shield enabled. Waiting for events..."},
    {"progreso_bloqueado", "Access locked: Connect your Google Drive account to sync."},
    {"consola_titulo", "Operations Console"},
    {"consola_copiar", "Copy Log"},
    {"consola_limpiar", "Clear Console"},
    {"ajustes_titulo", "Settings and Account"},
    {"ajustes_cuenta_card", "Account and Storage"},
    {"ajustes_actualizar_cuota", "Refresh Quota"},
    {"ajustes_exclusiones_card", "File and Folder Exclusions"},
    {"ajustes_pick_carpeta", "Folder"},
    {"ajustes_pick_archivo", "File"},
    {"ajustes_rendimiento_card", "Performance and Sync"},
    {"ajustes_hilos", "Parallel transfer threads:"},
    {"ajustes_espejo", "Mirror mode (delete in the cloud what is deleted locally)"},
    {"ajustes_inicio", "Launch Tarvelin automatically on Windows startup (in system tray)"},
    {"ajustes_notificaciones", "Show pop-up notifications"},
    {"ajustes_idioma_card", "Interface Language"},
    {"ajustes_idioma_label", "Language:"},
    {"ajustes_tema_card", "Appearance and Visual Theme"},
    {"ajustes_tema_label", "Theme:"},
    {"tema_sistema", "Automatic (Match System)"},
    {"tema_claro", "Light Mode (Slate Light)"},
    {"tema_oscuro", "Dark Mode (Zinc Neutral)"},
    {"ajustes_ancho_banda_label", "Upload speed limit:"},
    {"ajustes_sin_limite", "No limit (Maximum speed)"},
    {"ajustes_mantenimiento_card", "Maintenance and Diagnostics"},
    {"ajustes_btn_purgar_cache", "Purge Local Cache"},
    {"ajustes_btn_abrir_logs", "Open Diagnostic Log"},
    {"ajustes_acerca_card", "About Tarvelin Enterprise"},
    {"ajustes_version_texto", "Tarvelin Enterprise v{version} · Stable Channel"},
    {"toast_idioma_cambiado", "Interface language updated."},
    {"toast_cache_limpia", "Local synchronization cache purged successfully."},
    {"tab_inicio_titulo", "Synchronized Items"},
    {"tab_inicio_desc", "Monitor your watched local folders and individual files synchronized with "
                        "the cloud. Drag folders or files here directly."},
    {"btn_ver_en_drive", "View in Cloud"},
    {"btn_add_carpeta", "Add Folder"},
    {"btn_add_archivo", "Add File"},
    {"btn_resincronizar", "Re-sync"},
    {"seccion_carpetas", "Monitored Folders"},
    {"seccion_archivos", "Individual Files"},
    {"btn_sincronizar_ahora", "Sync Now (Force)"},
    {"btn_pausar", "Pause"},
    {"btn_detener", "Stop"},
    {"banner_conexion_desc",
     "To sync your folders and files with the cloud, you need to connect at least one account."},
    {"banner_conexion_btn", "Connect Cloud Account"},
    {"msg_no_carpetas", "No monitored folders added yet.\nClick 'Add Folder' or drag and drop a "
                        "folder here directly."},
    {"msg_no_archivos", "No individual files synchronized yet.\nClick 'Add File' or drag and drop "
                        "a file here directly."},
    {"card_local", "Local Folder"},
    {"card_destino_drive", "Cloud Destination"},
    {"btn_elegir_drive", "Choose Cloud Folder..."},
    {"btn_quitar", "Remove"},
    {"dialogo_seleccionar_carpeta_local", "Select Folder to Sync"},
    {"error_sin_cuenta", "Connect a cloud account to proceed."},
    {"tab_automatizacion_titulo", "Automation and Backup"},
    {"tab_automatizacion_desc", "Real-time monitoring syncs changes instantly. Periodic automation "
                                "forces a full reconciliation for extra safety."},
    {"check_activar_auto", "Enable full periodic checks"},
    {"lbl_frecuencia_escaneo", "Scan frequency:"},
    {"lbl_estado_programacion", "Status"},
    {"lbl_prog_pausa", "Schedule paused"},
    {"lbl_prog_bloqueado", "Locked (Requires a connected Google account)"},
    {"badge_vigilancia_activa", "Active Monitoring"},
    {"badge_en_pausa", "Paused (No account)"},
    {"card_watchdog_titulo", "Real-Time Monitoring Shield"},
    {"card_estrategia_titulo", "Hybrid Sync Strategy"},
    {"card_estrategia_desc",
     "The real-time shield uploads each change as soon as it is saved. Full periodic checks "
     "compare all your folders with the cloud and catch any change that was missed."},
    {"msg_idioma_cambiado", "Interface language updated."},
    {"toast_cache_purgada", "Local synchronization cache purged successfully."},
    {"titulo_sobrescribir_archivo", "Overwrite file in the cloud"},
    {"msg_sobrescribir_archivo",
     "You already uploaded another file as '{nombre}' to {nube} (from {local}).\n\nIf you "
     "continue, its content in the cloud will be replaced by this file. Do you want to continue?"},
    {"toast_subida_en_curso", "'{nombre}' is already uploading. Wait until it finishes."},
    {"ajustes_inicio_sesion", "Launch Tarvelin automatically at login (in system tray)"},
    {"consola_lineas_descartadas",
     "Showing the last {maximo} lines; the {descartadas} older ones were dropped."},
};

struct Catalogo {
    std::string_view idioma;
    std::span<const EntradaCatalogo> entradas;
};

// Spanish first: it is the default and the fallback.
constexpr std::array<Catalogo, 2> DICCIONARIOS{{{"es", CATALOGO_ES}, {"en", CATALOGO_EN}}};
constexpr std::size_t INDICE_ESPANOL = 0;

std::optional<std::size_t> indice_idioma(std::string_view idioma) {
    for (std::size_t i = 0; i < DICCIONARIOS.size(); ++i) {
        if (DICCIONARIOS[i].idioma == idioma) {
            return i;
        }
    }
    return std::nullopt;
}

using IndiceTextos = std::unordered_map<std::string_view, std::string_view>;

const IndiceTextos& textos_de(std::size_t indice) {
    static const std::array<IndiceTextos, DICCIONARIOS.size()> indices = [] {
        std::array<IndiceTextos, DICCIONARIOS.size()> resultado;
        for (std::size_t i = 0; i < DICCIONARIOS.size(); ++i) {
            for (const auto& entrada : DICCIONARIOS[i].entradas) {
                resultado[i].emplace(entrada.clave, entrada.texto);
            }
        }
        return resultado;
    }();
    return indices[indice];
}

const std::string& codigo_de(std::size_t indice) {
    static const std::array<std::string, DICCIONARIOS.size()> codigos = [] {
        std::array<std::string, DICCIONARIOS.size()> resultado;
        for (std::size_t i = 0; i < DICCIONARIOS.size(); ++i) {
            resultado[i] = std::string(DICCIONARIOS[i].idioma);
        }
        return resultado;
    }();
    return codigos[indice];
}

QString desde_utf8(std::string_view texto) {
    return QString::fromUtf8(texto.data(), static_cast<qsizetype>(texto.size()));
}

// The active language as an index into DICCIONARIOS; an atomic so that a stray read from a
// worker thread is not a data race.
std::atomic<std::size_t> g_idioma_activo{INDICE_ESPANOL};

std::optional<QString> texto_parametro(const QVariant& valor) {
    switch (valor.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return QString::number(valor.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        return QString::number(valor.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        // Plain decimal, never an exponent: 42.5 -> "42.5", 42.0 -> "42".
        return QString::number(valor.toDouble(), 'f', QLocale::FloatingPointShortest);
    default:
        if (valor.isValid() && valor.canConvert<QString>()) {
            return valor.toString();
        }
        return std::nullopt;
    }
}

bool es_nombre_simple(QStringView nombre) {
    if (nombre.isEmpty()) {
        return false;
    }
    for (const QChar c : nombre) {
        const bool valido = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                            (c >= u'0' && c <= u'9') || c == u'_';
        if (!valido) {
            return false;
        }
    }
    return true;
}

// Replaces every "{nombre}"; no result when a placeholder has no parameter, is not a simple name,
// or a brace stands alone, so that the caller shows the stored text instead of a half-filled one.
std::optional<QString> reemplazar(const QString& texto, const ParametrosTexto& parametros) {
    QString resultado;
    resultado.reserve(texto.size());
    qsizetype i = 0;
    while (i < texto.size()) {
        const QChar c = texto[i];
        if (c == u'}') {
            return std::nullopt;
        }
        if (c != u'{') {
            resultado.append(c);
            ++i;
            continue;
        }
        const qsizetype cierre = texto.indexOf(u'}', i + 1);
        if (cierre < 0) {
            return std::nullopt;
        }
        const QStringView nombre = QStringView(texto).mid(i + 1, cierre - i - 1);
        if (!es_nombre_simple(nombre)) {
            return std::nullopt;
        }
        const QByteArray nombre_utf8 = nombre.toUtf8();
        const std::string_view nombre_sv(nombre_utf8.constData(),
                                         static_cast<std::size_t>(nombre_utf8.size()));
        const auto encontrado =
            std::find_if(parametros.begin(), parametros.end(),
                         [&](const auto& parametro) { return parametro.first == nombre_sv; });
        if (encontrado == parametros.end()) {
            return std::nullopt;
        }
        const auto valor = texto_parametro(encontrado->second);
        if (!valor) {
            return std::nullopt;
        }
        resultado.append(*valor);
        i = cierre + 1;
    }
    return resultado;
}

} // namespace

GestorI18n& GestorI18n::obtener_instancia(const std::string& idioma_inicial) {
    static GestorI18n instancia(idioma_inicial);
    return instancia;
}

GestorI18n::GestorI18n(const std::string& idioma_inicial) {
    g_idioma_activo.store(indice_idioma(idioma_inicial).value_or(INDICE_ESPANOL));
}

bool GestorI18n::establecer_idioma(const std::string& idioma) {
    const auto indice = indice_idioma(idioma);
    if (!indice) {
        return false;
    }
    g_idioma_activo.store(*indice);
    return true;
}

const std::string& GestorI18n::idioma_actual() const {
    return codigo_de(g_idioma_activo.load());
}

QString GestorI18n::t(std::string_view clave, const ParametrosTexto& parametros) const {
    const auto& activos = textos_de(g_idioma_activo.load());
    auto encontrado = activos.find(clave);
    if (encontrado == activos.end()) {
        const auto& espanol = textos_de(INDICE_ESPANOL);
        encontrado = espanol.find(clave);
        if (encontrado == espanol.end()) {
            return desde_utf8(clave);
        }
    }
    const QString texto = desde_utf8(encontrado->second);
    if (parametros.empty()) {
        return texto;
    }
    return reemplazar(texto, parametros).value_or(texto);
}

QString _t(std::string_view clave, const ParametrosTexto& parametros) {
    return GestorI18n::obtener_instancia().t(clave, parametros);
}

bool establecer_idioma_global(const std::string& idioma) {
    return GestorI18n::obtener_instancia().establecer_idioma(idioma);
}

std::string obtener_idioma_global() {
    return GestorI18n::obtener_instancia().idioma_actual();
}

const std::vector<std::string_view>& claves_catalogo(const std::string& idioma) {
    static const std::array<std::vector<std::string_view>, DICCIONARIOS.size()> claves = [] {
        std::array<std::vector<std::string_view>, DICCIONARIOS.size()> resultado;
        for (std::size_t i = 0; i < DICCIONARIOS.size(); ++i) {
            for (const auto& entrada : DICCIONARIOS[i].entradas) {
                resultado[i].push_back(entrada.clave);
            }
        }
        return resultado;
    }();
    static const std::vector<std::string_view> vacio;
    const auto indice = indice_idioma(idioma);
    return indice ? claves[*indice] : vacio;
}

std::optional<QString> texto_catalogo(const std::string& idioma, std::string_view clave) {
    const auto indice = indice_idioma(idioma);
    if (!indice) {
        return std::nullopt;
    }
    const auto& textos = textos_de(*indice);
    const auto encontrado = textos.find(clave);
    if (encontrado == textos.end()) {
        return std::nullopt;
    }
    return desde_utf8(encontrado->second);
}

} // namespace tarvelin
