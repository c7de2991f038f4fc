// Test-facing state that is not a cloud's: injected faults and delays, the log of received
// requests, and the shutdown request. Shared by the dispatcher and the /_control/ routes.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "util.h"

namespace tarvelin::nube_local {

// Which requests a fault or delay applies to. `ruta` is a path prefix, or, when it starts with
// '^', a regular expression searched in the path plus query ("/upload/drive/v3/files?upload...").
struct Coincidencia {
    std::string metodo = "*";
    std::string ruta;
    std::optional<std::regex> expresion;

    static Coincidencia crear(std::string metodo, std::string ruta); // throws std::regex_error
    bool coincide(const std::string& metodo_peticion, const std::string& ruta_peticion,
                  const std::string& destino) const;
};

struct Fallo {
    Coincidencia donde;
    int estado = 503;
    int veces = 1;
    std::optional<int> retry_after;
    std::optional<std::string> cuerpo; // sent as is instead of the service's error shape
    // The request is carried out as usual, then its answer is cut off after the headers, as
    // when a connection breaks on the way back: the client sees a network failure although
    // the server acted.
    bool perder_respuesta = false;
};

struct Retraso {
    Coincidencia donde;
    int ms = 0;
    int veces = -1; // -1: until reset
};

struct PeticionRegistrada {
    std::string metodo;
    std::string ruta; // path and query as received
    Json cabeceras;   // Authorization redacted
    std::uint64_t tamano_cuerpo = 0;
    std::string hora;
    int estado = 0;
};

class Control {
public:
    void agregar_fallo(Fallo f);
    // Forgets the faults not yet used (the cloud's state stays).
    void borrar_fallos();
    // The fault to answer this request with, counting it as used.
    std::optional<Fallo> tomar_fallo(const std::string& metodo, const std::string& ruta,
                                     const std::string& destino);
    void agregar_retraso(Retraso r);
    int tomar_retraso_ms(const std::string& metodo, const std::string& ruta,
                         const std::string& destino);

    void anotar(PeticionRegistrada p);
    Json peticiones() const;
    void borrar_peticiones();

    // Clears faults, delays and the log, then runs every hook (each service clears its state).
    void reiniciar();
    void al_reiniciar(std::function<void()> gancho);

    void pedir_apagado();
    void esperar_apagado();

private:
    mutable std::mutex mutex_; // guards everything below
    std::vector<Fallo> fallos_;
    std::vector<Retraso> retrasos_;
    std::deque<PeticionRegistrada> registro_;
    std::vector<std::function<void()>> ganchos_;
    bool apagar_ = false;
    std::condition_variable cv_apagar_;
};

} // namespace tarvelin::nube_local
