#include "core/aplicacion/textos_motor.h"
#include "utils/i18n.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvelin {
namespace {

class TextosMotor : public ::testing::Test {
protected:
    void TearDown() override { establecer_idioma_global("es"); }
};

// Every status line and notice the engine words is shown as it came in Spanish and in English
// in an English window; anything else goes through untouched.
TEST_F(TextosMotor, LasLineasDelMotorSiguenElIdiomaDeLaVentana) {
    struct Caso {
        std::string es;
        std::string en;
    };
    const std::vector<Caso> casos = {
        {"Analizando árbol de archivos local...", "Analyzing the local file tree..."},
        {"Comparando estructura con la nube...", "Comparing structure with the cloud..."},
        {"¡Estructura 100% sincronizada y al día!", "Structure 100% synced and up to date!"},
        {"Sincronización interrumpida por error.", "Sync interrupted by an error."},
        {"Sincronización interrumpida", "Sync interrupted"},
        {"Sincronizando: 12 subidas y 3 limpiezas (Hilos: x5)",
         "Syncing: 12 uploads and 3 clean-ups (Threads: x5)"},
        {"Sincronización finalizada: 15 elementos procesados.",
         "Sync finished: 15 items processed."},
        {"[Fallo] No fue posible subir 'a.txt'", "[Fallo] No fue posible subir 'a.txt'"},
        // Sign-in errors, their details put in the language too.
        {"Error durante la vinculación de Dropbox: esta compilación no trae clave de aplicación "
         "de Dropbox (ajuste TARVELIN_DROPBOX_APP_KEY).",
         "Error while linking Dropbox: this build carries no Dropbox app key (setting "
         "TARVELIN_DROPBOX_APP_KEY)."},
        {"Error de conexión con OneDrive: Se canceló la espera de la autorización del navegador.",
         "Connection error with OneDrive: The wait for the browser's authorization was "
         "cancelled."},
        {"Error durante la vinculación de Dropbox: No se pudo abrir el puerto 53683 en 127.0.0.1 "
         "para recibir la autorización del navegador: Address in use",
         "Error while linking Dropbox: Could not open port 53683 on 127.0.0.1 to receive the "
         "browser's authorization: Address in use"},
        {"Dropbox rechazó el canje de token (400): invalid_grant",
         "Dropbox refused the token exchange (400): invalid_grant"},
        {"Verificando credenciales en https://nube.ejemplo.org/dav...",
         "Checking credentials at https://nube.ejemplo.org/dav..."},
        // A cloud registered without texts of its own.
        {"Iniciando conexión con Cúmulo Nube...", "Starting the connection with Cúmulo Nube..."},
        {"No se pudo completar la autenticación con Cúmulo Nube.",
         "The sign-in with Cúmulo Nube could not be completed."},
        {"Error de conexión con Cúmulo Nube: Se canceló la espera de la autorización del "
         "navegador.",
         "Connection error with Cúmulo Nube: The wait for the browser's authorization was "
         "cancelled."},
        // A cloud's name for an account without one of its own.
        {"Usuario WebDAV", "WebDAV user"},
        {"Usuario Dropbox", "Dropbox User"},
        // Name checks, with the cloud's reason.
        {"El nombre no es válido: «NUL» es un nombre reservado",
         "The name is not valid: «NUL» is a reserved name"},
        {"El nombre no es válido: tiene más de 255 caracteres",
         "The name is not valid: it is longer than 255 characters"},
        // The mirror guard's reasons, one a line.
        {"Modo espejo: se eliminarían 9 de 10 elementos remotos de /datos/Fotos (límite: 50 % o "
         "1000).\nModo espejo: no se pudo contar el contenido remoto de las carpetas que se "
         "eliminarían de /datos/Obra.",
         "Mirror mode: 9 of 10 remote items of /datos/Fotos would be deleted (limit: 50 % or "
         "1000).\nMirror mode: the remote contents of the folders that would be deleted from "
         "/datos/Obra could not be counted."},
        // A single file's upload and the explorer's folder creation.
        {"No fue posible subir 'a.txt' a Dropbox: Fallo al subir",
         "'a.txt' could not be uploaded to Dropbox: Upload failed"},
        {"Carpeta 'Obra' creada en Google Drive.", "Folder 'Obra' created in Google Drive."},
        {"No se pudo leer la carpeta de OneDrive: HTTP 503",
         "The folder of OneDrive could not be read: HTTP 503"},
        {"[Error] No se pudo guardar la configuración en /datos/config_sync.json (¿disco lleno o "
         "sin permiso?); los cambios se perderán al cerrar.",
         "[Error] The settings could not be saved to /datos/config_sync.json (disk full or no "
         "permission?); the changes will be lost on closing."},
        // A user's folder that happens to share a word with a root name is left alone.
        {"Inicio", "Inicio"},
    };
    for (const auto& c : casos) {
        establecer_idioma_global("es");
        EXPECT_EQ(texto_motor_en_idioma(c.es), c.es);
        establecer_idioma_global("en");
        EXPECT_EQ(texto_motor_en_idioma(c.es), c.en);
    }
}

// A remote location shows its cloud's root in the window's language; the cloud's folder names
// after it stay as they are, and stored paths keep the Spanish root.
TEST_F(TextosMotor, LasRaicesDeLasNubesSiguenElIdioma) {
    const std::vector<std::pair<QString, QString>> casos = {
        {"Mi unidad", "My Drive"},
        {"Mi unidad / Fotos / Inicio", "My Drive / Fotos / Inicio"},
        {"Raíz WebDAV / Obra", "WebDAV root / Obra"},
        {"Inicio Dropbox / x", "Dropbox home / x"},
        {"Raíz OneDrive", "OneDrive root"},
        {"Inicio", "Home"},
        {"Google Drive / Fotos", "Google Drive / Fotos"},
    };
    for (const auto& [es, en] : casos) {
        establecer_idioma_global("es");
        EXPECT_EQ(ruta_remota_en_idioma(es), es);
        establecer_idioma_global("en");
        EXPECT_EQ(ruta_remota_en_idioma(es), en);
    }
}

} // namespace
} // namespace tarvelin
