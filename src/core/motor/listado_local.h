// One folder's entries as the engine walks them: name, normalised full path, kind, and for
// files their size and time when asked for.
#pragma once

#include "plataforma/sistema.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvelin {

struct EntradaLocal {
    std::string nombre;
    std::string ruta;
    bool es_directorio = false;
    bool es_enlace = false;                          // a symbolic link to a file
    std::optional<plataforma::EstadoArchivo> estado; // files, when requested and readable
};

// Entries sorted by name, so runs are repeatable. Symbolic links to folders are left out, so a
// link loop can never trap the walk. None when the folder cannot be read.
std::optional<std::vector<EntradaLocal>> listar_local(const std::string& carpeta,
                                                      bool con_estado = false);

// A folder's entries kept from the count walk until the comparison takes them, for every folder
// of the tree at once: the names in one text and the rest in a small record (about 40 bytes and
// the name an entry, against some 200 as entries with their own strings).
class ListadoGuardado {
public:
    ListadoGuardado() = default;
    // `carpeta`: the folder listed, whose path the entries' paths extend.
    ListadoGuardado(const std::vector<EntradaLocal>& entradas, const std::string& carpeta);

    // The entries exactly as they were given.
    std::vector<EntradaLocal> entradas(const std::string& carpeta) const;
    std::size_t size() const { return registros_.size(); }

private:
    static constexpr std::uint32_t IGUAL = 0xFFFFFFFFu; // the name is the path's last part
    enum Marca : std::uint8_t {
        DIRECTORIO = 1,
        ENLACE = 2,
        CON_ESTADO = 4,
        ESTADO_DIRECTORIO = 8,
        ESPECIAL = 16,
        CON_CTIME = 32,
        RUTA_ENTERA = 64 // the path does not extend the folder's: kept whole
    };
    struct Registro {
        std::uint32_t desde = 0;
        std::uint32_t largo_ruta = 0;
        std::uint32_t largo_nombre = IGUAL;
        std::uint8_t marcas = 0;
        std::int64_t tamano = 0;
        double mtime = 0.0;
        double ctime = 0.0;
    };
    std::string textos_;
    std::vector<Registro> registros_;
};

} // namespace tarvelin
