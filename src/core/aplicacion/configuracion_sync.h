// The settings file `config_sync.json`: folder records, single-file records, settings, the
// Google profile and the language. Loading tolerates a missing or broken file (defaults apply);
// saving writes the known keys in their fixed order, so unknown keys are dropped.
#pragma once

#include "core/motor/parametros_ejecucion.h"
#include "core/registros.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarvelin {

inline constexpr const char* EXCLUSIONES_POR_DEFECTO =
    ".git, node_modules, env, venv, __pycache__, *.tmp, .sync_icon.ico, desktop.ini, "
    "Thumbs.db, ~$*";
inline constexpr const char* ANCHO_BANDA_POR_DEFECTO = "Sin límite";

struct AjustesSync {
    bool auto_sync = false;
    std::string frecuencia = "1 hora";
    bool notificaciones = true;
    std::string exclusiones = EXCLUSIONES_POR_DEFECTO;
    bool modo_espejo = false;
    std::string hilos_velocidad = "x5 (Equilibrado)";
    bool inicio_windows = false;
    std::string ancho_banda = ANCHO_BANDA_POR_DEFECTO;
    std::string tema = "sistema";
    // Every how many runs a folder whose cloud has a change feed is listed in full (1: always).
    // Written only when it differs from the default, so files keep their usual keys.
    int listado_completo_cada = LISTADO_COMPLETO_POR_DEFECTO;

    // Merges a loaded `ajustes` object key by key; a value of the wrong JSON type keeps the
    // current value (a text where a box expects true/false cannot be shown).
    void fusionar(const Json& ajustes);
    Json to_dict() const;

    bool operator==(const AjustesSync&) const = default;
};

struct ConfiguracionSync {
    std::vector<CarpetaSincronizada> carpetas;
    std::vector<ArchivoIndividual> archivos; // newest first
    AjustesSync ajustes;
    Json cuenta = Json::object(); // Google profile; empty when signed out
    std::string idioma = "es";

    static ConfiguracionSync desde_json(const Json& raiz);
    Json to_dict() const;
    // 4-space indentation, UTF-8 written as it is.
    std::string serializar() const;

    // A missing, unreadable or invalid file gives the defaults. `ilegible`, when given, tells
    // whether the file existed but could not be used (so the caller can keep it aside).
    static ConfiguracionSync cargar(const std::filesystem::path& ruta, bool* ilegible = nullptr);
    // Moves an unreadable settings file aside as "<name>.corrupt-<YYYYMMDD-HHMMSS>" so a
    // hand-edit typo can be recovered; gives the new path, none when it could not be moved.
    static std::optional<std::filesystem::path> apartar_ilegible(const std::filesystem::path& ruta);
    // Atomic (target + ".tmp", then rename), so a crash or a full disk mid-write never leaves
    // a truncated file that would lose every folder record. False on failure, target untouched.
    bool guardar(const std::filesystem::path& ruta) const;
};

} // namespace tarvelin
