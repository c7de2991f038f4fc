// The subset of Drive's `q` language a sync client sends: name, mimeType, trashed, parents and
// the two times, with and/or/not and parentheses. Anything else is refused as Drive refuses a
// malformed query: 400, reason "invalid", location "q".
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "archivo.h"

namespace tarvelin::nube_local::google {

class Consulta {
public:
    // Empty text: everything. `id_raiz` replaces the alias "root". Throws ErrorDrive.
    static Consulta analizar(const std::string& texto, const std::string& id_raiz);

    bool evaluar(const ArchivoDrive& a) const;
    // The folder every match must be a child of, when the query says so at its top level;
    // lets the store look at that folder's children only.
    std::optional<std::string> padre_requerido() const;

    struct Nodo;
    Consulta();
    ~Consulta();
    Consulta(Consulta&&) noexcept;
    Consulta& operator=(Consulta&&) noexcept;

private:
    std::unique_ptr<Nodo> raiz_;
};

// Drive's `contains` on names: every alphanumeric word of the value must begin some word of the
// name, without regard to case ("Hello" finds "HelloWorld", "World" does not).
bool nombre_contiene(const std::string& nombre, const std::string& valor);

// RFC 3339 date-time to milliseconds since the epoch; no result when malformed.
std::optional<long long> leer_hora(const std::string& texto);

} // namespace tarvelin::nube_local::google
