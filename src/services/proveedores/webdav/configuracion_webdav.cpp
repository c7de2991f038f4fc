/*
 * Converts the WebDAV settings between a struct, JSON text and a protected file. Saving encodes
 * the password, writes the JSON and passes it to the protected storage; loading runs the same
 * steps backwards. Loading fills a struct of empty texts field by field and returns it at the
 * first unusable one, so callers detect a partial result by asking whether the settings are
 * complete.
 */
#include "services/proveedores/webdav/configuracion_webdav.h"
#include "utils/json_seguro.h"

#include <optional>
#include <system_error>

#include <QByteArray>
#include <nlohmann/json.hpp>

#include "services/proveedores/webdav/rutas_webdav.h"
#include "utils/almacenamiento_protegido.h"

namespace tarvelin::webdav {

namespace {

using JsonOrdenado = nlohmann::ordered_json;

// Base64 lets a password with bytes that are not valid UTF-8 survive the JSON text unchanged.
std::string a_base64(const std::string& texto) {
    return QByteArray(texto.data(), static_cast<qsizetype>(texto.size())).toBase64().toStdString();
}

std::optional<std::string> de_base64(const std::string& texto) {
    // With the abort option a stray character makes decoding fail; the default would skip it and
    // return a different password.
    auto resultado = QByteArray::fromBase64Encoding(QByteArray::fromStdString(texto),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    if (!resultado) {
        return std::nullopt;
    }
    return resultado.decoded.toStdString();
}

// The text under `clave`: "" when missing, none when present but not a text.
std::optional<std::string> texto_de(const JsonOrdenado& objeto, const char* clave) {
    const auto it = objeto.find(clave);
    if (it == objeto.end()) {
        return std::string();
    }
    if (!it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

} // namespace

std::string serializar_configuracion(const ConfiguracionWebDAV& config) {
    JsonOrdenado objeto = {
        {"url_servidor", config.url_servidor},
        {"usuario", config.usuario},
        {"contrasena_b64", a_base64(config.contrasena)},
    };
    // With `replace`, invalid UTF-8 in the URL or user name becomes U+FFFD; the default handler
    // would throw.
    return objeto.dump(2, ' ', false, JsonOrdenado::error_handler_t::replace);
}

ConfiguracionWebDAV interpretar_configuracion(std::string_view contenido) {
    ConfiguracionWebDAV config;
    const auto objeto = interpretar_json<JsonOrdenado>(contenido);
    if (!objeto.is_object()) {
        return config;
    }
    auto url = texto_de(objeto, "url_servidor");
    // None means a wrong type and stops the reading; a missing key arrives as "" and lets it go
    // on.
    if (!url) {
        return config;
    }
    config.url_servidor = sin_barras_finales(*url);
    auto usuario = texto_de(objeto, "usuario");
    if (!usuario) {
        return config;
    }
    config.usuario = std::move(*usuario);
    auto cifrada = texto_de(objeto, "contrasena_b64");
    if (!cifrada || cifrada->empty()) {
        return config;
    }
    // A password that does not decode stays empty, which makes `completa()` false.
    if (auto contrasena = de_base64(*cifrada)) {
        config.contrasena = std::move(*contrasena);
    }
    return config;
}

ConfiguracionWebDAV leer_configuracion(const std::filesystem::path& ruta) {
    std::error_code ec;
    // A missing file, the normal state before the first save, is answered without asking the
    // protected storage.
    if (!std::filesystem::exists(ruta, ec)) {
        return {};
    }
    return interpretar_configuracion(leer_archivo_protegido(ruta));
}

bool escribir_configuracion(const std::filesystem::path& ruta, const ConfiguracionWebDAV& config) {
    std::error_code ec;
    // An error here is not reported on its own; the result is that of the save below.
    std::filesystem::create_directories(ruta.parent_path(), ec);
    return guardar_archivo_protegido(ruta, serializar_configuracion(config));
}

} // namespace tarvelin::webdav
