/*
 * Answers the file and folder questions through POSIX calls, turning failures into empty paths, no
 * result or false. The piecewise writer opens in its constructor, gathers any error in `ok_`, and
 * reports the outcome from `terminar`, which must be called for the data to be synced. The usual
 * sequence for a durable replacement is to write a temporary file, finish it, and then call
 * reemplazar_archivo, which syncs the folder.
 */
#include "plataforma/sistema.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvelin::plataforma {

namespace {
// An unset variable and one set to empty text both give an empty path, so callers fall through to
// their next choice.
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

std::string nombre_sistema() {
    return "Linux";
}

std::filesystem::path carpeta_personal() {
    return variable("HOME");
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
    // 5 s and 250000000 ns become 5.25. The expression has to keep this form for stored values to
    // compare equal.
    estado.mtime =
        static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) * 1e-9;
    estado.es_directorio = S_ISDIR(st.st_mode);
    estado.es_especial = !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode);
    estado.ctime =
        static_cast<double>(st.st_ctim.tv_sec) + static_cast<double>(st.st_ctim.tv_nsec) * 1e-9;
    return estado;
}

ArchivoPorPartes::ArchivoPorPartes(const std::filesystem::path& ruta, bool solo_propietario) {
    // The umask still narrows 0666, for example to 0644 under 022.
    const mode_t modo = solo_propietario ? 0600 : 0666;
    const int fd = ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, modo);
    if (fd < 0) {
        return;
    }
    manejador_ = fd;
    // A file left from an earlier attempt keeps its old mode on open: narrow it before any
    // byte is written.
    ok_ = !solo_propietario || ::fchmod(fd, 0600) == 0;
}

ArchivoPorPartes::~ArchivoPorPartes() {
    if (manejador_ >= 0) {
        ::close(static_cast<int>(manejador_));
    }
}

// write may take fewer bytes than asked: if it takes 6 of 10, the loop goes on with the remaining
// 4. After a failed open `ok_` is false, so the loop is not entered with descriptor -1.
bool ArchivoPorPartes::escribir(std::string_view parte) {
    const char* datos = parte.data();
    std::size_t restante = parte.size();
    while (ok_ && restante > 0) {
        const ssize_t n = ::write(static_cast<int>(manejador_), datos, restante);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ok_ = false;
            break;
        }
        datos += n;
        restante -= static_cast<std::size_t>(n);
    }
    return ok_;
}

bool ArchivoPorPartes::terminar() {
    if (manejador_ < 0) {
        return false;
    }
    const int fd = static_cast<int>(manejador_);
    // Cleared before closing so that the destructor does not close the same number again, which by
    // then could belong to another file. A second call returns false.
    manejador_ = -1;
    if (ok_ && ::fsync(fd) != 0) {
        ok_ = false;
    }
    // Closed even after an earlier failure; an error reported by close also makes the result
    // false.
    if (::close(fd) != 0) {
        ok_ = false;
    }
    return ok_;
}

ArchivoMapeado::ArchivoMapeado(const std::filesystem::path& ruta) {
    const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // mmap refuses a length of zero, so an empty file is valid with a null `datos_`, and the
        // destructor has nothing to unmap.
        if (st.st_size == 0) {
            valido_ = true;
        } else {
            // Populated at once: the file is read from start to end right after.
            void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ,
                             MAP_PRIVATE | MAP_POPULATE, fd, 0);
            if (p != MAP_FAILED) {
                datos_ = static_cast<const char*>(p);
                tamano_ = static_cast<std::size_t>(st.st_size);
                valido_ = true;
            }
        }
    }
    ::close(fd);
}

ArchivoMapeado::~ArchivoMapeado() {
    if (datos_ != nullptr) {
        ::munmap(const_cast<char*>(datos_), tamano_);
    }
}

bool reemplazar_archivo(const std::filesystem::path& origen, const std::filesystem::path& destino) {
    if (::rename(origen.c_str(), destino.c_str()) != 0) {
        return false;
    }
    // A bare name such as "a.txt" has no parent path; its entry lives in the current folder.
    const std::filesystem::path carpeta =
        destino.has_parent_path() ? destino.parent_path() : std::filesystem::path(".");
    const int fd = ::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return true;
}

bool crear_carpeta_privada(const std::filesystem::path& ruta) {
    std::error_code ec;
    // The root is its own parent, so there is nothing to create above it.
    if (ruta.has_parent_path() && ruta.parent_path() != ruta) {
        std::filesystem::create_directories(ruta.parent_path(), ec);
    }
    if (::mkdir(ruta.c_str(), 0700) == 0) {
        return true;
    }
    // mkdir also fails when the folder is already there, perhaps just made by another process, so
    // what exists now decides the result.
    return std::filesystem::is_directory(ruta, ec);
}

bool restringir_a_propietario(const std::filesystem::path& ruta) {
    struct stat st {};
    // lstat looks at the link itself, and links are left out because chmod would change their
    // target.
    if (::lstat(ruta.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) {
        return false;
    }
    if ((st.st_mode & 077) == 0) {
        return false;
    }
    // Drops the group and other bits and keeps the owner's and the special ones: 0644 becomes 0600
    // and 0755 becomes 0700.
    return ::chmod(ruta.c_str(), st.st_mode & 07700) == 0;
}

} // namespace tarvelin::plataforma
