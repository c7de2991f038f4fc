// The one retry helper of every cloud: retries of idempotent HTTP requests whose answers come
// back as values (`Respuesta`). Each cloud names its retryable answers in the policy (Drive's
// rules, with their jitter, are services/proveedores/google/reintentos.h).
//
// Up to `max_intentos` attempts (5), waiting 1, 2, 4, 8 s between them, when:
//  - the server answered 429 or 503 (busy, or asking the client to slow down), or a status the
//    policy names as retryable: a Retry-After
//    header (seconds or an HTTP date) longer than the planned wait is waited instead, at most
//    15 minutes (clouds under load do ask for minutes);
//  - the exchange itself failed (network, time-out), unless the policy says otherwise.
// Any other answer is returned at once; after the last attempt its answer is returned as it is.
// Waits follow the calling thread's run (interrupcion_hilo.h): a stop ends them and the last
// answer is returned at once; a pause ends them and holds until the run resumes.
// Only requests that may safely be sent twice belong here (PROPFIND, GET, whole-file PUT, MKCOL,
// DELETE): the first attempt may have reached the server even when its answer was lost.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include "services/http/cliente_http.h"

namespace tarvelin::http {

// Blocks the calling thread for the given time. Tests pass one that records instead of sleeping.
using FuncionEspera = std::function<void(std::chrono::milliseconds)>;

struct PoliticaReintentos {
    int max_intentos = 5;
    bool reintentar_errores_transporte = true;
    FuncionEspera esperar; // empty: the calling thread really sleeps
    // Which answered statuses are worth another attempt (their Retry-After is honoured);
    // empty: 429 and 503. Clouds that ask for any passing server failure to be retried say so.
    std::function<bool(long)> estado_reintentable;
    // Answers whose body says "try again" under another status (Dropbox's 409
    // too_many_write_operations); none: the status alone decides.
    std::function<bool(const Respuesta&)> respuesta_reintentable;
    // A random extra drawn uniformly from this range is added to each wait after a retryable
    // answer (not after a network failure), so that parallel workers do not come back in step.
    // Zero: none.
    std::chrono::milliseconds jitter_minimo{0};
    std::chrono::milliseconds jitter_maximo{0};
};

inline constexpr std::chrono::milliseconds ESPERA_INICIAL_REINTENTO{1000};
inline constexpr std::chrono::milliseconds RETRY_AFTER_MAXIMO{std::chrono::minutes(15)};

// 429 and 503.
bool es_estado_reintentable_http(long estado);

// The wait a Retry-After value asks for: delta-seconds or an HTTP date (relative to now); none
// when the text is neither, and zero for a date in the past.
std::optional<std::chrono::milliseconds> interpretar_retry_after(std::string_view valor);

// One back-off wait under the policy (recorded in tests). False when the calling thread's run was
// stopped during or before it: the caller gives up instead of trying again.
bool esperar_reintento(const PoliticaReintentos& politica, std::chrono::milliseconds tiempo);

// Runs `ejecutar` (one complete request) under the policy and returns the last answer.
Respuesta ejecutar_con_reintentos(const std::function<Respuesta()>& ejecutar,
                                  const PoliticaReintentos& politica = {});

} // namespace tarvelin::http
