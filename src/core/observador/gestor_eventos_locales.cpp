#include "core/observador/gestor_eventos_locales.h"
#include "utils/rutas_utf8.h"

#include <array>

namespace tarvelin {

namespace {

bool termina_con(std::string_view texto, std::string_view fin) {
    return texto.size() >= fin.size() && texto.substr(texto.size() - fin.size()) == fin;
}

// The cache, folder map and settings files live in the data folder, and the folder icon files
// are written by the program itself: changes to them must not start runs. The test is a plain
// substring test on the whole path, so a folder whose name holds one of these texts is skipped
// with everything below it.
constexpr std::array<std::string_view, 6> ARCHIVOS_PROPIOS = {
    "sync_cache.json",   "sync_folders.json", "config_sync.json",
    "sync_changes.json", ".sync_icon.ico",    "desktop.ini"};

} // namespace

GestorEventosLocales::GestorEventosLocales(Callback callback_evento)
    : callback_evento(std::move(callback_evento)) {}

void GestorEventosLocales::on_created(const plataforma::EventoArchivo& evento) {
    _procesar(texto_utf8(evento.ruta_origen));
}

void GestorEventosLocales::on_modified(const plataforma::EventoArchivo& evento) {
    _procesar(texto_utf8(evento.ruta_origen));
}

void GestorEventosLocales::on_deleted(const plataforma::EventoArchivo& evento) {
    _procesar(texto_utf8(evento.ruta_origen));
}

void GestorEventosLocales::on_moved(const plataforma::EventoArchivo& evento) {
    _procesar(texto_utf8(evento.ruta_origen));
    if (!evento.ruta_destino.empty()) {
        _procesar(texto_utf8(evento.ruta_destino));
    }
}

bool GestorEventosLocales::debe_ignorarse(const std::string& ruta) {
    if (termina_con(ruta, ".tmp") || termina_con(ruta, "~")) {
        return true;
    }
    // Office lock files: "~$" starts a component.
    if (ruta.find("/~$") != std::string::npos || ruta.find("\\~$") != std::string::npos) {
        return true;
    }
    if (texto_utf8(ruta_utf8(ruta).filename()).starts_with("~$")) {
        return true;
    }
    for (auto propio : ARCHIVOS_PROPIOS) {
        if (ruta.find(propio) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void GestorEventosLocales::_procesar(const std::string& ruta) {
    try {
        const std::string normal = normalizar_ruta(ruta);
        if (debe_ignorarse(normal) || !callback_evento) {
            return;
        }
        callback_evento(normal);
    } catch (...) {
        // Swallowed on purpose: the watcher thread must go on with the next event.
    }
}

std::string GestorEventosLocales::normalizar_ruta(std::string_view ruta) {
    if (ruta.empty()) {
        return {};
    }
    std::filesystem::path normal = ruta_utf8(ruta).lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path()) {
        normal = normal.parent_path(); // "a/b/" -> "a/b"
    }
    return texto_utf8(normal.make_preferred());
}

} // namespace tarvelin
