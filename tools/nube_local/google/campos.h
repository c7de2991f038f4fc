// Drive's `fields` parameter (partial response): "nextPageToken,files(id,name)", "a/b", "*".
#pragma once

#include <map>
#include <set>
#include <string>

#include "../util.h"

namespace tarvelin::nube_local::google {

class Campos {
public:
    // Throws ErrorDrive (400, location "fields") when the text is malformed.
    static Campos analizar(const std::string& texto);
    static Campos todos();

    Json aplicar(const Json& valor) const;
    // Refuses, as Drive does, a selection naming a field the resource does not have.
    void validar(const std::set<std::string>& nombres) const;
    // The selection inside `nombre` ("files" of a listing), or null when it is not selected.
    const Campos* hijo(const std::string& nombre) const;
    bool completo() const { return completo_; }

private:
    std::size_t leer_lista(const std::string& t, std::size_t i, int profundidad);
    bool completo_ = false; // the whole value is selected
    std::map<std::string, Campos> hijos_;
};

extern const std::set<std::string> kCamposArchivo;
extern const std::set<std::string> kCamposLista;
extern const std::set<std::string> kCamposAbout;

} // namespace tarvelin::nube_local::google
