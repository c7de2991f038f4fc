/*
 * Turns Dropbox API failures into HTTP answers and normalises path text for comparison. The three
 * builders return an exception object carrying a status and either a JSON union or null, and
 * escribir_error later picks the body format from that null alone. The formatter for bare status
 * codes goes through the same writer for 401 and 409, so those bodies match the ones thrown by
 * handlers. The text helpers work on raw bytes and keep no state between calls.
 */
#include "errores_dropbox.h"

#include "services/proveedores/plegado_mayusculas.h"

namespace tarvelin::nube_local::dropbox {

// The text "conflict" only becomes what(); the body sent is built from the union.
ErrorDropbox error_ruta(Json error) {
    return ErrorDropbox(409, std::move(error), "conflict");
}

// The null union is what makes escribir_error send the message as plain text.
ErrorDropbox error_peticion(const std::string& funcion, const std::string& mensaje) {
    return ErrorDropbox(400, nullptr,
                        "Error in call to API function \"" + funcion + "\": " + mensaje);
}

ErrorDropbox error_token(const std::string& etiqueta) {
    return ErrorDropbox(401, Json{{".tag", etiqueta}}, etiqueta);
}

// Follows the tags inwards: {".tag": "path", "reason": {".tag": "conflict", "conflict": {".tag":
// "file"}}} gives "path/conflict/file/..". A value with no string tag gives just "..".
std::string resumen_error(const Json& error) {
    std::string resumen;
    const Json* actual = &error;
    // At most eight tags are read, which bounds the summary however deep the union is.
    for (int profundidad = 0; profundidad < 8 && actual->is_object(); ++profundidad) {
        auto etiqueta = actual->find(".tag");
        if (etiqueta == actual->end() || !etiqueta->is_string()) {
            break;
        }
        const auto tag = etiqueta->get<std::string>();
        resumen += tag + "/";
        auto interior = actual->find(tag);
        if (interior == actual->end() || !interior->is_object()) {
            // A struct member is written flat beside the tag; upload errors name the write
            // failure in its "reason".
            interior = actual->find("reason");
            if (interior == actual->end() || !interior->is_object()) {
                break;
            }
        }
        actual = &*interior;
    }
    return resumen + "..";
}

void escribir_error(httplib::Response& res, const ErrorDropbox& e) {
    res.status = e.estado;
    if (e.error.is_null()) {
        res.set_content(e.what(), "text/plain; charset=utf-8");
        return;
    }
    Json cuerpo = {{"error_summary", resumen_error(e.error)}, {"error", e.error}};
    res.set_content(cuerpo.dump(), "application/json");
}

FormatoError formato_dropbox() {
    return [](httplib::Response& res, int estado, const std::string& mensaje) {
        switch (estado) {
        case 401:
            escribir_error(res, error_token("invalid_access_token"));
            return;
        case 409:
            escribir_error(res, error_ruta({{".tag", "other"}}));
            return;
        // Written by hand because this union has no ".tag" at its top level, so resumen_error
        // would yield only "..".
        case 429: {
            res.status = 429;
            Json cuerpo = {
                {"error_summary", "too_many_requests/.."},
                {"error", {{"reason", {{".tag", "too_many_requests"}}}, {"retry_after", 1}}}};
            res.set_content(cuerpo.dump(), "application/json");
            return;
        }
        default:
            res.status = estado;
            res.set_content(estado == 400 ? "Error in call to API function: " + mensaje : mensaje,
                            "text/plain; charset=utf-8");
        }
    };
}

namespace {

// Appends code point `c` as UTF-8.
void agregar_utf8(std::string& destino, char32_t c) {
    // The lead byte carries the high bits and each following byte six more: U+0439 becomes D0 B9.
    if (c < 0x80) {
        destino += static_cast<char>(c);
    } else if (c < 0x800) {
        destino += static_cast<char>(0xC0 | (c >> 6));
        destino += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        destino += static_cast<char>(0xE0 | (c >> 12));
        destino += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        destino += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        destino += static_cast<char>(0xF0 | (c >> 18));
        destino += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        destino += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        destino += static_cast<char>(0x80 | (c & 0x3F));
    }
}

char32_t minuscula(char32_t c) {
    // These ranges keep capitals 0x20 below their small letters. U+00D7 is the multiplication sign
    // and would otherwise turn into the division sign; U+03A2 is unassigned.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
        (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F)) {
        return c + 0x20;
    }
    // The small letter of U+0178 lies in Latin-1, so no offset rule covers it.
    if (c == 0x178) {
        return 0xFF;
    }
    // This Cyrillic row is 0x50 away from its small letters: U+0401 becomes U+0451.
    if (c >= 0x400 && c <= 0x40F) {
        return c + 0x50;
    }
    // Latin Extended-A pairs capitals and small letters side by side; the run from U+0139 to
    // U+0148 and from U+0179 to U+017E has the capital on the odd code point.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
        return (c % 2 == 0) ? c + 1 : c;
    }
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
        return (c % 2 == 1) ? c + 1 : c;
    }
    return c;
}

} // namespace

std::string minusculas_utf8(std::string_view texto) {
    std::string resultado;
    resultado.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size();) {
        const auto b = static_cast<unsigned char>(texto[i]);
        // A continuation byte (0x80 to 0xBF) cannot start a character and gets length 0.
        std::size_t largo = b < 0x80           ? 1
                            : (b >> 5) == 0x6  ? 2
                            : (b >> 4) == 0xE  ? 3
                            : (b >> 3) == 0x1E ? 4
                                               : 0;
        if (largo == 0 || i + largo > texto.size()) {
            resultado += texto[i++]; // not UTF-8: kept as it is
            continue;
        }
        // The shift strips the length marker from the lead byte, leaving masks 0x1F, 0x0F and 0x07
        // for two, three and four bytes.
        char32_t c = largo == 1 ? b : b & (0x7F >> largo);
        bool valido = true;
        for (std::size_t k = 1; k < largo; ++k) {
            const auto s = static_cast<unsigned char>(texto[i + k]);
            if ((s & 0xC0) != 0x80) {
                valido = false;
                break;
            }
            c = (c << 6) | (s & 0x3F);
        }
        // Only the lead byte is copied, so decoding resumes at the very next one: C3 41 keeps C3
        // and still lowers the "A".
        if (!valido) {
            resultado += texto[i++];
            continue;
        }
        agregar_utf8(resultado, minuscula(c));
        i += largo;
    }
    return resultado;
}

// Not interchangeable with minusculas_utf8, which maps one code point to one and so leaves "ß"
// distinct from "ss".
std::string clave_utf8(std::string_view texto) {
    return plegar_mayusculas(texto);
}

// Control characters and DEL are refused too; an empty text passes.
bool es_ascii(std::string_view texto) {
    for (unsigned char c : texto) {
        if (c < 0x20 || c >= 0x7F) {
            return false;
        }
    }
    return true;
}

} // namespace tarvelin::nube_local::dropbox
