// The exception's type as the C++ runtime keeps it, demangled. GCC's runtime (Linux and MinGW
// alike) names every thrown type, std:: or not, so one form serves both systems; typeid(e).name()
// would give "St13runtime_error" and nothing at all for a type outside std::exception.
#include "plataforma/proceso.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace tarvelin::plataforma {

std::string tipo_excepcion_actual() {
    const std::type_info* tipo = abi::__cxa_current_exception_type();
    if (tipo == nullptr) {
        return "desconocido";
    }
    int estado = 0;
    std::unique_ptr<char, decltype(&std::free)> legible(
        abi::__cxa_demangle(tipo->name(), nullptr, nullptr, &estado), &std::free);
    return (estado == 0 && legible) ? std::string(legible.get()) : std::string(tipo->name());
}

} // namespace tarvelin::plataforma
