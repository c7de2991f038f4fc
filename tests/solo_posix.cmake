# Fixtures and test programs left out of the Windows build. Each name leaves this list when it
# builds and passes there; the Windows backends have their own tests in tests/windows.
# The emulator and Apache fixtures start their servers with fork/posix_spawn; the Windows tests
# reach them on the Linux side over loopback instead (tests/windows).
set(TARVELIN_FIXTURES_SOLO_POSIX "emulador|nubes_conformidad|proxy_fallos|servidor_webdav")
set(TARVELIN_PRUEBAS_SOLO_POSIX
    # They start Apache or the emulator through the fixtures above.
    test_archivos_individuales test_conformidad_motor test_conformidad_nubes test_deriva_remota
    test_dialogo_cuentas test_flujo_google test_huella_subida test_listados_excesivos
    test_listados_reales test_motor_cambios_google test_motor_cambios_proveedores
    test_motor_cambios_webdav test_motor_fallos_nube test_motor_subida_verificada
    test_motor_webdav test_nube_local_google test_operaciones_google_drive
    test_proveedor_google_drive test_proveedor_onedrive test_servicio_google_drive
    test_subidas_google_drive
    # They start the program with posix_spawn (tests/integracion/programa_tarvelin.h).
    test_destino_hostil test_instancia_unica test_linea_comandos test_linea_comandos_deriva
    test_linea_comandos_fallos test_linea_comandos_nombres test_linea_comandos_reanudacion
    test_linea_comandos_verificacion test_promesa_aleatoria
    # A TLS server of cpp-httplib (built with OpenSSL only on Linux) and setenv.
    test_actualizador test_dialogo_actualizacion
    # POSIX calls in the test itself: setenv (XDG folders), geteuid, lstat, mkfifo, utimensat,
    # arpa/inet.h, or stat() of permission bits through path::c_str() taken as char*.
    test_almacenamiento_protegido test_canal_usuario test_configuracion_sync test_directorio
    test_escritorio test_formato test_gestor_cache test_motor_google test_motor_memoria
    test_proveedor_dropbox test_proveedor_webdav test_receptores_oauth test_ruta_datos
    # Builds; under Wine the cases of a folder made (or moved in) after the watch began miss the
    # files inside it. Not yet sorted into a fault of the Windows watcher or of Wine's subtree watch.
    test_observador
    # Pass under Wine one after another in a prefix used before, even beside the other window
    # tests (scripts/windows/probar runs those one at a time); in a newly made prefix the toasts'
    # and notices' closes are not seen within the test's wait, and the start tab's run hangs.
    test_componentes test_inicio
    # Window tests that build but hang under Wine: a message box opened with exec() is never
    # answered by the test's timer.
    test_cajas test_tab_ajustes test_ventana_ingles
    # Not yet tried under Wine: registers a fifth cloud and walks the whole window.
    test_nube_registrada
)
