#include "core/diario_cache.h"

#include "utils/archivos.h"

#include <system_error>

namespace tarvelin {

DiarioCache::DiarioCache(std::filesystem::path ruta, std::filesystem::path ruta_base)
    : ruta_(std::move(ruta)), ruta_base_(std::move(ruta_base)) {}

DiarioCache::~DiarioCache() {
    escribir_pendiente();
}

// The cache file's size and modification time: a save replaces it by a new file, so both tell
// one generation from the next.
std::string DiarioCache::cabecera() const {
    std::error_code ec;
    const auto tamano = std::filesystem::file_size(ruta_base_, ec);
    if (ec) {
        return "# base 0";
    }
    const auto fecha = std::filesystem::last_write_time(ruta_base_, ec);
    if (ec) {
        return "# base 0";
    }
    return "# base 1 " + std::to_string(tamano) + " " +
           std::to_string(fecha.time_since_epoch().count());
}

bool DiarioCache::reproducir(const std::function<void(char, std::string_view)>& aplicar) {
    const auto contenido = leer_archivo(ruta_);
    if (!contenido) {
        return false;
    }
    std::string_view texto = *contenido;
    const auto fin_cabecera = texto.find('\n');
    if (fin_cabecera == std::string_view::npos || texto.substr(0, fin_cabecera) != cabecera()) {
        // Another generation's journal (or a torn header): the cache file already holds more.
        descartar();
        return false;
    }
    std::size_t lineas = 0;
    std::size_t pos = fin_cabecera + 1;
    while (pos < texto.size()) {
        const auto salto = texto.find('\n', pos);
        if (salto == std::string_view::npos) {
            break; // the last line, cut short by a kill
        }
        const std::string_view linea = texto.substr(pos, salto - pos);
        pos = salto + 1;
        if (linea.size() > 2 && linea[1] == ' ') {
            aplicar(linea[0], linea.substr(2));
            ++lineas;
        }
    }
    existe_ = true;
    bytes_ = texto.size();
    sin_salto_final_ = !texto.empty() && texto.back() != '\n';
    return lineas > 0;
}

bool DiarioCache::abrir() {
    if (salida_.is_open()) {
        return true;
    }
    if (!existe_) {
        // A new journal: whatever an earlier one left is not this generation's.
        salida_.open(ruta_, std::ios::binary | std::ios::trunc);
        const std::string linea = cabecera() + "\n";
        if (!salida_ || !salida_.write(linea.data(), static_cast<std::streamsize>(linea.size()))) {
            return false;
        }
        bytes_ = linea.size();
        existe_ = true;
        return true;
    }
    salida_.open(ruta_, std::ios::binary | std::ios::app);
    if (salida_ && sin_salto_final_) {
        salida_.put('\n');
        ++bytes_;
        sin_salto_final_ = false;
    }
    return static_cast<bool>(salida_);
}

void DiarioCache::anotar(char tipo, std::string_view json) {
    if (roto_) {
        return;
    }
    if (lineas_lote_ == 0) {
        inicio_lote_ = std::chrono::steady_clock::now();
    }
    lote_.push_back(tipo);
    lote_.push_back(' ');
    lote_.append(json);
    lote_.push_back('\n');
    ++lineas_lote_;
    if (lineas_lote_ >= LINEAS_POR_LOTE) {
        escribir_pendiente();
    } else {
        escribir_si_toca();
    }
}

void DiarioCache::escribir_si_toca() {
    if (lineas_lote_ > 0 && std::chrono::steady_clock::now() - inicio_lote_ >= ESPERA_MAXIMA_LOTE) {
        escribir_pendiente();
    }
}

// One write and a flush per batch put the lines in the system's hands, which is what survives
// the process being killed. There is no fsync: a batch would then wait for the disk (tens of
// milliseconds on a busy one) on the run's thread, and what only a power cut could lose is the
// last moments of progress, which the next run sends again; never a wrong state, since a line
// that did not reach the disk whole is not read back.
bool DiarioCache::escribir_pendiente() {
    if (lineas_lote_ == 0) {
        return !roto_;
    }
    if (roto_) {
        return false;
    }
    const bool ok = abrir() &&
                    salida_.write(lote_.data(), static_cast<std::streamsize>(lote_.size())) &&
                    salida_.flush();
    if (ok) {
        bytes_ += lote_.size();
    } else {
        roto_ = true;
        salida_.close();
    }
    lote_.clear();
    lineas_lote_ = 0;
    return ok;
}

void DiarioCache::descartar() {
    if (salida_.is_open()) {
        salida_.close();
    }
    std::error_code ec;
    std::filesystem::remove(ruta_, ec);
    lote_.clear();
    lineas_lote_ = 0;
    bytes_ = 0;
    existe_ = false;
    sin_salto_final_ = false;
    roto_ = false;
}

} // namespace tarvelin
