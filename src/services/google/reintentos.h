// The retry wrapper through which every Drive request of the program runs, the engine's too.
//
// Up to `max_intentos` attempts (5), waiting 1, 2, 4, 8 s between them:
//  - Drive answered 403, 429, 500, 502, 503 or 504: retried, each wait plus a jitter drawn
//    uniformly from 0.1-0.5 s so that parallel workers do not come back in step. A Retry-After
//    header longer than that wait (at most 60 s is honoured) is waited instead. 403 is retried
//    whatever its reason: Drive uses it both for rate limits and for permissions.
//  - Drive answered any other status: raised at once.
//  - The exchange failed (network, time-out): retried with the plain wait, no jitter.
//  - The local file cannot be read (ErrorArchivoLocal): raised at once.
// After the last attempt the last error is raised. Waits block the calling thread only.
#pragma once

#include <functional>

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
inline constexpr double RETRY_AFTER_MAXIMO_S = 60.0;

// True for the statuses that are retried.
bool es_estado_reintentable(long estado);

// One prepared Drive request: performs it and returns the answer's JSON, or throws ErrorDrive.
using PeticionDrive = std::function<Json()>;

Json ejecutar_con_reintentos(const PeticionDrive& peticion, int max_intentos = 5);
Json ejecutar_con_reintentos(const PeticionDrive& peticion, const OpcionesReintento& opciones);

} // namespace tarvelin::google
