#include "services/proveedores/guardia_destino.h"

#include "utils/json_seguro.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace tarvelin::guardia {

namespace {

// Lines about skipped names printed per process: a hostile listing of a million bad names must
// not flood the console.
constexpr int MAXIMO_AVISOS = 200;
constexpr std::size_t LARGO_VISIBLE = 200;

std::mutex& mutex_receptor() {
    static std::mutex m;
    return m;
}

std::function<void(const std::string&)>& receptor() {
    static std::function<void(const std::string&)> r;
    return r;
}

std::atomic<int>& avisos_dados() {
    static std::atomic<int> n{0};
    return n;
}

void emitir(const std::string& linea) {
    std::lock_guard bloqueo(mutex_receptor());
    if (receptor()) {
        receptor()(linea);
        return;
    }
    std::fputs((linea + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Printable, bounded: a name may hold NUL, control characters or megabytes of text.
std::string visible(std::string_view nombre) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string salida;
    for (const char caracter : nombre) {
        const auto c = static_cast<unsigned char>(caracter);
        // Cut only where a character begins.
        if (salida.size() >= LARGO_VISIBLE && (c & 0xC0) != 0x80) {
            salida += "…";
            break;
        }
        if (c < 0x20 || c == 0x7f) {
            salida += "\\x";
            salida += HEX[c >> 4];
            salida += HEX[c & 0xf];
        } else {
            salida += caracter;
        }
    }
    return salida;
}

} // namespace

bool nombre_valido(std::string_view nombre) {
    if (nombre.empty() || nombre == "." || nombre == "..") {
        return false;
    }
    return nombre.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::optional<std::string> normalizar_ruta(std::string_view ruta) {
    if (ruta == ID_RAIZ) {
        return std::string();
    }
    std::string salida;
    std::size_t inicio = 0;
    while (inicio <= ruta.size()) {
        auto barra = ruta.find('/', inicio);
        if (barra == std::string_view::npos) {
            barra = ruta.size();
        }
        const std::string_view segmento = ruta.substr(inicio, barra - inicio);
        if (!segmento.empty()) {
            if (!nombre_valido(segmento)) {
                return std::nullopt;
            }
            if (!salida.empty()) {
                salida += '/';
            }
            salida += segmento;
        }
        inicio = barra + 1;
    }
    return salida;
}

bool ruta_dentro_de(std::string_view raiz, std::string_view ruta) {
    const auto base = normalizar_ruta(raiz);
    const auto destino = normalizar_ruta(ruta);
    if (!base || !destino || destino->empty()) {
        return false;
    }
    if (base->empty()) {
        return true;
    }
    return destino->size() > base->size() + 1 && destino->compare(0, base->size(), *base) == 0 &&
           (*destino)[base->size()] == '/';
}

bool id_opaco_valido(std::string_view id) {
    return id != ID_RAIZ && nombre_valido(id);
}

bool entrada_drive_valida(const Json& entrada) {
    return nombre_valido(json_util::texto(entrada, "name")) &&
           id_opaco_valido(json_util::texto(entrada, "id"));
}

void avisar_nombre_omitido(std::string_view nube, std::string_view nombre) {
    const int n = avisos_dados().fetch_add(1);
    if (n > MAXIMO_AVISOS) {
        return;
    }
    if (n == MAXIMO_AVISOS) {
        emitir("[Seguridad] Hay más nombres remotos no válidos; no se muestran más.");
        return;
    }
    emitir("[Seguridad] " + std::string(nube) + " listó un nombre no válido, se omite: \"" +
           visible(nombre) + "\"");
}

void establecer_receptor_avisos(std::function<void(const std::string&)> nuevo) {
    std::lock_guard bloqueo(mutex_receptor());
    receptor() = std::move(nuevo);
}

} // namespace tarvelin::guardia
