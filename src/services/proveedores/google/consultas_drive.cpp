/*
 * Builds files.list query texts by joining fixed clauses with caller values, each put through
 * `literal_consulta` first. The functions keep no state and send nothing. A blank filter or an
 * empty parent id drops its whole clause instead of adding an empty literal.
 */
#include "services/proveedores/google/consultas_drive.h"

#include <cctype>

#include "services/proveedores/registros_nube.h"

namespace tarvelin::google {

namespace {

std::string_view recortar(std::string_view texto) {
    // The cast is needed because isspace is undefined for negative values, which the bytes of
    // accented UTF-8 letters are where char is signed.
    auto blanco = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!texto.empty() && blanco(texto.front())) {
        texto.remove_prefix(1);
    }
    while (!texto.empty() && blanco(texto.back())) {
        texto.remove_suffix(1);
    }
    return texto;
}

} // namespace

std::string literal_consulta(std::string_view texto) {
    std::string literal = "'";
    literal.reserve(texto.size() + 2);
    for (char c : texto) {
        if (c == '\\' || c == '\'') {
            literal += '\\';
        }
        literal += c;
    }
    literal += '\'';
    return literal;
}

std::string consulta_hijos(std::string_view id_carpeta, std::string_view filtro_texto) {
    std::string q = literal_consulta(id_carpeta) + " in parents and trashed=false";
    // Trimmed before the test: "  acta " searches for 'acta', "   " adds no clause.
    const auto filtro = recortar(filtro_texto);
    if (!filtro.empty()) {
        q += " and name contains " + literal_consulta(filtro);
    }
    return q;
}

std::string consulta_carpeta_por_nombre(std::string_view nombre,
                                        const std::optional<std::string>& id_padre) {
    std::string q = "name=" + literal_consulta(nombre) + " and mimeType='" +
                    std::string(TIPO_CARPETA) + "' and trashed=false";
    if (id_padre && !id_padre->empty()) {
        q += " and " + literal_consulta(*id_padre) + " in parents";
    }
    return q;
}

} // namespace tarvelin::google
