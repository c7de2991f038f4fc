/*
 * Holds the program's visible texts in Spanish and English and answers lookups by key. The tables
 * are compile-time arrays of views; the first lookup indexes both into hash maps that are then
 * only read. GestorI18n::t takes the active language from one atomic, finds the text, falls back
 * to Spanish and then to the key itself, and has reemplazar fill the placeholders, all of them or
 * none. _t and the two global language functions go through the single GestorI18n, while
 * claves_catalogo and texto_catalogo read a named language, whichever is active.
 */
#include "utils/i18n.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <atomic>
#include <span>
#include <unordered_map>

namespace tarvelin {

namespace {

// One row of a catalogue. Both views point at string literals, which live as long as the program,
// so the rows, the hash maps built from them and the key lists can be passed around without owning
// or copying text. A row built from a temporary std::string would leave those views dangling.
struct EntradaCatalogo {
    // Compared byte for byte, so case matters. A key repeated inside one catalogue would keep just
    // its first text in lookups, since textos_de inserts with emplace. The key is also what the
    // user sees when no catalogue has it, because t then returns it as the text.
    std::string_view clave;
    // UTF-8, turned into a QString on each lookup. Braces are reserved for placeholders such as
    // {nube}, and there is no way to escape a literal one in a text that takes parameters. A
    // percent sign has no special meaning: "({porcentaje}%)" with 42 reads "(42%)". Line breaks
    // and tags such as <br> pass through unchanged.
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
    // Buttons of the message and question boxes.
    {"caja_boton_si", "Sí"},
    {"caja_boton_no", "No"},
    {"caja_boton_entendido", "Entendido"},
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
    {"prog_bloque_tecnologia", "TECNOLOGÍA CORE"},
    {"prog_bloque_winapi", "WinAPI Nativa"},
    {"prog_bloque_kernel_linux", "Kernel Linux"},
    {"prog_bloque_debounce", "VENTANA DE DEBOUNCE"},
    {"prog_bloque_rafagas", "Agrupa ráfagas de escritura"},
    {"prog_bloque_integridad", "FILTRO DE INTEGRIDAD"},
    {"prog_bloque_hash", "Hash MD5"},
    {"prog_bloque_duplicados", "Descarta cambios duplicados"},
    {"opcion_cinco_minutos", "5 minutos"},
    {"opcion_quince_minutos", "15 minutos"},
    {"opcion_treinta_minutos", "30 minutos"},
    {"opcion_una_hora", "1 hora"},
    {"opcion_dos_horas", "2 horas"},
    {"opcion_seis_horas", "6 horas"},
    {"opcion_doce_horas", "12 horas"},
    {"opcion_veinticuatro_horas", "24 horas"},
    {"opcion_hilos_conservador", "x1 (Conservador)"},
    {"opcion_hilos_equilibrado", "x5 (Equilibrado)"},
    {"opcion_hilos_turbo", "x10 (Turbo Enterprise)"},
    {"opcion_sin_limite", "Sin límite (Máxima velocidad)"},
    {"ajustes_gestionar_multinube", "Gestionar Cuentas Multi-Nube"},
    {"ajustes_excluir_patron", "Excluir {patron}"},
    {"ajustes_arquitectura",
     "Arquitectura Zero-Storage · Privacidad total y sincronización directa"},
    {"ajustes_comprobar_actualizaciones", "Comprobar Actualizaciones"},
    {"ajustes_comprobando", "Comprobando..."},
    {"ajustes_exclusiones_titulo", "Exclusiones"},
    {"ajustes_nombre_no_admitido", "Nombre no admitido"},
    {"ajustes_nombre_con_coma",
     "El nombre «{nombre}» contiene una coma y no puede añadirse como patrón de exclusión, porque "
     "la lista separa los patrones por comas."},
    {"ajustes_elegir_carpeta_excluida", "Seleccionar Carpeta para Excluir"},
    {"ajustes_elegir_archivo_excluido", "Seleccionar Archivo para Excluir"},
    {"ajustes_desconectar_cuenta", "Desconectar {nombre}"},
    {"ajustes_desconectar_cuentas", "Desconectar Cuentas ({cantidad}) ▾"},
    {"ajustes_almacenamiento_solo_usado", "Almacenamiento usado: {usado}"},
    {"ajustes_resumen_multinube", "{vinculadas} de 4 nubes vinculadas"},
    {"ajustes_usuario_google", "Usuario Google"},
    {"ajustes_titulo_desconectar", "Desconectar Cuenta"},
    {"ajustes_pregunta_desconectar_una",
     "¿Deseas desconectar tu cuenta de {nombre}?\nSe detendrá la sincronización de las carpetas "
     "asignadas a esta nube."},
    {"ajustes_pregunta_desconectar", "¿Deseas desconectar tu cuenta de {nombre}?"},
    {"ajustes_desconectar_todas", "Desconectar Todas las Cuentas"},
    {"ajustes_pregunta_desconectar_todas",
     "¿Deseas desconectar todas las cuentas en la nube activas?"},
    {"toast_no_se_pudo_desconectar", "No se pudo desconectar la cuenta de {nombre}."},
    {"toast_cuenta_desconectada", "Cuenta desconectada correctamente."},
    {"toast_no_se_pudieron_desconectar", "No se pudieron desconectar todas las cuentas."},
    {"toast_todas_desconectadas", "Todas las cuentas han sido desconectadas."},
    {"inicio_cuentas_nube", "Cuentas Nube"},
    {"inicio_elegir_carpeta_en", "Elegir carpeta en {nube}"},
    {"inicio_archivo_individual", "Archivo individual"},
    {"inicio_sincronizado", "Sincronizado: {fecha}"},
    {"inicio_ver_en_la_nube", "Ver en la Nube"},
    {"inicio_ver_en", "Ver en {nube}"},
    {"inicio_abrir_todas", "Abrir Todas en el Navegador"},
    {"inicio_elegir_archivo", "Seleccionar archivo para sincronizar con la nube"},
    {"inicio_todos_los_archivos", "Todos los archivos (*.*)"},
    {"inicio_reanudar", "Reanudar"},
    {"tipo_documento_pdf", "Documento PDF"},
    {"tipo_hoja_calculo", "Hoja de Cálculo"},
    {"tipo_presentacion", "Presentación"},
    {"tipo_documento_texto", "Documento de Texto"},
    {"tipo_imagen", "Imagen"},
    {"tipo_archivo_comprimido", "Archivo Comprimido"},
    {"tipo_codigo_fuente", "Código Fuente"},
    {"tipo_archivo", "Archivo"},
    {"tipo_carpeta", "Carpeta ({nube})"},
    {"explorador_cuenta", "Cuenta"},
    {"explorador_descripcion",
     "Navega y administra archivos y carpetas remotos en tus cuentas conectadas."},
    {"explorador_buscar_accesible", "Buscar archivos o carpetas"},
    {"explorador_tabla_accesible", "Archivos y carpetas"},
    {"explorador_elementos_cero", "0 elementos"},
    {"explorador_ayuda", "Doble clic para abrir una carpeta o ver un archivo en la web"},
    {"explorador_sin_conectar", "Sin conectar"},
    {"explorador_buscar_en", "Buscar archivos o carpetas en {nube}..."},
    {"explorador_sesion_no_iniciada",
     "Sesión no iniciada en {nube}. Conecta tu cuenta en Inicio o Ajustes."},
    {"explorador_cargando_desde", "Cargando archivos desde {nube}..."},
    {"explorador_conteo", "{carpetas} carpeta(s), {archivos} archivo(s)"},
    {"explorador_error_consulta", "Error al consultar la nube: {error}"},
    {"explorador_sin_nombre", "Sin nombre"},
    {"explorador_col_accion", "Acción"},
    {"explorador_abrir", "Abrir"},
    {"explorador_abrir_elemento", "Abrir {nombre}"},
    {"explorador_error_en", "Error en {nube}"},
    {"explorador_operacion_fallida", "No fue posible completar la operación:\n{error}"},
    {"explorador_menu_entrar", "Entrar a esta carpeta"},
    {"explorador_menu_sincronizar_aqui", "Sincronizar carpeta local aquí..."},
    {"explorador_menu_abrir_navegador", "Abrir en navegador"},
    {"explorador_menu_copiar_id", "Copiar ID / Ruta remota"},
    {"toast_copiado", "Copiado al portapapeles: {texto}"},
    {"explorador_elegir_carpeta_local",
     "Seleccionar carpeta de tu equipo para sincronizar en '{nombre}' ({nube})"},
    {"explorador_espejo_titulo", "Modo espejo activo"},
    {"explorador_espejo_texto",
     "El modo espejo está activado: los elementos de '{nombre}' que no existan en tu carpeta local "
     "se enviarán a la papelera.\n¿Deseas continuar?"},
    {"explorador_acceso_bloqueado",
     "Acceso bloqueado: Conecta al menos una cuenta en la nube para explorar tus archivos."},
    {"explorador_listo", "Explorador Cloud listo."},
    {"bandeja_cuentas_activas", "CUENTAS ACTIVAS ({cantidad})"},
    {"bandeja_sin_cuentas", "Sin cuentas vinculadas"},
    {"bandeja_gestionar_cuentas", "Gestionar Cuentas Nube..."},
    {"bandeja_sincronizacion_en_curso", "Sincronización en curso..."},
    {"bandeja_sincronizar_ahora", "Sincronizar Ahora"},
    {"bandeja_abrir", "Abrir Tarvelin"},
    {"bandeja_salir", "Salir de Tarvelin"},
    {"progreso_pie_integridad",
     "Filtro de integridad activo. Se transfieren únicamente cambios reales comprobados por MD5."},
    {"chip_cuenta_conectada", "Cuenta Conectada"},
    {"chip_cuentas_activas", "{cantidad} Cuentas Activas"},
    {"chip_multinube_conectadas", "Cuentas Multinube Conectadas ({cantidad}):"},
    {"chip_conectado", "Conectado"},
    {"chip_clic_gestionar_tus_cuentas", "Haz clic para gestionar tus cuentas."},
    {"chip_nube_conectada", "{nube} Conectado:"},
    {"chip_almacenamiento", "Almacenamiento: {usado} de {limite}"},
    {"chip_clic_gestionar", "Haz clic para gestionar cuentas."},
    {"chip_sin_cuenta_google", "Sin cuenta Google"},
    {"chip_sin_cuenta_google_ayuda", "No hay ninguna cuenta de Google vinculada.\nHaz clic en "
                                     "Conectar para sincronizar con Google Drive"},
    {"chip_conectar_una_cuenta", "Conectar una cuenta"},
    {"chip_estado_cuentas", "Estado de las cuentas"},
    {"cuentas_ventana_titulo", "Gestión de Cuentas de Almacenamiento en la Nube"},
    {"cuentas_titulo", "Cuentas de Almacenamiento en la Nube"},
    {"cuentas_subtitulo",
     "Conecta y administra tus nubes para sincronización simultánea e independiente."},
    {"descripcion_google_drive",
     "Sincronización con Google Workspace y cuentas personales @gmail.com"},
    {"descripcion_onedrive",
     "Integración nativa con Microsoft 365 y OneDrive Personal / Corporativo"},
    {"descripcion_dropbox", "Sincronización ágil y segura con Dropbox Basic, Plus y Business"},
    {"descripcion_webdav",
     "Nube privada soberana, Nextcloud, ownCloud y servidores NAS corporativos"},
    {"cuentas_sesion_rechazada",
     "La nube rechazó la sesión guardada: conecta la cuenta de nuevo para seguir sincronizando."},
    {"cuentas_detalle_uso", "Cuenta: {correo}  •  Uso: {usado} / {limite}"},
    {"cuentas_cuenta_activa", "Cuenta activa: {correo}"},
    {"cuentas_sesion_caducada", "Sesión caducada"},
    {"cuentas_no_vinculado", "No vinculado"},
    {"cuentas_desvincular", "Desvincular"},
    {"cuentas_desvincular_nube", "Desvincular {nube}"},
    {"cuentas_conectar_nube", "Conectar {nube}"},
    {"cuentas_onedrive_conectado", "OneDrive Conectado"},
    {"cuentas_onedrive_conectado_para", "Microsoft OneDrive conectado con éxito para {quien}."},
    {"cuentas_error_conexion", "No se pudo completar la conexión con {nube}:\n{error}"},
    {"cuentas_usuario_dropbox", "Usuario Dropbox"},
    {"cuentas_dropbox_conectado", "Dropbox Conectado"},
    {"cuentas_dropbox_vinculado",
     "¡Tu cuenta de Dropbox se ha vinculado con éxito!\n\nUsuario: {quien}"},
    {"cuentas_pregunta_desvincular",
     "¿Estás seguro de que deseas desconectar tu cuenta de {nube}?\nLas carpetas locales "
     "vinculadas a este servicio dejarán de sincronizarse hasta que vuelvas a iniciar sesión."},
    {"webdav_ventana_titulo", "Configurar Servidor WebDAV / Nextcloud"},
    {"webdav_titulo", "Conectar Servidor WebDAV / Nextcloud"},
    {"webdav_intro", "Ingresa los datos de acceso de tu servidor WebDAV, Nextcloud o NAS privado:"},
    {"webdav_url", "URL del Servidor WebDAV:"},
    {"webdav_url_ejemplo", "https://nube.ejemplo.com/remote.php/webdav/"},
    {"webdav_usuario", "Usuario o Correo:"},
    {"webdav_usuario_ejemplo", "ej. admin o usuario@ejemplo.com"},
    {"webdav_contrasena", "Contraseña o App Password:"},
    {"webdav_contrasena_ayuda", "Introduce tu contraseña o token de aplicación"},
    {"webdav_aviso_http",
     "La dirección usa http:// sin cifrar: la contraseña y los archivos viajarán legibles por la "
     "red. Usa https:// siempre que el servidor lo permita."},
    {"webdav_acepto_http", "Entiendo el riesgo y quiero conectar sin cifrar"},
    {"webdav_conectar_sin_cifrar", "Conectar sin cifrar"},
    {"webdav_probar_conectar", "Probar y Conectar"},
    {"webdav_campos_requeridos", "Campos Requeridos"},
    {"webdav_completa_campos", "Por favor completa la URL, usuario y contraseña del servidor."},
    {"webdav_conexion_sin_cifrar", "Conexión sin cifrar"},
    {"webdav_marca_casilla", "La dirección usa http:// sin cifrar. Marca la casilla de "
                             "confirmación o usa una dirección https://."},
    {"webdav_verificando", "Verificando credenciales con el servidor..."},
    {"webdav_conexion_exitosa", "Conexión Exitosa"},
    {"webdav_conexion_verificada",
     "Se ha verificado la conexión con éxito.\nServidor: {servidor}\nUsuario: {usuario}"},
    {"webdav_error_conexion", "Error de Conexión"},
    {"webdav_no_se_pudo_conectar", "No se pudo conectar al servidor WebDAV:\n{error}"},
    {"selector_servicio_nube", "Servicio de Nube"},
    {"selector_subir_nivel", "Subir un nivel"},
    {"selector_actualizar_listado", "Actualizar listado"},
    {"selector_filtrar_carpetas", "Filtrar carpetas"},
    {"selector_filtrar_por_nombre", "Filtrar carpetas por nombre..."},
    {"selector_crear_subcarpeta_texto",
     "Crear subcarpeta con nombre personalizado dentro de la carpeta elegida:"},
    {"selector_crear_subcarpeta", "Crear subcarpeta"},
    {"selector_nombre_destino", "Nombre de la carpeta de destino"},
    {"selector_directo_texto",
     "Sincronizar directamente dentro de la carpeta elegida (sin subcarpeta)"},
    {"selector_directo", "Sincronizar directamente"},
    {"selector_destino_seleccionado", "Destino seleccionado: {ruta}"},
    {"selector_seleccionar_esta", "Seleccionar Esta Carpeta"},
    {"selector_ventana_titulo", "Seleccionar Carpeta de Destino en {nube}"},
    {"selector_titulo", "Elegir Carpeta de {nube}"},
    {"selector_cuenta_no_conectada",
     "La cuenta de {nube} no está conectada o requiere autorización."},
    {"selector_puedes_vincular",
     "Puedes vincular tu cuenta desde 'Gestionar Cuentas Nube' o en la pestaña Ajustes."},
    {"selector_error_conectar", "Error al conectar con {nube}: {error}"},
    {"selector_ubicacion_actual", "Ubicación actual: {ruta}"},
    {"selector_destino_en", "Destino en {nube}: {ruta}"},
    {"selector_error_crear", "Error al crear carpeta"},
    {"selector_no_fue_posible_crear", "No fue posible crear la carpeta:\n{error}"},
    {"selector_nombre_requerido", "Nombre requerido"},
    {"selector_ingresa_nombre", "Ingresa un nombre para la subcarpeta de destino."},
    {"selector_nombre_no_valido", "Nombre no válido"},
    {"selector_confirmar_raiz", "Confirmar Sincronización en la Raíz"},
    {"selector_confirmar_raiz_texto",
     "Has elegido sincronizar directamente en la raíz de '{raiz}' sin subcarpeta.\n\nLos archivos "
     "se subirán sueltos en tu {nube} principal.\n¿Deseas continuar?"},
    {"selector_espejo_texto",
     "El modo espejo está activado: los elementos de la carpeta remota elegida que no existan en "
     "tu carpeta local se enviarán a la papelera.\n¿Deseas continuar?"},
    {"destino_subir_archivo", "Subir Archivo a la Nube"},
    {"destino_vincular_carpeta", "Vincular Carpeta a la Nube"},
    {"destino_elegir_nube", "Elegir Nube de Destino"},
    {"destino_confirma_archivo", "Confirma la cuenta de destino ({nube}) para subir este archivo."},
    {"destino_confirma_carpeta",
     "Confirma la cuenta de destino ({nube}) para vincular esta carpeta."},
    {"destino_varias_archivo",
     "Tienes múltiples cuentas conectadas. ¿A cuál deseas respaldar este archivo?"},
    {"destino_varias_carpeta",
     "Tienes múltiples cuentas conectadas. ¿A cuál deseas respaldar esta carpeta?"},
    {"destino_archivo_local", "Archivo Local"},
    {"destino_selecciona_cuenta", "Selecciona la cuenta de almacenamiento:"},
    {"destino_nombre_archivo", "Nombre del archivo en la nube:"},
    {"destino_nombre_carpeta", "Nombre de la carpeta en la nube:"},
    {"destino_elegir_subcarpeta", "Elegir subcarpeta existente dentro de Google Drive"},
    {"destino_subir_a", "Subir a {nube}"},
    {"destino_subir_a_esta", "Subir a esta Nube"},
    {"destino_vincular_sincronizar", "Vincular y Sincronizar"},
    {"nueva_carpeta_crear_en", "Crear Carpeta en {nube}"},
    {"nueva_carpeta_ubicacion", "Ubicación destino: {ruta}"},
    {"nueva_carpeta_nombre", "Nombre de la nueva carpeta"},
    {"nueva_carpeta_ejemplo", "Ej. Documentos_2026, Facturas..."},
    {"nueva_carpeta_crear", "Crear Carpeta"},
    {"nueva_carpeta_caracteres", "Caracteres no permitidos: {caracteres}"},
    {"toast_autenticacion_en_curso", "Ya hay un proceso de autenticación en curso."},
    {"toast_abriendo_navegador", "Abriendo navegador para autorizar la cuenta de Google..."},
    {"toast_conectado_exitosamente", "Conectado exitosamente: {direccion}"},
    {"toast_sesion_cerrada", "Sesión cerrada correctamente."},
    {"toast_conecta_cuenta_sincronizar",
     "Conecta al menos una cuenta de almacenamiento para sincronizar."},
    {"toast_sincronizando_archivo", "Sincronizando archivo: {nombre}"},
    {"toast_conecta_cuenta_archivos",
     "Conecta al menos una cuenta en la nube para sincronizar archivos."},
    {"toast_subiendo", "Subiendo '{nombre}' a {nube}..."},
    {"toast_carpeta_conectada", "Carpeta conectada: {nombre}"},
    {"toast_destino_actualizado", "Destino en Drive actualizado: {nombre}"},
    {"toast_archivo_removido", "Archivo removido: {nombre}"},
    {"toast_archivo_no_existe", "El archivo local ya no existe en el disco."},
    {"toast_resincronizando", "Re-sincronizando '{nombre}' en {nube}..."},
    {"toast_conecta_google_carpetas",
     "Debes conectar tu cuenta de Google antes de añadir carpetas."},
    {"toast_sin_cuenta_google", "No hay una cuenta de Google conectada. Inicia sesión primero."},
    {"toast_sincronizacion_cancelada", "Sincronización cancelada por el usuario."},
    {"toast_error_purgar", "Error al purgar caché: {error}"},
    {"toast_tema_actualizado", "Tema de la interfaz actualizado."},
    {"toast_mostrando_registros", "Mostrando registros de consola de diagnóstico."},
    {"aviso_cuenta_vinculada", "Tu cuenta se ha vinculado exitosamente.<br>Ya puedes sincronizar "
                               "tus carpetas con Google Drive."},
    {"aviso_cuenta_vinculada_correo",
     "Tu cuenta <b>{correo}</b> se ha vinculado exitosamente.<br>Ya puedes sincronizar tus "
     "carpetas con Google Drive."},
    {"aviso_cuenta_conectada", "Cuenta conectada"},
    {"aviso_conectado", "¡Conectado!"},
    {"aviso_tiempo_cierre", "Tiempo hasta el cierre del aviso"},
    {"aviso_cerrando", "Cerrando aviso automáticamente en {segundos}s..."},
    {"aviso_cerrar_ahora", "Cerrar aviso ahora"},
    {"toast_cerrar_notificacion", "Cerrar notificación"},
    {"aviso_google_conectado", "Google Drive Conectado"},
    {"banner_version_requerida",
     "Nueva versión requerida disponible. La aplicación está pausada hasta actualizar."},
    {"banner_actualizar_ahora", "Actualizar Ahora"},
    {"confirmar_purgar_cache", "¿Deseas purgar la caché de sincronización local?\nLa próxima "
                               "sincronización volverá a comparar todos los archivos con la nube."},
    {"bandeja_sigue_en_segundo_plano",
     "Tarvelin continúa sincronizando en segundo plano en la bandeja del sistema."},
    {"banner_version_pausada", "Nueva versión v{version} disponible. La aplicación está pausada "
                               "para proteger tus datos hasta que actualices."},
    {"banner_version_en_pagina",
     "Nueva versión v{version} disponible en la página del fabricante."},
    {"banner_ver_pagina", "Ver página"},
    {"banner_ver_pagina_fabricante", "Ver la página del fabricante"},
    {"aviso_al_iniciar", "Aviso al iniciar"},
    {"actualizacion_ventana_titulo", "Actualización disponible • Tarvelin Enterprise v{version}"},
    {"actualizacion_titulo", "Actualización Disponible"},
    {"actualizacion_compilacion", "Compilación: {fecha}"},
    {"actualizacion_cambios", "Cambios y mejoras en esta versión:"},
    {"actualizacion_sin_notas", "Esta versión incluye mejoras de estabilidad, compatibilidad "
                                "multi-nube y correcciones de rendimiento."},
    {"actualizacion_progreso_descarga", "Progreso de la descarga"},
    {"actualizacion_cerrar_y_salir", "Cerrar y salir de la aplicación"},
    {"actualizacion_actualizar_a", "Actualizar a v{version}"},
    {"actualizacion_abrir_pagina", "Abrir página de descarga"},
    {"actualizacion_descargando", "Descargando..."},
    {"actualizacion_descargando_version", "Descargando Tarvelin Enterprise v{version}..."},
    {"actualizacion_conectando", "Conectando con el servidor de distribución..."},
    {"actualizacion_megas_de", "{recibidos} MB de {total} MB ({porcentaje}%)"},
    {"actualizacion_megas_descargados", "{recibidos} MB descargados"},
    {"actualizacion_instalando", "Descarga finalizada con éxito. Instalando..."},
    {"actualizacion_iniciando_instalador", "Cerrando versión previa e iniciando instalador..."},
    {"actualizacion_error_instalador", "No fue posible ejecutar el instalador en: {ruta}."},
    {"actualizacion_error_descarga", "Error de descarga: {error}"},
    {"actualizacion_reintentar", "Reintentar v{version}"},
    {"actualizaciones_comprobacion", "Comprobación de Actualizaciones"},
    {"actualizaciones_sin_servidor", "Sin servidor de actualizaciones"},
    {"actualizaciones_sin_origen", "Esta compilación no tiene configurado ningún origen de "
                                   "actualizaciones, así que no es posible comprobarlas."},
    {"actualizaciones_version_instalada", "Versión instalada"},
    {"actualizaciones_titulo_caja", "Actualizaciones • Tarvelin Enterprise"},
    {"actualizaciones_al_dia", "Tarvelin Enterprise está actualizado"},
    {"actualizaciones_version_reciente",
     "Ya cuentas con la versión más reciente instalada (v{version}). No hay nuevas actualizaciones "
     "disponibles en este momento."},
    {"actualizaciones_estado_sistema", "Estado del sistema"},
    {"actualizaciones_verificado", "Actualizado y verificado"},
    {"actualizaciones_servidor_oficial", "Servidor oficial"},
    {"actualizaciones_no_verificadas", "No fue posible verificar actualizaciones"},
    {"actualizaciones_sin_contacto",
     "No fue posible contactar con el servidor oficial de actualizaciones ({servidor})."},
    {"actualizaciones_detalle_tecnico", "Detalle técnico"},
    {"estado_sincronizacion_en_pausa", "Sincronización en pausa..."},
    {"estado_sincronizando_maxima", "Sincronizando archivos a máxima velocidad..."},
    {"estado_sincronizacion_interrumpida", "Sincronización interrumpida"},
    {"ajustes_inicio_sesion",
     "Iniciar Tarvelin automáticamente al iniciar sesión (en la bandeja del sistema)"},
    {"consola_lineas_descartadas",
     "Se muestran las últimas {maximo} líneas; las {descartadas} anteriores se descartaron."},
    {"motor_analizando_cambios", "Analizando cambios recientes en tiempo real..."},
    {"motor_interrumpida_error", "Sincronización interrumpida por error."},
    {"motor_quirurgica_finalizada", "Actualización quirúrgica finalizada instantáneamente."},
    {"motor_estructura_al_dia", "¡Estructura 100% sincronizada y al día!"},
    {"motor_analizando_arbol", "Analizando árbol de archivos local..."},
    {"motor_comparando", "Comparando estructura con la nube..."},
    {"motor_detenida_cuenta", "Sincronización detenida: la cuenta necesita conectarse de nuevo."},
    {"motor_conectando_google", "Conectando con Google Drive..."},
    {"motor_sincronizando",
     "Sincronizando: {subidas} subidas y {limpiezas} limpiezas (Hilos: x{hilos})"},
    {"motor_finalizada",
     "Sincronización finalizada: {elementos} elementos procesados."}, // Texts the sign-ins, the
                                                                      // clouds' defaults, the name
                                                                      // checks and the mirror guard
                                                                      // word in
    // Spanish; an English window shows them through these (core/aplicacion/textos_motor).
    {"auth_onedrive_no_completada",
     "No se pudo completar la autenticación con Microsoft OneDrive."},
    {"auth_dropbox_no_validada", "No se pudo validar la sesión de Dropbox."},
    {"auth_webdav_rechazo",
     "El servidor rechazó las credenciales o no respondió a la consulta WebDAV."},
    {"auth_google_no_completada", "No se completó la autorización de la cuenta de Google."},
    {"auth_espera_cancelada", "Se canceló la espera de la autorización del navegador."},
    {"auth_sin_estado",
     "No se puede esperar la autorización sin un valor state con el que reconocerla."},
    {"auth_google_denegada", "Google no concedió la autorización."},
    {"auth_error_autenticacion", "Error en autenticación"},
    {"auth_error_autenticacion_dropbox", "Error en autenticación de Dropbox"},
    {"auth_tiempo_agotado",
     "Tiempo de espera agotado esperando la autorización en el navegador web."},
    {"auth_tiempo_agotado_google",
     "Tiempo de espera agotado esperando la autorización de Google en el navegador web."},
    {"auth_dropbox_sin_clave", "esta compilación no trae clave de aplicación de Dropbox (ajuste "
                               "TARVELIN_DROPBOX_APP_KEY)."},
    {"auth_dropbox_sin_token", "la respuesta de Dropbox no trae token de acceso."},
    {"auth_dropbox_sesion_cerrada", "la sesión se cerró mientras se completaba la vinculación."},
    {"auth_error_conexion_onedrive", "Error de conexión con OneDrive: {detalle}"},
    {"auth_error_conectar_dropbox", "Error al conectar con Dropbox: {detalle}"},
    {"auth_fallo_webdav", "Fallo al conectar con servidor WebDAV: {detalle}"},
    {"auth_error_inicio_sesion", "Error durante el inicio de sesión: {detalle}"},
    {"auth_error_vinculacion_dropbox", "Error durante la vinculación de Dropbox: {detalle}"},
    {"auth_puerto_ocupado", "No se pudo abrir el puerto {puerto} en 127.0.0.1 para recibir la "
                            "autorización del navegador: {detalle}"},
    {"auth_dropbox_rechazo_canje", "Dropbox rechazó el canje de token ({estado}): {detalle}"},
    {"auth_verificando_webdav", "Verificando credenciales en {url}..."},
    {"usuario_google_drive", "Usuario Google Drive"},
    {"usuario_onedrive", "Usuario OneDrive"},
    {"usuario_webdav", "Usuario WebDAV"},
    {"usuario_proveedor", "Usuario"},
    {"cuenta_conectada_sin_correo", "Cuenta conectada"},
    {"raiz_mi_unidad", "Mi unidad"},
    {"raiz_onedrive", "Raíz OneDrive"},
    {"raiz_dropbox", "Inicio Dropbox"},
    {"raiz_webdav", "Raíz WebDAV"},
    {"raiz_archivos", "Archivos"},
    {"raiz_inicio", "Inicio"},
    {"raiz_sola", "Raíz"},
    {"raiz_de_nube", "Raíz {nube}"},
    {"nombre_vacio", "El nombre de la carpeta no puede estar vacío."},
    {"nombre_puntos", "El nombre no puede ser \".\" ni \"..\"."},
    {"nombre_caracter_invalido", "El nombre contiene caracteres inválidos: {caracter}"},
    {"nombre_punto_final", "El nombre no puede terminar en punto."},
    {"nombre_no_valido", "El nombre no es válido: {motivo}"},
    {"nombre_demasiado_largo", "tiene más de {maximo} caracteres"},
    {"nombre_reservado", "{nombre} es un nombre reservado"},
    {"nombre_fragmento_reservado", "contiene {fragmento}, que está reservado"},
    {"espejo_titulo", "Modo espejo"},
    {"espejo_pregunta_retenidas", "No se ha eliminado nada. ¿Eliminar estos elementos de la nube "
                                  "en una nueva sincronización?"},
    {"espejo_se_eliminarian", "Modo espejo: se eliminarían {eliminados} de {remotos} elementos "
                              "remotos de {raiz} (límite: {porcentaje} % o {maximo})."},
    {"espejo_sin_conteo", "Modo espejo: no se pudo contar el contenido remoto de las carpetas que "
                          "se eliminarían de {raiz}."},
    {"toast_registros_copiados", "Registros copiados al portapapeles"},
    // What a screen reader says a control or a live label is.
    {"papel_ubicacion_actual", "Ubicación actual"},
    {"papel_destino_seleccionado", "Destino seleccionado"},
    {"papel_error_nombre", "Error del nombre"},
    {"papel_cierre_aviso", "Cierre del aviso"},
    {"papel_estado_cuentas", "Estado de las cuentas"},
    {"papel_estado_programacion", "Estado de la programación"},
    {"papel_estado_vigilancia", "Estado de la vigilancia en tiempo real"},
    {"papel_estado_sincronizacion", "Estado de la sincronización"},
    {"papel_cuenta", "Cuenta"},
    {"papel_almacenamiento", "Almacenamiento"},
    {"papel_cuentas_conectadas", "Cuentas conectadas"},
    {"papel_estado_explorador", "Estado del explorador"},
    {"papel_lineas_descartadas", "Líneas descartadas"},
    {"papel_estado_descarga", "Estado de la descarga"},
    {"papel_estado_conexion", "Estado de la conexión"},
    {"accesible_carpetas", "Carpetas"},
    {"accesible_progreso_sincronizacion", "Progreso de la sincronización"},
    {"accesible_consola", "Consola de operaciones"},
    {"accesible_url_webdav", "URL del Servidor WebDAV"},
    {"accesible_usuario_webdav", "Usuario o Correo"},
    {"accesible_contrasena_webdav", "Contraseña o App Password"},
    {"accesible_minimizar", "Minimizar"},
    {"accesible_maximizar", "Maximizar"},
    {"accesible_cerrar_bandeja", "Cerrar a la bandeja"},
    {"explorador_lectura_fallida_detalle", "No se pudo leer la carpeta de {nube}: {detalle}"},
    {"explorador_lectura_fallida", "No se pudo leer la carpeta de {nube}."},
    {"explorador_sesion_rechazada_nube", "{nube} rechazó la sesión: vuelve a conectar la cuenta."},
    {"explorador_error_desconocido", "Error desconocido"},
    {"explorador_no_autenticar", "No se pudo autenticar con {nube}."},
    {"explorador_no_fue_posible_crear", "No fue posible crear la carpeta en {nube}."},
    {"explorador_proveedor_no_disponible", "Proveedor no disponible."},
    {"explorador_inicia_sesion_en", "Inicia sesión en {nube} para explorar tus archivos."},
    {"explorador_cuenta_no_autenticada", "Cuenta en la nube no autenticada."},
    {"explorador_accion_no_soportada", "Acción no soportada."},
    {"explorador_no_se_pudo_crear_remota", "No se pudo crear la carpeta remota."},
    {"explorador_carpeta_creada_en", "Carpeta '{nombre}' creada en {nube}."},
    {"ajustes_ilegible_apartado", "[Ajustes] No se pudo leer config_sync.json; se ha guardado "
                                  "aparte como {archivo} y se usan los ajustes por defecto."},
    {"ajustes_ilegible",
     "[Ajustes] No se pudo leer config_sync.json; se usan los ajustes por defecto."},
    {"subida_archivo_exito", "Archivo '{nombre}' sincronizado exitosamente en {nube}."},
    {"subida_archivo_fallo", "No fue posible subir '{nombre}' a {nube}: {error}"},
    {"subida_fallo_generico", "Fallo al subir"},
    {"subida_archivo_error", "Error al sincronizar archivo individual: {error}"},
    {"ajustes_guardado_fallido", "[Error] No se pudo guardar la configuración en {ruta} (¿disco "
                                 "lleno o sin permiso?); los cambios se perderán al cerrar."},
    // The sign-in of a cloud registered without texts of its own.
    {"auth_iniciando_nube", "Iniciando conexión con {nube}..."},
    {"auth_nube_no_completada", "No se pudo completar la autenticación con {nube}."},
    {"auth_error_conexion_nube", "Error de conexión con {nube}: {detalle}"},
};

// The placeholder names stay in Spanish because they are the names callers pass, not words shown
// to the user: "{usado} of {limite}" is filled by the same parameters as "{usado} de {limite}".
// Translating one would leave reemplazar without a parameter, and the user would see the raw text
// with its braces. Their place in the sentence is free, as "Raíz {nube}" and "{nube} root" show. A
// key missing here would appear in Spanish through t, which makes the gap easy to overlook.
constexpr EntradaCatalogo CATALOGO_EN[] = {
    {"app_nombre", "Tarvelin Enterprise"},
    {"btn_aceptar", "OK"},
    {"btn_cancelar", "Cancel"},
    {"btn_cerrar", "Close"},
    {"btn_guardar", "Save"},
    {"btn_conectar", "Connect"},
    {"btn_cerrar_sesion", "Sign Out"},
    {"btn_iniciar_sesion", "Sign In Google"},
    // Buttons of the message and question boxes.
    {"caja_boton_si", "Yes"},
    {"caja_boton_no", "No"},
    {"caja_boton_entendido", "Got it"},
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
    {"prog_bloque_tecnologia", "CORE TECHNOLOGY"},
    {"prog_bloque_winapi", "Native WinAPI"},
    {"prog_bloque_kernel_linux", "Linux Kernel"},
    {"prog_bloque_debounce", "DEBOUNCE WINDOW"},
    {"prog_bloque_rafagas", "Groups bursts of writes"},
    {"prog_bloque_integridad", "INTEGRITY FILTER"},
    {"prog_bloque_hash", "MD5 Hash"},
    {"prog_bloque_duplicados", "Discards duplicate changes"},
    {"opcion_cinco_minutos", "5 minutes"},
    {"opcion_quince_minutos", "15 minutes"},
    {"opcion_treinta_minutos", "30 minutes"},
    {"opcion_una_hora", "1 hour"},
    {"opcion_dos_horas", "2 hours"},
    {"opcion_seis_horas", "6 hours"},
    {"opcion_doce_horas", "12 hours"},
    {"opcion_veinticuatro_horas", "24 hours"},
    {"opcion_hilos_conservador", "x1 (Conservative)"},
    {"opcion_hilos_equilibrado", "x5 (Balanced)"},
    {"opcion_hilos_turbo", "x10 (Turbo Enterprise)"},
    {"opcion_sin_limite", "No limit (Maximum speed)"},
    {"ajustes_gestionar_multinube", "Manage Multi-Cloud Accounts"},
    {"ajustes_excluir_patron", "Exclude {patron}"},
    {"ajustes_arquitectura", "Zero-Storage Architecture · Full privacy and direct sync"},
    {"ajustes_comprobar_actualizaciones", "Check for Updates"},
    {"ajustes_comprobando", "Checking..."},
    {"ajustes_exclusiones_titulo", "Exclusions"},
    {"ajustes_nombre_no_admitido", "Name not allowed"},
    {"ajustes_nombre_con_coma",
     "The name “{nombre}” contains a comma and cannot be added as an exclusion pattern, because "
     "the list separates patterns with commas."},
    {"ajustes_elegir_carpeta_excluida", "Select Folder to Exclude"},
    {"ajustes_elegir_archivo_excluido", "Select File to Exclude"},
    {"ajustes_desconectar_cuenta", "Disconnect {nombre}"},
    {"ajustes_desconectar_cuentas", "Disconnect Accounts ({cantidad}) ▾"},
    {"ajustes_almacenamiento_solo_usado", "Storage used: {usado}"},
    {"ajustes_resumen_multinube", "{vinculadas} of 4 clouds linked"},
    {"ajustes_usuario_google", "Google User"},
    {"ajustes_titulo_desconectar", "Disconnect Account"},
    {"ajustes_pregunta_desconectar_una",
     "Do you want to disconnect your {nombre} account?\nSyncing of the folders assigned to this "
     "cloud will stop."},
    {"ajustes_pregunta_desconectar", "Do you want to disconnect your {nombre} account?"},
    {"ajustes_desconectar_todas", "Disconnect All Accounts"},
    {"ajustes_pregunta_desconectar_todas", "Do you want to disconnect all active cloud accounts?"},
    {"toast_no_se_pudo_desconectar", "The {nombre} account could not be disconnected."},
    {"toast_cuenta_desconectada", "Account disconnected successfully."},
    {"toast_no_se_pudieron_desconectar", "Not all accounts could be disconnected."},
    {"toast_todas_desconectadas", "All accounts have been disconnected."},
    {"inicio_cuentas_nube", "Cloud Accounts"},
    {"inicio_elegir_carpeta_en", "Choose folder in {nube}"},
    {"inicio_archivo_individual", "Individual file"},
    {"inicio_sincronizado", "Synced: {fecha}"},
    {"inicio_ver_en_la_nube", "View in Cloud"},
    {"inicio_ver_en", "View in {nube}"},
    {"inicio_abrir_todas", "Open All in Browser"},
    {"inicio_elegir_archivo", "Select a file to sync with the cloud"},
    {"inicio_todos_los_archivos", "All files (*.*)"},
    {"inicio_reanudar", "Resume"},
    {"tipo_documento_pdf", "PDF Document"},
    {"tipo_hoja_calculo", "Spreadsheet"},
    {"tipo_presentacion", "Presentation"},
    {"tipo_documento_texto", "Text Document"},
    {"tipo_imagen", "Image"},
    {"tipo_archivo_comprimido", "Compressed Archive"},
    {"tipo_codigo_fuente", "Source Code"},
    {"tipo_archivo", "File"},
    {"tipo_carpeta", "Folder ({nube})"},
    {"explorador_cuenta", "Account"},
    {"explorador_descripcion",
     "Browse and manage remote files and folders in your connected accounts."},
    {"explorador_buscar_accesible", "Search files or folders"},
    {"explorador_tabla_accesible", "Files and folders"},
    {"explorador_elementos_cero", "0 items"},
    {"explorador_ayuda", "Double-click to open a folder or view a file on the web"},
    {"explorador_sin_conectar", "Not connected"},
    {"explorador_buscar_en", "Search files or folders in {nube}..."},
    {"explorador_sesion_no_iniciada",
     "Not signed in to {nube}. Connect your account in Home or Settings."},
    {"explorador_cargando_desde", "Loading files from {nube}..."},
    {"explorador_conteo", "{carpetas} folder(s), {archivos} file(s)"},
    {"explorador_error_consulta", "Error querying the cloud: {error}"},
    {"explorador_sin_nombre", "Untitled"},
    {"explorador_col_accion", "Action"},
    {"explorador_abrir", "Open"},
    {"explorador_abrir_elemento", "Open {nombre}"},
    {"explorador_error_en", "Error in {nube}"},
    {"explorador_operacion_fallida", "The operation could not be completed:\n{error}"},
    {"explorador_menu_entrar", "Open this folder"},
    {"explorador_menu_sincronizar_aqui", "Sync a local folder here..."},
    {"explorador_menu_abrir_navegador", "Open in browser"},
    {"explorador_menu_copiar_id", "Copy ID / Remote path"},
    {"toast_copiado", "Copied to clipboard: {texto}"},
    {"explorador_elegir_carpeta_local",
     "Select a folder on your computer to sync into '{nombre}' ({nube})"},
    {"explorador_espejo_titulo", "Mirror mode on"},
    {"explorador_espejo_texto",
     "Mirror mode is on: the items of '{nombre}' that do not exist in your local folder will be "
     "moved to the trash.\nDo you want to continue?"},
    {"explorador_acceso_bloqueado",
     "Access locked: Connect at least one cloud account to browse your files."},
    {"explorador_listo", "Cloud Explorer ready."},
    {"bandeja_cuentas_activas", "ACTIVE ACCOUNTS ({cantidad})"},
    {"bandeja_sin_cuentas", "No linked accounts"},
    {"bandeja_gestionar_cuentas", "Manage Cloud Accounts..."},
    {"bandeja_sincronizacion_en_curso", "Sync in progress..."},
    {"bandeja_sincronizar_ahora", "Sync Now"},
    {"bandeja_abrir", "Open Tarvelin"},
    {"bandeja_salir", "Quit Tarvelin"},
    {"progreso_pie_integridad",
     "Integrity filter on. Only real changes verified by MD5 are transferred."},
    {"chip_cuenta_conectada", "Connected Account"},
    {"chip_cuentas_activas", "{cantidad} Active Accounts"},
    {"chip_multinube_conectadas", "Connected Multi-Cloud Accounts ({cantidad}):"},
    {"chip_conectado", "Connected"},
    {"chip_clic_gestionar_tus_cuentas", "Click to manage your accounts."},
    {"chip_nube_conectada", "{nube} Connected:"},
    {"chip_almacenamiento", "Storage: {usado} of {limite}"},
    {"chip_clic_gestionar", "Click to manage accounts."},
    {"chip_sin_cuenta_google", "No Google account"},
    {"chip_sin_cuenta_google_ayuda",
     "No Google account is linked.\nClick Connect to sync with Google Drive"},
    {"chip_conectar_una_cuenta", "Connect an account"},
    {"chip_estado_cuentas", "Account status"},
    {"cuentas_ventana_titulo", "Cloud Storage Account Management"},
    {"cuentas_titulo", "Cloud Storage Accounts"},
    {"cuentas_subtitulo", "Connect and manage your clouds for simultaneous, independent sync."},
    {"descripcion_google_drive", "Sync with Google Workspace and personal @gmail.com accounts"},
    {"descripcion_onedrive",
     "Native integration with Microsoft 365 and OneDrive Personal / Business"},
    {"descripcion_dropbox", "Fast, secure sync with Dropbox Basic, Plus and Business"},
    {"descripcion_webdav",
     "Sovereign private cloud, Nextcloud, ownCloud and corporate NAS servers"},
    {"cuentas_sesion_rechazada",
     "The cloud refused the saved session: connect the account again to keep syncing."},
    {"cuentas_detalle_uso", "Account: {correo}  •  Usage: {usado} / {limite}"},
    {"cuentas_cuenta_activa", "Active account: {correo}"},
    {"cuentas_sesion_caducada", "Session expired"},
    {"cuentas_no_vinculado", "Not linked"},
    {"cuentas_desvincular", "Unlink"},
    {"cuentas_desvincular_nube", "Unlink {nube}"},
    {"cuentas_conectar_nube", "Connect {nube}"},
    {"cuentas_onedrive_conectado", "OneDrive Connected"},
    {"cuentas_onedrive_conectado_para", "Microsoft OneDrive connected successfully for {quien}."},
    {"cuentas_error_conexion", "The connection with {nube} could not be completed:\n{error}"},
    {"cuentas_usuario_dropbox", "Dropbox User"},
    {"cuentas_dropbox_conectado", "Dropbox Connected"},
    {"cuentas_dropbox_vinculado",
     "Your Dropbox account has been linked successfully!\n\nUser: {quien}"},
    {"cuentas_pregunta_desvincular",
     "Are you sure you want to disconnect your {nube} account?\nThe local folders linked to this "
     "service will stop syncing until you sign in again."},
    {"webdav_ventana_titulo", "Configure WebDAV / Nextcloud Server"},
    {"webdav_titulo", "Connect WebDAV / Nextcloud Server"},
    {"webdav_intro", "Enter the access details of your WebDAV, Nextcloud or private NAS server:"},
    {"webdav_url", "WebDAV Server URL:"},
    {"webdav_url_ejemplo", "https://cloud.example.com/remote.php/webdav/"},
    {"webdav_usuario", "User or Email:"},
    {"webdav_usuario_ejemplo", "e.g. admin or user@example.com"},
    {"webdav_contrasena", "Password or App Password:"},
    {"webdav_contrasena_ayuda", "Enter your password or app token"},
    {"webdav_aviso_http",
     "The address uses unencrypted http://: the password and the files will travel readable over "
     "the network. Use https:// whenever the server allows it."},
    {"webdav_acepto_http", "I understand the risk and want to connect without encryption"},
    {"webdav_conectar_sin_cifrar", "Connect without encryption"},
    {"webdav_probar_conectar", "Test and Connect"},
    {"webdav_campos_requeridos", "Required Fields"},
    {"webdav_completa_campos", "Please fill in the server's URL, user and password."},
    {"webdav_conexion_sin_cifrar", "Unencrypted Connection"},
    {"webdav_marca_casilla",
     "The address uses unencrypted http://. Tick the confirmation box or use an https:// address."},
    {"webdav_verificando", "Verifying credentials with the server..."},
    {"webdav_conexion_exitosa", "Connection Successful"},
    {"webdav_conexion_verificada",
     "The connection was verified successfully.\nServer: {servidor}\nUser: {usuario}"},
    {"webdav_error_conexion", "Connection Error"},
    {"webdav_no_se_pudo_conectar", "Could not connect to the WebDAV server:\n{error}"},
    {"selector_servicio_nube", "Cloud Service"},
    {"selector_subir_nivel", "Up one level"},
    {"selector_actualizar_listado", "Refresh listing"},
    {"selector_filtrar_carpetas", "Filter folders"},
    {"selector_filtrar_por_nombre", "Filter folders by name..."},
    {"selector_crear_subcarpeta_texto",
     "Create a subfolder with a custom name inside the chosen folder:"},
    {"selector_crear_subcarpeta", "Create subfolder"},
    {"selector_nombre_destino", "Destination folder name"},
    {"selector_directo_texto", "Sync directly inside the chosen folder (no subfolder)"},
    {"selector_directo", "Sync directly"},
    {"selector_destino_seleccionado", "Selected destination: {ruta}"},
    {"selector_seleccionar_esta", "Select This Folder"},
    {"selector_ventana_titulo", "Select Destination Folder in {nube}"},
    {"selector_titulo", "Choose {nube} Folder"},
    {"selector_cuenta_no_conectada", "The {nube} account is not connected or needs authorisation."},
    {"selector_puedes_vincular",
     "You can link your account from 'Manage Cloud Accounts' or in the Settings tab."},
    {"selector_error_conectar", "Error connecting to {nube}: {error}"},
    {"selector_ubicacion_actual", "Current location: {ruta}"},
    {"selector_destino_en", "Destination in {nube}: {ruta}"},
    {"selector_error_crear", "Error creating folder"},
    {"selector_no_fue_posible_crear", "The folder could not be created:\n{error}"},
    {"selector_nombre_requerido", "Name required"},
    {"selector_ingresa_nombre", "Enter a name for the destination subfolder."},
    {"selector_nombre_no_valido", "Invalid name"},
    {"selector_confirmar_raiz", "Confirm Sync to the Root"},
    {"selector_confirmar_raiz_texto",
     "You chose to sync straight into the root of '{raiz}' without a subfolder.\n\nThe files will "
     "be uploaded loose into your main {nube}.\nDo you want to continue?"},
    {"selector_espejo_texto",
     "Mirror mode is on: the items of the chosen remote folder that do not exist in your local "
     "folder will be moved to the trash.\nDo you want to continue?"},
    {"destino_subir_archivo", "Upload File to the Cloud"},
    {"destino_vincular_carpeta", "Link Folder to the Cloud"},
    {"destino_elegir_nube", "Choose Destination Cloud"},
    {"destino_confirma_archivo", "Confirm the destination account ({nube}) to upload this file."},
    {"destino_confirma_carpeta", "Confirm the destination account ({nube}) to link this folder."},
    {"destino_varias_archivo",
     "You have several connected accounts. Which one should back up this file?"},
    {"destino_varias_carpeta",
     "You have several connected accounts. Which one should back up this folder?"},
    {"destino_archivo_local", "Local File"},
    {"destino_selecciona_cuenta", "Select the storage account:"},
    {"destino_nombre_archivo", "File name in the cloud:"},
    {"destino_nombre_carpeta", "Folder name in the cloud:"},
    {"destino_elegir_subcarpeta", "Choose an existing subfolder in Google Drive"},
    {"destino_subir_a", "Upload to {nube}"},
    {"destino_subir_a_esta", "Upload to this Cloud"},
    {"destino_vincular_sincronizar", "Link and Sync"},
    {"nueva_carpeta_crear_en", "Create Folder in {nube}"},
    {"nueva_carpeta_ubicacion", "Destination: {ruta}"},
    {"nueva_carpeta_nombre", "New folder name"},
    {"nueva_carpeta_ejemplo", "E.g. Documents_2026, Invoices..."},
    {"nueva_carpeta_crear", "Create Folder"},
    {"nueva_carpeta_caracteres", "Characters not allowed: {caracteres}"},
    {"toast_autenticacion_en_curso", "A sign-in is already in progress."},
    {"toast_abriendo_navegador", "Opening the browser to authorise the Google account..."},
    {"toast_conectado_exitosamente", "Connected successfully: {direccion}"},
    {"toast_sesion_cerrada", "Signed out successfully."},
    {"toast_conecta_cuenta_sincronizar", "Connect at least one storage account to sync."},
    {"toast_sincronizando_archivo", "Syncing file: {nombre}"},
    {"toast_conecta_cuenta_archivos", "Connect at least one cloud account to sync files."},
    {"toast_subiendo", "Uploading '{nombre}' to {nube}..."},
    {"toast_carpeta_conectada", "Folder connected: {nombre}"},
    {"toast_destino_actualizado", "Drive destination updated: {nombre}"},
    {"toast_archivo_removido", "File removed: {nombre}"},
    {"toast_archivo_no_existe", "The local file no longer exists on disk."},
    {"toast_resincronizando", "Re-syncing '{nombre}' to {nube}..."},
    {"toast_conecta_google_carpetas", "Connect your Google account before adding folders."},
    {"toast_sin_cuenta_google", "No Google account is connected. Sign in first."},
    {"toast_sincronizacion_cancelada", "Sync cancelled by the user."},
    {"toast_error_purgar", "Error purging the cache: {error}"},
    {"toast_tema_actualizado", "Interface theme updated."},
    {"toast_mostrando_registros", "Showing the diagnostic console log."},
    {"aviso_cuenta_vinculada", "Your account has been linked successfully.<br>You can now sync "
                               "your folders with Google Drive."},
    {"aviso_cuenta_vinculada_correo",
     "Your account <b>{correo}</b> has been linked successfully.<br>You can now sync your folders "
     "with Google Drive."},
    {"aviso_cuenta_conectada", "Account connected"},
    {"aviso_conectado", "Connected!"},
    {"aviso_tiempo_cierre", "Time until the notice closes"},
    {"aviso_cerrando", "Closing this notice automatically in {segundos}s..."},
    {"aviso_cerrar_ahora", "Close notice now"},
    {"toast_cerrar_notificacion", "Close notification"},
    {"aviso_google_conectado", "Google Drive Connected"},
    {"banner_version_requerida",
     "A required new version is available. The application is paused until you update."},
    {"banner_actualizar_ahora", "Update Now"},
    {"confirmar_purgar_cache", "Do you want to purge the local sync cache?\nThe next sync will "
                               "compare every file with the cloud again."},
    {"bandeja_sigue_en_segundo_plano",
     "Tarvelin keeps syncing in the background in the system tray."},
    {"banner_version_pausada", "New version v{version} available. The application is paused to "
                               "protect your data until you update."},
    {"banner_version_en_pagina", "New version v{version} available on the vendor's page."},
    {"banner_ver_pagina", "View page"},
    {"banner_ver_pagina_fabricante", "View the vendor's page"},
    {"aviso_al_iniciar", "Start-up notice"},
    {"actualizacion_ventana_titulo", "Update available • Tarvelin Enterprise v{version}"},
    {"actualizacion_titulo", "Update Available"},
    {"actualizacion_compilacion", "Build: {fecha}"},
    {"actualizacion_cambios", "Changes and improvements in this version:"},
    {"actualizacion_sin_notas", "This version includes stability improvements, multi-cloud "
                                "compatibility and performance fixes."},
    {"actualizacion_progreso_descarga", "Download progress"},
    {"actualizacion_cerrar_y_salir", "Close and quit the application"},
    {"actualizacion_actualizar_a", "Update to v{version}"},
    {"actualizacion_abrir_pagina", "Open download page"},
    {"actualizacion_descargando", "Downloading..."},
    {"actualizacion_descargando_version", "Downloading Tarvelin Enterprise v{version}..."},
    {"actualizacion_conectando", "Connecting to the distribution server..."},
    {"actualizacion_megas_de", "{recibidos} MB of {total} MB ({porcentaje}%)"},
    {"actualizacion_megas_descargados", "{recibidos} MB downloaded"},
    {"actualizacion_instalando", "Download finished successfully. Installing..."},
    {"actualizacion_iniciando_instalador",
     "Closing the previous version and starting the installer..."},
    {"actualizacion_error_instalador", "The installer could not be run at: {ruta}."},
    {"actualizacion_error_descarga", "Download error: {error}"},
    {"actualizacion_reintentar", "Retry v{version}"},
    {"actualizaciones_comprobacion", "Update Check"},
    {"actualizaciones_sin_servidor", "No update server"},
    {"actualizaciones_sin_origen",
     "This build has no update source configured, so updates cannot be checked."},
    {"actualizaciones_version_instalada", "Installed version"},
    {"actualizaciones_titulo_caja", "Updates • Tarvelin Enterprise"},
    {"actualizaciones_al_dia", "Tarvelin Enterprise is up to date"},
    {"actualizaciones_version_reciente", "You already have the latest version installed "
                                         "(v{version}). No new updates are available right now."},
    {"actualizaciones_estado_sistema", "System status"},
    {"actualizaciones_verificado", "Up to date and verified"},
    {"actualizaciones_servidor_oficial", "Official server"},
    {"actualizaciones_no_verificadas", "Updates could not be checked"},
    {"actualizaciones_sin_contacto",
     "The official update server ({servidor}) could not be reached."},
    {"actualizaciones_detalle_tecnico", "Technical detail"},
    {"estado_sincronizacion_en_pausa", "Sync paused..."},
    {"estado_sincronizando_maxima", "Syncing files at full speed..."},
    {"estado_sincronizacion_interrumpida", "Sync interrupted"},
    {"ajustes_inicio_sesion", "Launch Tarvelin automatically at login (in system tray)"},
    {"consola_lineas_descartadas",
     "Showing the last {maximo} lines; the {descartadas} older ones were dropped."},
    {"motor_analizando_cambios", "Analyzing recent changes in real time..."},
    {"motor_interrumpida_error", "Sync interrupted by an error."},
    {"motor_quirurgica_finalizada", "Targeted update finished instantly."},
    {"motor_estructura_al_dia", "Structure 100% synced and up to date!"},
    {"motor_analizando_arbol", "Analyzing the local file tree..."},
    {"motor_comparando", "Comparing structure with the cloud..."},
    {"motor_detenida_cuenta", "Sync stopped: the account needs to be connected again."},
    {"motor_conectando_google", "Connecting to Google Drive..."},
    {"motor_sincronizando",
     "Syncing: {subidas} uploads and {limpiezas} clean-ups (Threads: x{hilos})"},
    {"motor_finalizada", "Sync finished: {elementos} items processed."},
    {"auth_onedrive_no_completada", "The sign-in with Microsoft OneDrive could not be completed."},
    {"auth_dropbox_no_validada", "The Dropbox session could not be validated."},
    {"auth_webdav_rechazo",
     "The server refused the credentials or did not answer the WebDAV request."},
    {"auth_google_no_completada", "The Google account's authorization was not completed."},
    {"auth_espera_cancelada", "The wait for the browser's authorization was cancelled."},
    {"auth_sin_estado",
     "The authorization cannot be awaited without a state value to recognise it by."},
    {"auth_google_denegada", "Google did not grant the authorization."},
    {"auth_error_autenticacion", "Sign-in error"},
    {"auth_error_autenticacion_dropbox", "Dropbox sign-in error"},
    {"auth_tiempo_agotado", "Timed out waiting for the authorization in the web browser."},
    {"auth_tiempo_agotado_google",
     "Timed out waiting for Google's authorization in the web browser."},
    {"auth_dropbox_sin_clave",
     "this build carries no Dropbox app key (setting TARVELIN_DROPBOX_APP_KEY)."},
    {"auth_dropbox_sin_token", "Dropbox's answer carries no access token."},
    {"auth_dropbox_sesion_cerrada", "the session was closed while the link was being completed."},
    {"auth_error_conexion_onedrive", "Connection error with OneDrive: {detalle}"},
    {"auth_error_conectar_dropbox", "Error connecting to Dropbox: {detalle}"},
    {"auth_fallo_webdav", "Could not connect to the WebDAV server: {detalle}"},
    {"auth_error_inicio_sesion", "Error during sign-in: {detalle}"},
    {"auth_error_vinculacion_dropbox", "Error while linking Dropbox: {detalle}"},
    {"auth_puerto_ocupado", "Could not open port {puerto} on 127.0.0.1 to receive the browser's "
                            "authorization: {detalle}"},
    {"auth_dropbox_rechazo_canje", "Dropbox refused the token exchange ({estado}): {detalle}"},
    {"auth_verificando_webdav", "Checking credentials at {url}..."},
    {"usuario_google_drive", "Google Drive user"},
    {"usuario_onedrive", "OneDrive user"},
    {"usuario_webdav", "WebDAV user"},
    {"usuario_proveedor", "User"},
    {"cuenta_conectada_sin_correo", "Connected account"},
    {"raiz_mi_unidad", "My Drive"},
    {"raiz_onedrive", "OneDrive root"},
    {"raiz_dropbox", "Dropbox home"},
    {"raiz_webdav", "WebDAV root"},
    {"raiz_archivos", "Files"},
    {"raiz_inicio", "Home"},
    {"raiz_sola", "Root"},
    {"raiz_de_nube", "{nube} root"},
    {"nombre_vacio", "The folder name cannot be empty."},
    {"nombre_puntos", "The name cannot be \".\" or \"..\"."},
    {"nombre_caracter_invalido", "The name contains invalid characters: {caracter}"},
    {"nombre_punto_final", "The name cannot end with a dot."},
    {"nombre_no_valido", "The name is not valid: {motivo}"},
    {"nombre_demasiado_largo", "it is longer than {maximo} characters"},
    {"nombre_reservado", "{nombre} is a reserved name"},
    {"nombre_fragmento_reservado", "it contains {fragmento}, which is reserved"},
    {"espejo_titulo", "Mirror mode"},
    {"espejo_pregunta_retenidas",
     "Nothing has been deleted. Delete these items from the cloud in a new sync?"},
    {"espejo_se_eliminarian", "Mirror mode: {eliminados} of {remotos} remote items of {raiz} "
                              "would be deleted (limit: {porcentaje} % or {maximo})."},
    {"espejo_sin_conteo", "Mirror mode: the remote contents of the folders that would be deleted "
                          "from {raiz} could not be counted."},
    {"toast_registros_copiados", "Logs copied to the clipboard"},
    {"papel_ubicacion_actual", "Current location"},
    {"papel_destino_seleccionado", "Selected destination"},
    {"papel_error_nombre", "Name error"},
    {"papel_cierre_aviso", "Notice closing"},
    {"papel_estado_cuentas", "Accounts status"},
    {"papel_estado_programacion", "Schedule status"},
    {"papel_estado_vigilancia", "Real-time watch status"},
    {"papel_estado_sincronizacion", "Sync status"},
    {"papel_cuenta", "Account"},
    {"papel_almacenamiento", "Storage"},
    {"papel_cuentas_conectadas", "Connected accounts"},
    {"papel_estado_explorador", "Explorer status"},
    {"papel_lineas_descartadas", "Dropped lines"},
    {"papel_estado_descarga", "Download status"},
    {"papel_estado_conexion", "Connection status"},
    {"accesible_carpetas", "Folders"},
    {"accesible_progreso_sincronizacion", "Sync progress"},
    {"accesible_consola", "Operations console"},
    {"accesible_url_webdav", "WebDAV server URL"},
    {"accesible_usuario_webdav", "User or email"},
    {"accesible_contrasena_webdav", "Password or app password"},
    {"accesible_minimizar", "Minimize"},
    {"accesible_maximizar", "Maximize"},
    {"accesible_cerrar_bandeja", "Close to the tray"},
    {"explorador_lectura_fallida_detalle", "The folder of {nube} could not be read: {detalle}"},
    {"explorador_lectura_fallida", "The folder of {nube} could not be read."},
    {"explorador_sesion_rechazada_nube", "{nube} refused the session: connect the account again."},
    {"explorador_error_desconocido", "Unknown error"},
    {"explorador_no_autenticar", "Could not sign in to {nube}."},
    {"explorador_no_fue_posible_crear", "The folder could not be created in {nube}."},
    {"explorador_proveedor_no_disponible", "Provider not available."},
    {"explorador_inicia_sesion_en", "Sign in to {nube} to browse your files."},
    {"explorador_cuenta_no_autenticada", "Cloud account not signed in."},
    {"explorador_accion_no_soportada", "Action not supported."},
    {"explorador_no_se_pudo_crear_remota", "The remote folder could not be created."},
    {"explorador_carpeta_creada_en", "Folder '{nombre}' created in {nube}."},
    {"ajustes_ilegible_apartado", "[Settings] config_sync.json could not be read; it was set aside "
                                  "as {archivo} and the default settings are used."},
    {"ajustes_ilegible",
     "[Settings] config_sync.json could not be read; the default settings are used."},
    {"subida_archivo_exito", "File '{nombre}' synced successfully to {nube}."},
    {"subida_archivo_fallo", "'{nombre}' could not be uploaded to {nube}: {error}"},
    {"subida_fallo_generico", "Upload failed"},
    {"subida_archivo_error", "Error syncing the single file: {error}"},
    {"ajustes_guardado_fallido", "[Error] The settings could not be saved to {ruta} (disk full or "
                                 "no permission?); the changes will be lost on closing."},
    {"auth_iniciando_nube", "Starting the connection with {nube}..."},
    {"auth_nube_no_completada", "The sign-in with {nube} could not be completed."},
    {"auth_error_conexion_nube", "Connection error with {nube}: {detalle}"},
};

// Ties a language code to its table. A new language is a new row in DICCIONARIOS, with the array's
// size raised from 2; the lookup maps, the code strings and the key lists are sized and filled
// from that array and need no change. Appending the row keeps the positions of the existing
// languages, on which INDICE_ESPANOL depends.
struct Catalogo {
    // The code as callers must spell it, "es" or "en". indice_idioma compares against it and
    // codigo_de hands it back, so whatever idioma_actual returns is accepted again by
    // establecer_idioma.
    std::string_view idioma;
    // A view of the constexpr array that carries the length with it at run time. This lets
    // catalogues of different lengths share one type, and the loops over them need no terminating
    // row.
    std::span<const EntradaCatalogo> entradas;
};

// Spanish first: it is the default and the fallback.
constexpr std::array<Catalogo, 2> DICCIONARIOS{{{"es", CATALOGO_ES}, {"en", CATALOGO_EN}}};
// Must be the position of the Spanish row in DICCIONARIOS; nothing checks that at compile time. It
// is the start value of g_idioma_activo, the constructor's answer to an unknown code and the
// second table that t searches, so moving the row without changing this number would switch all
// three to another language.
constexpr std::size_t INDICE_ESPANOL = 0;

// Turns a language code into its position in DICCIONARIOS, the form the rest of the code passes
// around. The match is exact: "es" gives 0 and "en" gives 1, while "EN", "en_US" and an empty code
// give no result, so a caller with a full locale name has to cut it down first. A linear walk is
// enough for two rows.
std::optional<std::size_t> indice_idioma(std::string_view idioma) {
    for (std::size_t i = 0; i < DICCIONARIOS.size(); ++i) {
        if (DICCIONARIOS[i].idioma == idioma) {
            return i;
        }
    }
    // No default is picked here because the callers differ in what an unknown code means to them:
    // the constructor takes Spanish, establecer_idioma refuses the change, claves_catalogo returns
    // an empty list and texto_catalogo returns no text.
    return std::nullopt;
}

using IndiceTextos = std::unordered_map<std::string_view, std::string_view>;

// Gives the key-to-text map of one catalogue. `indice` must be below DICCIONARIOS.size(), as the
// array access does not check it; callers pass INDICE_ESPANOL, a result of indice_idioma or the
// value of g_idioma_activo, which is itself set from those two. The reference stays valid after
// later calls, since the maps are neither rebuilt nor changed.
const IndiceTextos& textos_de(std::size_t indice) {
    // Built on the first call and for both languages at once, so a later language change finds its
    // map ready. C++ initialises a static local once even when several threads arrive together,
    // making the others wait; afterwards the maps are const and can be read from several threads
    // without a lock.
    static const std::array<IndiceTextos, DICCIONARIOS.size()> indices = [] {
        std::array<IndiceTextos, DICCIONARIOS.size()> resultado;
        // Row i of DICCIONARIOS fills map i, so one index fits both arrays without translation.
        // codigo_de and claves_catalogo keep the same correspondence.
        for (std::size_t i = 0; i < DICCIONARIOS.size(); ++i) {
            for (const auto& entrada : DICCIONARIOS[i].entradas) {
                // emplace leaves an existing key alone: of two equal keys the first wins and the
                // second text is dropped without notice. claves_catalogo would still list both,
                // which is how such a repeat can be found.
                resultado[i].emplace(entrada.clave, entrada.texto);
            }
        }
        return resultado;
    }();
    return indices[indice];
}

// Hands out the language code as a std::string that outlives the call. The catalogue holds it as a
// string_view, while idioma_actual returns a const std::string&, so a string made on the spot
// would be destroyed before the caller could read it. These static copies give the reference
// something lasting to point at.
const std::string& codigo_de(std::size_t indice) {
    static const std::array<std::string, DICCIONARIOS.size()> codigos = [] {
        std::array<std::string, DICCIONARIOS.size()> resultado;
        for (std::size_t i = 0; i < DICCIONARIOS.size(); ++i) {
            resultado[i] = std::string(DICCIONARIOS[i].idioma);
        }
        return resultado;
    }();
    // Not range-checked. idioma_actual passes the value of g_idioma_activo, which is written only
    // with INDICE_ESPANOL or a position that indice_idioma found, so it names an existing row.
    return codigos[indice];
}

// Decodes with an explicit length because a string_view need not end in a null byte: the key that
// t returns as a last resort may be a slice of a longer string, and reading up to a terminator
// would run past its end. The result owns its characters, so it does not depend on the view
// afterwards. An empty view gives an empty QString.
QString desde_utf8(std::string_view texto) {
    return QString::fromUtf8(texto.data(), static_cast<qsizetype>(texto.size()));
}

// The active language as an index into DICCIONARIOS; an atomic so that a stray read from a
// worker thread is not a data race.
std::atomic<std::size_t> g_idioma_activo{INDICE_ESPANOL};

// Writes one parameter the way it appears inside a sentence. The branch follows the type stored in
// the QVariant, so that numbers get the same plain form in both languages: QString::number ignores
// the locale, and 1234567 comes out without group separators. No result means the value has no
// text form, and reemplazar then gives up on the whole text.
std::optional<QString> texto_parametro(const QVariant& valor) {
    switch (valor.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        // The four signed types above fit in 64 bits without loss, so sign and range survive: an
        // int of -5 gives "-5", and one of 0 gives "0" rather than an empty text.
        return QString::number(valor.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        // Unsigned values need a branch of their own. Read as signed, anything from
        // 9223372036854775808 up would turn negative, and 18446744073709551615 would be shown as
        // -1.
        return QString::number(valor.toULongLong());
    // The shortest form drops trailing zeros, so a double of 1.50 gives "1.5". A value that needs
    // fixed decimals, grouping or a unit has to arrive already formatted as a string, which the
    // default branch inserts as it is.
    case QMetaType::Double:
    case QMetaType::Float:
        // Plain decimal, never an exponent: 42.5 -> "42.5", 42.0 -> "42".
        return QString::number(valor.toDouble(), 'f', QLocale::FloatingPointShortest);
    default:
        // Strings land here, with the other types QVariant can turn into a QString; a bool gives
        // "true" or "false" whichever language is active. A QVariant that holds nothing is ruled
        // out before its type is asked about, so a forgotten value does not pass as an empty text.
        if (valor.isValid() && valor.canConvert<QString>()) {
            return valor.toString();
        }
        // Distinct from an empty QString, which is a legitimate value and leaves nothing where the
        // placeholder stood. Here no text could be made at all, and the caller must not go on with
        // a sentence that lacks a word.
        return std::nullopt;
    }
}

// Decides whether what stands between two braces can be a placeholder name. ASCII letters, digits
// and underscores pass in any position, so "usado" and "0" are names, while "a b", "año" and
// "valor:.2f" are not. The last one shows that format specifiers are not supported: a number's
// form is settled in texto_parametro or by the caller.
bool es_nombre_simple(QStringView nombre) {
    // Without this test the loop below would find no character to object to, and "{}" would count
    // as a placeholder with an empty name.
    if (nombre.isEmpty()) {
        return false;
    }
    for (const QChar c : nombre) {
        // The ranges are spelled out because QChar's own letter and digit tests also accept other
        // scripts and accented letters. Within ASCII each character is one byte in UTF-8, which
        // keeps the later comparison with the parameters' narrow names simple. Half of a surrogate
        // pair lies outside the ranges too, so an emoji is refused.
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
    // Built apart from `texto`, which stays untouched: an early return below throws this partial
    // result away, and t still has the stored text to show.
    QString resultado;
    // A first guess and not a limit. Values may be longer than the placeholders they replace, and
    // append then grows the string.
    resultado.reserve(texto.size());
    // Counts UTF-16 units, as size, indexOf and mid do. A character that needs two units is copied
    // in two passes as ordinary text, since neither half can equal a brace.
    qsizetype i = 0;
    while (i < texto.size()) {
        const QChar c = texto[i];
        // A closing brace that belongs to a placeholder is stepped over together with it at the
        // end of the loop, so one met here has no partner. Doubling is no escape either: in "}}"
        // the first one already ends the attempt.
        if (c == u'}') {
            return std::nullopt;
        }
        // Whatever is not a brace is copied as it stands, line breaks and tags included, so the
        // layout written in the catalogue reaches the screen.
        if (c != u'{') {
            resultado.append(c);
            ++i;
            continue;
        }
        // Takes the nearest closing brace. In "Ver en {nube}" i is 7 and cierre is 12, so mid(8,
        // 4) yields "nube" and the next pass would start at 13, the end of the text.
        const qsizetype cierre = texto.indexOf(u'}', i + 1);
        // indexOf answers -1 when no closing brace follows, as in "Ver en {nube". Without this
        // stop the length worked out below would be negative.
        if (cierre < 0) {
            return std::nullopt;
        }
        // A view into `texto`, so no characters are copied; it is valid because `texto` outlives
        // the loop. The + 1 and - 1 leave both braces out, and for "{}" the length comes to 0.
        const QStringView nombre = QStringView(texto).mid(i + 1, cierre - i - 1);
        // This also catches an opening brace inside the name: in "{a{nube}" the nearest closing
        // brace yields "a{nube", which holds a character that is not allowed. The inner
        // placeholder is therefore not filled on its own, and the text counts as malformed.
        if (!es_nombre_simple(nombre)) {
            return std::nullopt;
        }
        // Has to be a named variable: nombre_sv points into this buffer, and a temporary
        // QByteArray would be gone by the time the search reads it. The conversion is needed
        // because the parameters carry narrow names while the text is UTF-16.
        const QByteArray nombre_utf8 = nombre.toUtf8();
        const std::string_view nombre_sv(nombre_utf8.constData(),
                                         static_cast<std::size_t>(nombre_utf8.size()));
        // Walks the parameters in their own order and takes the first one with this name.
        // Parameters the text does not mention are passed over without complaint, so a caller can
        // hand one set of values to texts that use different parts of it. The walk is repeated for
        // each placeholder, which suits the few values a sentence carries.
        const auto encontrado =
            std::find_if(parametros.begin(), parametros.end(),
                         [&](const auto& parametro) { return parametro.first == nombre_sv; });
        // One missing value holds back the whole text. With `usado` given but not `limite`,
        // "Almacenamiento: {usado} de {limite} usados ({porcentaje}%)" comes back from t with its
        // three placeholders unfilled, the first included.
        if (encontrado == parametros.end()) {
            return std::nullopt;
        }
        const auto valor = texto_parametro(encontrado->second);
        // The name exists but its value has no text form, as with an empty QVariant. It is treated
        // like a missing parameter and not like a blank, so the mistake stays visible.
        if (!valor) {
            return std::nullopt;
        }
        // The value goes into the result while the scan continues in `texto`, so braces inside a
        // value are never looked at. A file called "{nube}.txt" passed as `nombre` therefore
        // appears under that very name, neither expanded nor making the call give up.
        resultado.append(*valor);
        // Jumps past the closing brace. cierre is greater than i, so this step moves forward like
        // the one for ordinary characters, and the loop is sure to end.
        i = cierre + 1;
    }
    // Reached only when each placeholder got its value. A text without placeholders comes out
    // equal to the input, and an empty one gives an empty QString, which is still a result and not
    // a refusal.
    return resultado;
}

} // namespace

// Returns the one shared GestorI18n. `idioma_inicial` counts only on the call that creates it, and
// later calls ignore the argument. _t and the two global language functions come through here
// without naming a language, so if one of them runs first the default is taken, and a later
// obtener_instancia("en") does not change it: that takes establecer_idioma.
GestorI18n& GestorI18n::obtener_instancia(const std::string& idioma_inicial) {
    // Created on first use, and once even if several threads get here together. A text can thus be
    // requested from another file's start-up code without depending on the order in which globals
    // are initialised: g_idioma_activo is initialised from a constant, and the lookup maps are
    // static locals as well.
    static GestorI18n instancia(idioma_inicial);
    return instancia;
}

// The chosen language goes into the file's atomic, which is where t and idioma_actual read it
// back. An unknown code is not reported: value_or turns "fr" into Spanish here, whereas
// establecer_idioma answers false to the same code.
GestorI18n::GestorI18n(const std::string& idioma_inicial) {
    g_idioma_activo.store(indice_idioma(idioma_inicial).value_or(INDICE_ESPANOL));
}

// Switches the language for later lookups. The code is checked before anything is stored, so after
// a false the previous language is still active: with English on, a request for "fr" leaves
// English and does not fall back to Spanish. Texts fetched earlier are QStrings of their own and
// keep the old language, so whoever shows them has to ask for them again after a switch.
bool GestorI18n::establecer_idioma(const std::string& idioma) {
    const auto indice = indice_idioma(idioma);
    if (!indice) {
        return false;
    }
    // This one store is the whole switch, as the maps do not depend on which language is active. A
    // lookup running in another thread sees either the old index or the new one, and finishes in
    // the language it read.
    g_idioma_activo.store(*indice);
    // True means that the code is known, not that the language changed: asking again for the one
    // already active gives true as well. A caller that wants to skip needless work has to compare
    // with idioma_actual beforehand.
    return true;
}

// The reference names an entry of codigo_de's static table and not a variable that follows the
// setting. After a switch from "es" to "en", a reference taken earlier still reads "es"; call
// again to learn the current language.
const std::string& GestorI18n::idioma_actual() const {
    return codigo_de(g_idioma_activo.load());
}

// Looks a key up and fills its placeholders. It has no error result: the order is active language,
// then Spanish, then the key itself, so there is something to show in each case. With English
// active, "inicio_ver_en" and nube = "Dropbox" find "View in {nube}" and give "View in Dropbox".
// The fallback works key by key, so a single Spanish sentence can appear among English ones
// without affecting the rest.
QString GestorI18n::t(std::string_view clave, const ParametrosTexto& parametros) const {
    // The atomic is read once and its map kept by reference. If it were read again for the
    // comparison with end(), a language switch in between could set an iterator of one map against
    // the end of another, which is undefined behaviour.
    const auto& activos = textos_de(g_idioma_activo.load());
    auto encontrado = activos.find(clave);
    if (encontrado == activos.end()) {
        // With Spanish active this searches the same map again and misses again, which costs one
        // lookup and saves a special case. From here on `encontrado` belongs to the Spanish map,
        // so it must be compared with that map's end and no longer with that of `activos`.
        const auto& espanol = textos_de(INDICE_ESPANOL);
        encontrado = espanol.find(clave);
        if (encontrado == espanol.end()) {
            // An unknown key shows up under its own name, so a mistyped "btn_guardr" would put
            // exactly that on the button and point at the entry to look for. Parameters are not
            // applied on this path. The caller cannot tell this result from a found text;
            // texto_catalogo makes that distinction.
            return desde_utf8(clave);
        }
    }
    // Decoded before the replacement because it is also the answer if the replacement gives up.
    // Which catalogue supplied it no longer matters: a Spanish fallback gets its placeholders
    // filled in the same way.
    const QString texto = desde_utf8(encontrado->second);
    // Without parameters the text is not scanned at all. One that has placeholders comes back with
    // them in place, for instance "Ver en {nube}", and one with stray braces is returned as
    // written.
    if (parametros.empty()) {
        return texto;
    }
    // "{vinculadas} de 4 nubes vinculadas" with vinculadas = 2 gives "2 de 4 nubes vinculadas".
    // When reemplazar gives up, the stored text is returned and the failure is neither logged nor
    // thrown, so braces visible on screen are the sign of a parameter that is missing, misnamed or
    // without a text form.
    return reemplazar(texto, parametros).value_or(texto);
}

// Shorthand for code that does not hold the manager. Each call reads the active language anew, so
// the result follows a switch; keeping it in a static variable would freeze the language of the
// first call.
QString _t(std::string_view clave, const ParametrosTexto& parametros) {
    return GestorI18n::obtener_instancia().t(clave, parametros);
}

// Passes on the verdict of establecer_idioma, so an unknown code gives false and leaves the
// language as it was. If this is the first use of the manager, the instance is created with its
// default language and then switched.
bool establecer_idioma_global(const std::string& idioma) {
    return GestorI18n::obtener_instancia().establecer_idioma(idioma);
}

// Returns a copy where idioma_actual returns a reference, so the caller gets a snapshot of its own
// to keep or alter.
std::string obtener_idioma_global() {
    return GestorI18n::obtener_instancia().idioma_actual();
}

// Lists a catalogue's keys in the order they are written. They are taken from the array and not
// from the hash map, which has no such order and merges repeated keys. Comparing the lists of "es"
// and "en" position by position therefore reveals a missing, extra, repeated or misplaced key. An
// unknown code gives an empty list, not the Spanish one.
const std::vector<std::string_view>& claves_catalogo(const std::string& idioma) {
    // Filled on the first call for both languages and not changed afterwards, so the references
    // handed out stay valid, and several threads can read the lists at the same time.
    static const std::array<std::vector<std::string_view>, DICCIONARIOS.size()> claves = [] {
        std::array<std::vector<std::string_view>, DICCIONARIOS.size()> resultado;
        for (std::size_t i = 0; i < DICCIONARIOS.size(); ++i) {
            for (const auto& entrada : DICCIONARIOS[i].entradas) {
                resultado[i].push_back(entrada.clave);
            }
        }
        return resultado;
    }();
    // Static because the function returns a reference: an empty vector local to the call would be
    // destroyed on return.
    static const std::vector<std::string_view> vacio;
    const auto indice = indice_idioma(idioma);
    // Both branches name const vectors with static lifetime, so the conditional yields one of
    // those objects itself. Writing an empty vector in place of `vacio` would turn the whole
    // expression into a temporary, and the returned reference would dangle for known languages
    // too.
    return indice ? claves[*indice] : vacio;
}

// Reads one entry of a named language without the help t gives: the active language plays no part,
// Spanish does not stand in for a missing key, and placeholders stay as written. "en" with
// "btn_guardar" gives "Save" even while the interface is in Spanish. That makes it the way to find
// a gap in a catalogue, which t would cover up.
std::optional<QString> texto_catalogo(const std::string& idioma, std::string_view clave) {
    const auto indice = indice_idioma(idioma);
    if (!indice) {
        return std::nullopt;
    }
    const auto& textos = textos_de(*indice);
    const auto encontrado = textos.find(clave);
    // The answer is the same as for an unknown language. A caller that must tell the two apart can
    // ask claves_catalogo, whose list is empty for an unknown code and filled for the two known
    // ones.
    if (encontrado == textos.end()) {
        return std::nullopt;
    }
    return desde_utf8(encontrado->second);
}

} // namespace tarvelin
