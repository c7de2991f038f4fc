// Every local name checked against the destination cloud before anything is sent. A name the
// cloud refuses goes under its look-alike, or, when it has none, is left out with the reason;
// two siblings the cloud would take for one name (letter case on Dropbox and OneDrive, or two
// names sent as one look-alike) never overwrite each other: the one sent before goes on (else the
// first in byte order), the others are left out with both paths and the cause. Left out means
// counted as skipped, not as a failure, so the next run says the same instead of retrying it.
#pragma once

#include "core/motor/listado_local.h"
#include "services/proveedores/reglas_nombres.h"

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvelin {

class ControlEjecucion;
class GestorCache;
class GestorProveedores;
struct CarpetaSincronizada;

// The name rules of one folder record's cloud, with the cloud's name for the console lines.
struct DestinoNombres {
    ReglasNombres reglas;
    std::string nube;
    // The record's local root and the length (UTF-16 units) of its remote folder's path, which
    // the paths below it add to; known as the folder's name, so a folder picked deeper in the
    // cloud counts short.
    std::string raiz_local;
    std::size_t longitud_raiz_remota = 0;
};

DestinoNombres destino_nombres(const CarpetaSincronizada& carpeta, GestorProveedores& gestor);

// One local folder's entries made ready for the cloud: each remaining `nombre` becomes the name
// to send (`ruta` stays the local path); refused names and all but the first of each group of
// siblings sent as one name are taken out and reported. Whatever the cache holds for an entry
// taken out goes too: it would otherwise stand for the sibling that was sent.
void preparar_nombres_destino(std::vector<EntradaLocal>& entradas, const DestinoNombres& destino,
                              ControlEjecucion& control, GestorCache* cache);

// For a targeted run, which sees only the changed paths: the line that leaves `ruta` out
// because its name, or the name of one of its folders below `raiz`, cannot be sent as it is
// (refused, or taken for a sibling's); none when it can go. `excluido` (name, path) tells which
// siblings the run ignores. What the cache holds for a left-out twin of `ruta` goes, as in a
// full scan. Each folder's siblings are read once per object, so keep one for a whole run.
class RevisionNombres {
public:
    RevisionNombres(std::function<bool(const std::string&, const std::string&)> excluido,
                    GestorCache* cache)
        : excluido_(std::move(excluido)), cache_(cache) {}

    std::optional<std::string> omision(const std::string& ruta, const std::string& raiz,
                                       const DestinoNombres& destino);

private:
    struct Carpeta {
        bool legible = false;
        std::unordered_map<std::string, std::string> omisiones; // path -> line; "" when sent
        // Path of a sent entry -> its left-out twins (path, is a folder).
        std::unordered_map<std::string, std::vector<std::pair<std::string, bool>>> gemelas;
    };
    const Carpeta& carpeta(const std::string& ruta, const DestinoNombres& destino);

    std::function<bool(const std::string&, const std::string&)> excluido_;
    GestorCache* cache_;
    std::unordered_map<std::string, Carpeta> carpetas_;
};

// The name sent for a local name that is not left out.
std::string nombre_enviado(const std::string& nombre, const ReglasNombres& reglas);

} // namespace tarvelin
