# Settings supplied with the build. None of the real values is committed: a release build
# passes them with -D. Empty client ids make that cloud's sign-in fail with a clear message.
set(TARVELIN_GOOGLE_CLIENT_ID "" CACHE STRING "Google OAuth client id")
set(TARVELIN_GOOGLE_CLIENT_SECRET "" CACHE STRING "Google OAuth client secret")
set(TARVELIN_DROPBOX_APP_KEY "" CACHE STRING "Dropbox app key")
set(TARVELIN_MS_CLIENT_ID "" CACHE STRING "Microsoft application (client) id")
set(TARVELIN_MS_CLIENT_SECRET "" CACHE STRING "Microsoft client secret")
set(TARVELIN_URL_MANIFIESTO "" CACHE STRING "Update manifest address (version.json)")
set(TARVELIN_URL_VENDEDOR "" CACHE STRING "Vendor web page")
set(TARVELIN_EDITOR_INSTALADOR "" CACHE STRING "Expected signer of the installer")

# Entropy constants of the credential seal. They must never change between versions of a
# product line, or stored sign-ins can no longer be opened. The defaults are for development
# builds only and are deliberately not secrets.
set(TARVELIN_ENTROPIA_APLICACION "tarvelin-dev-entropy-not-a-secret-000040"
    CACHE STRING "Seal entropy (40 ASCII bytes)")
set(TARVELIN_ENTROPIA_LEGADA "legacy-dev-entropy-not-a-secret-000000041"
    CACHE STRING "Seal entropy of the older product generation (41 ASCII bytes)")

string(LENGTH "${TARVELIN_ENTROPIA_APLICACION}" _len_app)
string(LENGTH "${TARVELIN_ENTROPIA_LEGADA}" _len_leg)
if(NOT _len_app EQUAL 40 OR NOT _len_leg EQUAL 41)
    message(FATAL_ERROR "The seal entropy constants must be 40 and 41 ASCII bytes long")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/tarvelin_ajustes.h.in
               ${CMAKE_BINARY_DIR}/generado/tarvelin_ajustes.h @ONLY)
