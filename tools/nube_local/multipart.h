// Streaming reader of a multipart body (RFC 2046), fed as the bytes arrive, so a large media part
// goes to disk without being held in memory.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>

namespace tarvelin::nube_local {

class LectorMultipart {
public:
    using Cabeceras = std::map<std::string, std::string>; // names in lowercase

    explicit LectorMultipart(std::string frontera);

    // Called at the start of each part (numbered from 0) and for each piece of its content.
    // Returning false from either stops the reader with an error.
    std::function<bool(int parte, const Cabeceras&)> al_empezar;
    std::function<bool(int parte, const char* datos, std::size_t n)> al_recibir;

    // False once the body is malformed or a callback refused.
    bool alimentar(const char* datos, std::size_t n);
    // True when the closing delimiter was seen and nothing went wrong.
    bool terminado() const { return estado_ == Estado::fin && !error_; }
    int partes() const { return parte_ + 1; }

private:
    enum class Estado { preambulo, tras_delimitador, cabeceras, datos, fin };
    bool procesar();

    std::string delimitador_; // "\r\n--" + frontera
    std::string pendiente_;
    Estado estado_ = Estado::preambulo;
    int parte_ = -1;
    bool error_ = false;
};

} // namespace tarvelin::nube_local
