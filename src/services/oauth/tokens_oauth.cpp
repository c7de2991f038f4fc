#include "services/oauth/tokens_oauth.h"

#include <system_error>

#include "plataforma/sistema.h"
#include "services/proveedores/registros_nube.h"
#include "utils/json_seguro.h"

namespace tarvelin::oauth {

namespace fs = std::filesystem;

namespace {

constexpr const char* CARPETA_DATOS = "Tarvelin Enterprise";
constexpr const char* CARPETA_DATOS_LEGADA = "Sorvane Enterprise";

// A token value: text, or empty for null or absent. False for any other type.
bool leer_token(const Json& objeto, const char* clave, std::string& destino) {
    auto it = objeto.find(clave);
    if (it == objeto.end() || it->is_null()) {
        destino.clear();
        return true;
    }
    if (!it->is_string()) {
        return false;
    }
    destino = it->get<std::string>();
    return true;
}

Json texto_o_nulo(const std::string& texto) {
    return texto.empty() ? Json(nullptr) : Json(texto);
}

} // namespace

std::optional<TokensOAuth> leer_tokens(std::string_view texto) {
    const Json j = interpretar_json<Json>(texto);
    if (!j.is_object()) {
        return std::nullopt;
    }
    TokensOAuth tokens;
    if (!leer_token(j, "access_token", tokens.access_token) ||
        !leer_token(j, "refresh_token", tokens.refresh_token)) {
        return std::nullopt;
    }
    if (auto it = j.find("expires_at"); it != j.end() && !it->is_null()) {
        auto fecha = it->is_number() ? real_acotado(*it, 0.0, FECHA_MAXIMA_S) : std::nullopt;
        if (!fecha) {
            return std::nullopt;
        }
        tokens.expires_at = *fecha;
    }
    return tokens;
}

std::string escribir_tokens(const TokensOAuth& tokens) {
    const Json j = {{"access_token", texto_o_nulo(tokens.access_token)},
                    {"refresh_token", texto_o_nulo(tokens.refresh_token)},
                    {"expires_at", tokens.expires_at}};
    return j.dump(2, ' ', false, Json::error_handler_t::replace);
}

fs::path ruta_en_datos_adoptada(std::string_view nombre_archivo) {
    const fs::path base = plataforma::directorio_base_datos();
    fs::path ruta = base / CARPETA_DATOS / nombre_archivo;
    const fs::path legado = base / CARPETA_DATOS_LEGADA / nombre_archivo;
    std::error_code ec;
    if (!fs::exists(ruta, ec) && fs::exists(legado, ec)) {
        fs::create_directories(ruta.parent_path(), ec);
        fs::copy_file(legado, ruta, fs::copy_options::skip_existing, ec);
    }
    return ruta;
}

} // namespace tarvelin::oauth
