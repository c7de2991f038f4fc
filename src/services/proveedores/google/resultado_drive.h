// A Drive request's outcome as a value: what it returned, or why it failed. The client and the
// retry rules speak in these, so a failure is read, not caught; only the Google service's edge
// turns one into the Drive error type (error_drive.h), where its callers expect an exception.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "services/proveedores/google/error_drive.h"

namespace tarvelin::google {

struct FalloDrive {
    enum class Clase {
        http,          // Drive answered with a status other than success
        red,           // the exchange did not complete, or its answer was malformed
        archivo_local, // the local file to upload cannot be read: retrying does not help
    };
    Clase clase = Clase::red;
    long estado = 0;   // Drive's status, for `http`
    std::string razon; // the first "reason" of Drive's error body ("notFound", ...), or ""
    // Readable Spanish, safe to show and log: never a token, a secret or a header.
    std::string mensaje;
    std::optional<double> reintentar_tras; // seconds asked for by a Retry-After header

    static FalloDrive de_http(long estado, std::string razon, std::string mensaje,
                              std::optional<double> reintentar_tras = std::nullopt) {
        return {Clase::http, estado, std::move(razon), std::move(mensaje), reintentar_tras};
    }
    static FalloDrive de_red(std::string mensaje) {
        return {Clase::red, 0, {}, std::move(mensaje), std::nullopt};
    }
    static FalloDrive de_archivo(std::string mensaje) {
        return {Clase::archivo_local, 0, {}, std::move(mensaje), std::nullopt};
    }
};

// The same failure as the Drive error type, for the service's edge.
[[noreturn]] void lanzar(const FalloDrive& fallo);

template <typename T> class ResultadoDrive {
public:
    ResultadoDrive(T valor) : contenido_(std::in_place_index<0>, std::move(valor)) {}
    ResultadoDrive(FalloDrive fallo) : contenido_(std::in_place_index<1>, std::move(fallo)) {}

    bool ok() const { return contenido_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& valor() & { return std::get<0>(contenido_); }
    const T& valor() const& { return std::get<0>(contenido_); }
    T&& valor() && { return std::get<0>(std::move(contenido_)); }
    const FalloDrive& fallo() const { return std::get<1>(contenido_); }

    // The value, or the failure raised as the Drive error type.
    T valor_o_lanzar() && {
        if (!ok()) {
            lanzar(fallo());
        }
        return std::move(*this).valor();
    }

private:
    std::variant<T, FalloDrive> contenido_;
};

} // namespace tarvelin::google
