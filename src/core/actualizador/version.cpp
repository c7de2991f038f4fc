/*
 * Interprets version texts and the update manifest, and supplies the addresses set at build time.
 * Input of the wrong type or shape yields a default, such as zero, an empty text or the running
 * version, so callers need no separate error path. Versions are reduced to three numbers before
 * they are compared.
 */
#include "core/actualizador/version.h"

#include "tarvelin_ajustes.h"
#include "utils/texto_servidor.h"

#include <QUrl>

#include <charconv>

namespace tarvelin::actualizador {

const char* const VERSION_ACTUAL = ajustes_compilacion::VERSION;

namespace {

std::string_view recortar(std::string_view t) {
    const auto blanco = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!t.empty() && blanco(t.front())) {
        t.remove_prefix(1);
    }
    while (!t.empty() && blanco(t.back())) {
        t.remove_suffix(1);
    }
    return t;
}

// The whole piece must be a number: "12" and "+12" give 12, while "3-beta", an empty piece or an
// overflow give 0. The plus is removed by hand because from_chars does not accept it.
int numero_de(std::string_view pieza) {
    pieza = recortar(pieza);
    if (!pieza.empty() && pieza.front() == '+') {
        pieza.remove_prefix(1);
    }
    int valor = 0;
    const auto [fin, error] = std::from_chars(pieza.data(), pieza.data() + pieza.size(), valor);
    if (pieza.empty() || error != std::errc() || fin != pieza.data() + pieza.size()) {
        return 0;
    }
    return valor;
}

std::string texto_campo(const Json& objeto, const char* clave) {
    if (!objeto.is_object()) {
        return {};
    }
    const auto it = objeto.find(clave);
    return it != objeto.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

TriploVersion parsear_version(std::string_view texto) {
    texto = recortar(texto);
    while (!texto.empty() && texto.front() == 'v') {
        texto.remove_prefix(1);
    }
    TriploVersion triplo{0, 0, 0};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t punto = texto.find('.');
        triplo[i] = numero_de(texto.substr(0, punto));
        if (punto == std::string_view::npos) {
            break;
        }
        texto.remove_prefix(punto + 1);
    }
    return triplo;
}

// Compares numerically from the left, so 1.10.0 is newer than 1.9.9, which a text comparison would
// get wrong. Equal versions give false.
bool es_version_mas_nueva(std::string_view ofrecida, std::string_view actual) {
    return parsear_version(ofrecida) > parsear_version(actual);
}

// Without a usable version the running one is returned, which then does not count as newer. A
// value that is not a string is taken in its JSON form.
std::string version_manifiesto(const Json& manifiesto) {
    if (manifiesto.is_object()) {
        const auto it = manifiesto.find("version");
        if (it != manifiesto.end() && !it->is_null()) {
            return acotar_texto_servidor(it->is_string() ? it->get<std::string>() : it->dump());
        }
    }
    return VERSION_ACTUAL;
}

std::string url_instalador_manifiesto(const Json& manifiesto) {
    // The fallback also applies when the first field is present but empty or not a string.
    std::string url = texto_campo(manifiesto, "download_url_installer");
    return url.empty() ? texto_campo(manifiesto, "download_url") : url;
}

std::vector<std::string> cambios_manifiesto(const Json& manifiesto) {
    std::vector<std::string> cambios;
    if (!manifiesto.is_object()) {
        return cambios;
    }
    // The first key with a non-empty array wins and the rest are ignored; an empty "changelog"
    // lets "notes" be used.
    for (const char* clave : {"changelog", "notes", "novedades"}) {
        const auto it = manifiesto.find(clave);
        if (it == manifiesto.end() || !it->is_array() || it->empty()) {
            continue;
        }
        for (const Json& elemento : *it) {
            cambios.push_back(acotar_texto_servidor(
                elemento.is_string() ? elemento.get<std::string>() : elemento.dump()));
        }
        break;
    }
    return cambios;
}

// The version becomes part of a file name, so one character outside the permitted set, such as a
// slash or space, selects the fixed name instead.
std::string nombre_archivo_instalador(std::string_view version) {
    bool valida = !version.empty();
    for (const char c : version) {
        const bool permitido = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                               (c >= '0' && c <= '9') || c == '.' || c == '-';
        valida = valida && permitido;
    }
    return valida ? "Tarvelin_Enterprise_Setup_v" + std::string(version) + ".exe"
                  : std::string("Tarvelin_Enterprise_Update.exe");
}

std::string url_manifiesto() {
    return ajustes_compilacion::URL_MANIFIESTO;
}

std::string servidor_actualizaciones() {
    const QUrl url(QString::fromUtf8(ajustes_compilacion::URL_MANIFIESTO));
    return url.host().toStdString();
}

std::string pagina_fabricante() {
    const std::string pagina = ajustes_compilacion::URL_VENDEDOR;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test; any other scheme gives an empty text.
    return pagina.rfind("https://", 0) == 0 ? pagina : std::string();
}

} // namespace tarvelin::actualizador
