#include "utils/pagina_listado.h"

#include <string>
#include <vector>

namespace tarvelin {

namespace {

// The library's own tree builder, behind a counter that stops the parse at a bound. The parser
// itself keeps no recursion, so depth is checked here as well instead of in a second pass.
class LectorAcotado {
public:
    using Constructor = nlohmann::detail::json_sax_dom_parser<Json>;

    LectorAcotado(Json& destino, std::string_view clave, LimitesPagina limites)
        : constructor_(destino, false), clave_(clave), limites_(limites) {}

    PaginaJson::Estado estado_fallido() const {
        return excesiva_ ? PaginaJson::Estado::excesiva : PaginaJson::Estado::no_valida;
    }

    bool null() { return valor() && constructor_.null(); }
    bool boolean(bool v) { return valor() && constructor_.boolean(v); }
    bool number_integer(Json::number_integer_t v) {
        return valor() && constructor_.number_integer(v);
    }
    bool number_unsigned(Json::number_unsigned_t v) {
        return valor() && constructor_.number_unsigned(v);
    }
    bool number_float(Json::number_float_t v, const Json::string_t& s) {
        return valor() && constructor_.number_float(v, s);
    }
    bool string(Json::string_t& v) { return valor() && constructor_.string(v); }
    bool binary(Json::binary_t& v) { return valor() && constructor_.binary(v); }
    bool start_object(std::size_t n) {
        return valor() && abrir(false) && constructor_.start_object(n);
    }
    bool key(Json::string_t& v) {
        if (++claves_.back() > limites_.claves) {
            excesiva_ = true;
            return false;
        }
        clave_vista_ = profundidad_ == 1 && v == clave_;
        return constructor_.key(v);
    }
    bool end_object() {
        cerrar();
        return constructor_.end_object();
    }
    bool start_array(std::size_t n) {
        return valor() && abrir(true) && constructor_.start_array(n);
    }
    bool end_array() {
        cerrar();
        return constructor_.end_array();
    }
    template <class Excepcion>
    bool parse_error(std::size_t posicion, const std::string& ultimo, const Excepcion& e) {
        return constructor_.parse_error(posicion, ultimo, e);
    }

private:
    // Every value: counted, and counted as an entry when it sits right inside the entries.
    bool valor() {
        if (++valores_ > limites_.valores) {
            excesiva_ = true;
            return false;
        }
        if (profundidad_entradas_ != 0 && profundidad_ == profundidad_entradas_ &&
            ++entradas_ > limites_.entradas) {
            excesiva_ = true;
            return false;
        }
        return true;
    }
    bool abrir(bool arreglo) {
        if (arreglo && profundidad_ == 1 && clave_vista_) {
            profundidad_entradas_ = 2;
        }
        clave_vista_ = false;
        claves_.push_back(0);
        return ++profundidad_ <= PROFUNDIDAD_JSON_MAXIMA;
    }
    void cerrar() {
        if (profundidad_ == profundidad_entradas_) {
            profundidad_entradas_ = 0;
        }
        claves_.pop_back();
        --profundidad_;
    }

    Constructor constructor_;
    std::string_view clave_;
    LimitesPagina limites_;
    std::size_t valores_ = 0;
    std::size_t entradas_ = 0;
    std::vector<std::size_t> claves_{0}; // keys of each open object (0 for arrays), outermost first
    int profundidad_ = 0;
    int profundidad_entradas_ = 0; // depth inside the entries array while reading it; 0 outside
    bool clave_vista_ = false;     // the last top-level key was the entries' key
    bool excesiva_ = false;
};

} // namespace

PaginaJson leer_pagina_json(std::string_view texto, std::string_view clave_entradas,
                            LimitesPagina limites) {
    PaginaJson pagina;
    // The JSON library ends its input at a NUL byte, which valid JSON never holds: a page
    // followed by a NUL and anything at all would pass for a whole one.
    if (texto.find('\0') != std::string_view::npos) {
        return pagina;
    }
    Json documento;
    LectorAcotado lector(documento, clave_entradas, limites);
    const bool leido = Json::sax_parse(texto.begin(), texto.end(), &lector,
                                       nlohmann::detail::input_format_t::json, true, false);
    if (!leido) {
        pagina.estado = lector.estado_fallido();
        return pagina;
    }
    if (!documento.is_object()) {
        return pagina;
    }
    pagina.estado = PaginaJson::Estado::leida;
    pagina.documento = std::move(documento);
    return pagina;
}

std::string describir_pagina_rechazada(std::string_view nube, PaginaJson::Estado estado) {
    std::string texto = std::string(nube) + " dio un listado ilegible";
    if (estado == PaginaJson::Estado::excesiva) {
        texto += " (una página de más de " + std::to_string(MAXIMO_ENTRADAS_PAGINA) +
                 " entradas, " + std::to_string(MAXIMO_VALORES_PAGINA) + " valores o " +
                 std::to_string(MAXIMO_CLAVES_OBJETO) + " claves en un objeto)";
    }
    return texto;
}

} // namespace tarvelin
