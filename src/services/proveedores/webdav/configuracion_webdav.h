// The WebDAV settings file "webdav_config.json": server URL, user name and the password in
// Base64, as a JSON object indented by 2, sealed through the protected storage. Plain JSON files
// of earlier versions are read the same way and sealed at the next save.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tarvelin::webdav {

inline constexpr const char* NOMBRE_ARCHIVO_CONFIG = "webdav_config.json";

struct ConfiguracionWebDAV {
    std::string url_servidor; // without trailing "/"
    std::string usuario;
    std::string contrasena;

    // URL, user name and password all non-empty.
    bool completa() const {
        return !url_servidor.empty() && !usuario.empty() && !contrasena.empty();
    }
};

// The file's JSON text. Holds the password (in Base64): only ever written sealed.
std::string serializar_configuracion(const ConfiguracionWebDAV& config);

// Fields in the order URL (trailing "/" removed), user name, password; missing keys give empty
// texts. A malformed document or a key of the wrong type stops the reading there, keeping the
// fields read before it.
ConfiguracionWebDAV interpretar_configuracion(std::string_view contenido);

// Reading and writing through the protected storage; errors give an empty configuration or
// false, never an exception.
ConfiguracionWebDAV leer_configuracion(const std::filesystem::path& ruta);
bool escribir_configuracion(const std::filesystem::path& ruta, const ConfiguracionWebDAV& config);

} // namespace tarvelin::webdav
