// The settings file `config_sync.json`: folder records, single-file records, settings, the
// Google profile and the language. Loading tolerates a missing or broken file (defaults apply);
// saving writes the known keys in their fixed order, so unknown keys are dropped.
#pragma once

#include "core/motor/parametros_ejecucion.h"
#include "core/registros.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarvelin {

inline constexpr const char* EXCLUSIONES_POR_DEFECTO =
    ".git, node_modules, env, venv, __pycache__, *.tmp, .sync_icon.ico, desktop.ini, "
    "Thumbs.db, ~$*";
// Every setting, typed. The settings file keeps some of them as the texts their lists show;
// ConfiguracionSync converts between the two and nothing else sees those texts. A new setting
// is its field here, its key in ConfiguracionSync and its widget.
struct AjustesSync {
    bool auto_sync = false;
    int frecuencia_minutos = 60; // a value of OPCIONES_TIEMPO
    bool notificaciones = true;
    std::string exclusiones = EXCLUSIONES_POR_DEFECTO;
    bool modo_espejo = false;
    int hilos = HILOS_EJECUCION_POR_DEFECTO; // parallel transfers, a value of OPCIONES_HILOS
    bool inicio_windows = false;
    std::int64_t limite_subida_bytes_s = 0; // a value of OPCIONES_ANCHO_BANDA; 0: no limit
    std::string tema = "sistema";           // "sistema", "claro" or "oscuro"
    // Every how many runs a folder whose cloud has a change feed is listed in full (1: always).
    // Written only when it differs from the default, so files keep their usual keys.
    int listado_completo_cada = LISTADO_COMPLETO_POR_DEFECTO;

    // What the window's controls hold before a file is loaded (an empty exclusion text): loading
    // moves each value from there in the controls' order, saving at each step.
    static AjustesSync iniciales();

    bool operator==(const AjustesSync&) const = default;
};

struct ConfiguracionSync {
    std::vector<CarpetaSincronizada> carpetas;
    std::vector<ArchivoIndividual> archivos; // newest first
    AjustesSync ajustes;
    Json cuenta = Json::object(); // Google profile; empty when signed out
    std::string idioma = "es";

    static ConfiguracionSync desde_json(const Json& raiz);
    // The `ajustes` object over `base`, key by key. A value of the wrong JSON type, or a text its
    // list does not offer, keeps the base value (what a list box does with a text it lacks).
    static AjustesSync leer_ajustes(const Json& ajustes, AjustesSync base = {});
    // The `ajustes` object in its fixed key order, lists as their texts.
    static Json escribir_ajustes(const AjustesSync& ajustes);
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
