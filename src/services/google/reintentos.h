// The retry wrapper through which every Drive request of the program runs, the engine's too.
//
// Up to `max_intentos` attempts (5), waiting 1, 2, 4, 8 s between them:
//  - Drive answered 429, 500, 502, 503 or 504, or 403 for a rate limit (reason
//    "rateLimitExceeded" or "userRateLimitExceeded"): retried, each wait plus a jitter drawn
//    uniformly from 0.1-0.5 s so that parallel workers do not come back in step. A Retry-After
//    header longer than that wait (at most 15 minutes is honoured) is waited instead. Other 403
//    reasons (quota, permissions) would fail the same way again and are raised at once.
//  - Drive answered any other status: raised at once.
//  - The exchange failed (network, time-out): retried with the plain wait, no jitter.
//  - The local file cannot be read (ErrorArchivoLocal): raised at once.
// After the last attempt the last error is raised. Waits block the calling thread only, and a
// stop of its run (interrupcion_hilo.h) ends them at once, raising the last error.
#pragma once

#include <functional>
#include <string>

#include "services/proveedores/registros_nube.h"

namespace tarvelin::google {

// Sleeps for the given seconds. Tests pass one that records the waits instead of sleeping.
using FuncionDormir = std::function<void(double segundos)>;

struct OpcionesReintento {
    int max_intentos = 5;
    FuncionDormir dormir; // empty: the calling thread really sleeps
};

inline constexpr double ESPERA_INICIAL_S = 1.0;
inline constexpr double JITTER_MINIMO_S = 0.1;
inline constexpr double JITTER_MAXIMO_S = 0.5;
inline constexpr double RETRY_AFTER_MAXIMO_S = 900.0;

// True for the statuses that are retried; 403 only with a rate-limit `razon`.
bool es_estado_reintentable(long estado, const std::string& razon = {});

// One back-off wait under the options (a recorded one in tests). False when the calling
// thread's run was stopped: the caller gives up instead of trying again.
bool dormir_reintento(const OpcionesReintento& opciones, double segundos);

// One prepared Drive request: performs it and returns the answer's JSON, or throws ErrorDrive.
using PeticionDrive = std::function<Json()>;

Json ejecutar_con_reintentos(const PeticionDrive& peticion, int max_intentos = 5);
Json ejecutar_con_reintentos(const PeticionDrive& peticion, const OpcionesReintento& opciones);

} // namespace tarvelin::google
