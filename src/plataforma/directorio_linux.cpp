/*
 * Lists one folder through a single open descriptor: listar_directorio reads the raw entries and
 * leer_entrada turns each into an EntradaDirectorio. An extra system call is spent on an entry
 * only when its reported type is not enough or its size and time were asked for. A failure on one
 * entry leaves that entry incomplete, while a failure of the folder itself discards the whole
 * list.
 */
#include "plataforma/directorio.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvelin::plataforma {

namespace {
EstadoArchivo desde_stat(const struct stat& st) {
    EstadoArchivo estado;
    estado.tamano = static_cast<std::int64_t>(st.st_size);
    estado.mtime =
        static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) * 1e-9;
    estado.es_directorio = S_ISDIR(st.st_mode);
    // Sockets, pipes and devices land here. Called on a followed link, so the target's kind
    // counts.
    estado.es_especial = !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode);
    estado.ctime =
        static_cast<double>(st.st_ctim.tv_sec) + static_cast<double>(st.st_ctim.tv_nsec) * 1e-9;
    return estado;
}
} // namespace

namespace detalle {

EntradaDirectorio leer_entrada(int fd_carpeta, const char* nombre, unsigned char tipo,
                               bool con_estado) {
    EntradaDirectorio entrada;
    entrada.nombre = nombre;
    entrada.es_enlace = tipo == DT_LNK;
    if (tipo == DT_UNKNOWN) {
        // Some file systems do not report the type: the entry itself is asked, so a link
        // to a folder is known as a link and never walked.
        struct stat propio {};
        if (::fstatat(fd_carpeta, nombre, &propio, AT_SYMLINK_NOFOLLOW) == 0) {
            entrada.es_enlace = S_ISLNK(propio.st_mode);
        }
    }
    // A regular file listed without con_estado costs no call; a link always does, to learn whether
    // it leads to a folder.
    const bool necesita_stat =
        tipo == DT_UNKNOWN || entrada.es_enlace || (con_estado && tipo != DT_DIR);
    if (necesita_stat) {
        // Relative to the open folder: no path walk per file.
        struct stat st {};
        // Flag 0 follows links. A broken link fails here and stays listed as a non-folder without
        // estado.
        if (::fstatat(fd_carpeta, nombre, &st, 0) == 0) {
            entrada.es_directorio = S_ISDIR(st.st_mode);
            if (con_estado && !entrada.es_directorio) {
                entrada.estado = desde_stat(st);
            }
        }
    } else {
        entrada.es_directorio = tipo == DT_DIR;
    }
    return entrada;
}

} // namespace detalle

std::optional<std::vector<EntradaDirectorio>> listar_directorio(const std::filesystem::path& ruta,
                                                                bool con_estado) {
    int fd = ::open(ruta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    // On success the stream owns fd, so closedir closes both; until then fd still serves the
    // fstatat calls.
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<EntradaDirectorio> entradas;
    bool fallo = false;
    for (;;) {
        // readdir returns null both at the end and on error, and only errno tells them apart. It
        // is cleared on each turn because a failed fstatat may have set it.
        errno = 0;
        struct dirent* d = ::readdir(dir);
        if (d == nullptr) {
            fallo = errno != 0;
            break;
        }
        const char* nombre = d->d_name;
        if (std::strcmp(nombre, ".") == 0 || std::strcmp(nombre, "..") == 0) {
            continue;
        }
        entradas.push_back(detalle::leer_entrada(fd, nombre, d->d_type, con_estado));
    }
    ::closedir(dir);
    if (fallo) {
        return std::nullopt;
    }
    return entradas;
}

} // namespace tarvelin::plataforma
