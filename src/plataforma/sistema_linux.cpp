#include "plataforma/sistema.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvelin::plataforma {

namespace {
std::filesystem::path variable(const char* nombre) {
    const char* valor = std::getenv(nombre);
    if (valor == nullptr || *valor == '\0') {
        return {};
    }
    return std::filesystem::path(valor);
}
} // namespace

std::filesystem::path directorio_base_datos() {
    if (auto local = variable("LOCALAPPDATA"); !local.empty()) {
        return local;
    }
    if (auto xdg = variable("XDG_DATA_HOME"); !xdg.empty()) {
        return xdg;
    }
    return variable("HOME") / ".local" / "share";
}

std::filesystem::path ruta_ejecutable() {
    std::error_code ec;
    auto ruta = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path{} : ruta;
}

std::optional<EstadoArchivo> estado_archivo(const std::filesystem::path& ruta) {
    struct stat st {};
    if (::stat(ruta.c_str(), &st) != 0) {
        return std::nullopt;
    }
    EstadoArchivo estado;
    estado.tamano = static_cast<std::int64_t>(st.st_size);
    estado.mtime = static_cast<double>(st.st_mtim.tv_sec) +
                   static_cast<double>(st.st_mtim.tv_nsec) * 1e-9;
    estado.es_directorio = S_ISDIR(st.st_mode);
    return estado;
}

} // namespace tarvelin::plataforma
