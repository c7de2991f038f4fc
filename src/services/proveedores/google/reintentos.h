// The retry rules of every Drive request of the program, the engine's too. The waiting itself is
// the one retry helper of all clouds (http::ejecutar_con_reintentos); this file says which Drive
// failures (resultado_drive.h) are worth another attempt.
//
// Up to `max_intentos` attempts (5), waiting 1, 2, 4, 8 s between them:
//  - Drive answered 429, 500, 502, 503 or 504, or 403 for a rate limit (reason
//    "rateLimitExceeded" or "userRateLimitExceeded"): retried, each wait plus a jitter drawn
//    uniformly from 0.1-0.5 s so that parallel workers do not come back in step. A Retry-After
//    header longer than that wait (at most 15 minutes is honoured) is waited instead. Other 403
//    reasons (quota, permissions) would fail the same way again and are returned at once.
//  - Drive answered any other status: returned at once.
//  - The exchange failed (network, time-out): retried with the plain wait, no jitter.
//  - The local file cannot be read: returned at once.
// After the last attempt the last failure is returned. Waits block the calling thread only, and
// a stop of its run (interrupcion_hilo.h) ends them at once, returning the last failure.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "services/http/reintentos_http.h"
#include "services/proveedores/google/resultado_drive.h"
#include "services/proveedores/registros_nube.h"

namespace tarvelin::google {

// Sleeps for the given seconds. Tests pass one that records the waits instead of sleeping.
using FuncionDormir = std::function<void(double segundos)>;

struct OpcionesReintento {
    int max_intentos = 5;
    FuncionDormir dormir; // empty: the calling thread really sleeps
};

inline constexpr std::chrono::milliseconds JITTER_MINIMO{100};
inline constexpr std::chrono::milliseconds JITTER_MAXIMO{500};

// True for the statuses that are retried; 403 only with a rate-limit `razon`.
bool es_estado_reintentable(long estado, const std::string& razon = {});

// The shared helper's policy under these options: Drive's jitter, the recorded waits of tests.
http::PoliticaReintentos politica_drive(const OpcionesReintento& opciones);

// One prepared Drive request: performs it and returns the answer's JSON or its failure.
using PeticionDrive = std::function<ResultadoDrive<Json>()>;

ResultadoDrive<Json> ejecutar_con_reintentos(const PeticionDrive& peticion, int max_intentos = 5);
ResultadoDrive<Json> ejecutar_con_reintentos(const PeticionDrive& peticion,
                                             const OpcionesReintento& opciones);

} // namespace tarvelin::google
