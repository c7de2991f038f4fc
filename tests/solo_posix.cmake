# Fixtures and test programs left out of the Windows build because they still call POSIX
# (tests/fixtures/directorio_temporal.h: mkdtemp, setenv; the emulator and Apache fixtures: fork,
# posix_spawn, sys/*.h; some tests: sys/stat.h, sys/socket.h, unistd.h). Each name leaves this
# list when it gets a portable form; the Windows backends have their own tests in tests/windows.
set(TARVELIN_FIXTURES_SOLO_POSIX "emulador|nubes_conformidad|proxy_fallos|servidor_webdav")
set(TARVELIN_PRUEBAS_SOLO_POSIX
    test_actualizador test_almacenamiento_protegido test_archivos_individuales test_argumentos
    test_canal_usuario test_configuracion_sync test_conformidad_motor test_conformidad_nubes
    test_credenciales_google test_deriva_remota test_destino_hostil test_diario_cache
    test_directorio test_dropbox_hash test_ejecutor_guardia test_escritorio test_fin_hilos_motor
    test_flujo_google test_formato test_gestor_cache test_hilos_autenticacion test_huella_subida
    test_instancia_unica test_linea_comandos test_linea_comandos_deriva
    test_linea_comandos_fallos test_linea_comandos_nombres test_linea_comandos_reanudacion
    test_linea_comandos_verificacion test_listados_excesivos test_motor_cambios_google
    test_motor_cambios_proveedores test_motor_cambios_webdav test_motor_fallos_nube
    test_motor_google test_motor_memoria test_motor_subida_verificada test_motor_webdav
    test_nombres_destino test_nube_local_google test_nucleo_ajustes test_nucleo_destinos
    test_nucleo_ejecuciones test_nucleo_guardia_carpetas test_observador test_onedrive_formato
    test_onedrive_quickxorhash test_operaciones_google_drive test_planificador
    test_promesa_aleatoria test_proveedor_dropbox test_proveedor_google_drive
    test_proveedor_onedrive test_proveedor_webdav test_receptores_oauth test_registro_fallos
    test_reintentos_http test_ruta_datos test_servicio_google_drive test_subidas_google_drive
    test_textos_servidor_hostiles test_tokens_oauth
)
# These build, but their cases spell local paths the POSIX way ("/datos/...", "/home/ana/...");
# under Windows such a path becomes "\datos" or "Z:\datos" and the expected values no longer hold.
list(APPEND TARVELIN_PRUEBAS_SOLO_POSIX
    test_exclusiones test_gestor_eventos_locales test_registros_sincronizacion
)
# The window's tests build their window over a private data folder of
# tests/fixtures/directorio_temporal.h (mkdtemp, setenv).
list(APPEND TARVELIN_PRUEBAS_SOLO_POSIX
    test_cajas test_componentes test_dialogo_actualizacion test_dialogo_cuentas test_estilo
    test_explorador test_iconos test_inicio test_listados_reales test_nube_registrada
    test_selectores_nube
    test_tab_ajustes test_ventana test_ventana_ingles
)
