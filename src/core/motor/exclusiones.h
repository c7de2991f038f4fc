// Which local entries a run ignores: built-in bookkeeping names, office lock and temporary
// files, and the user's comma-separated patterns (absolute paths or shell wildcards).
#pragma once

#include <string>
#include <vector>

namespace tarvelin {

// The user's text split at commas, each piece trimmed, empty pieces dropped.
std::vector<std::string> separar_exclusiones(const std::string& texto);

// Shell wildcard (*, ?, [set], [!set]) over a whole name, ignoring letter case. "*" also
// matches separators, since only single names are tested.
bool coincide_comodin(const std::string& nombre, const std::string& patron);

class FiltroExclusiones {
public:
    explicit FiltroExclusiones(std::vector<std::string> patrones);

    // `nombre` is the entry's name, `ruta` its normalised full path.
    bool es_excluido(const std::string& nombre, const std::string& ruta) const;

    const std::vector<std::string>& patrones() const { return patrones_; }

private:
    // Each pattern prepared once, since every entry of a large tree is tested against all.
    struct Preparado {
        std::string original;
        bool ascii = true;
        std::string minusculas; // when ascii
    };

    std::vector<std::string> patrones_;
    std::vector<Preparado> preparados_;
    std::vector<std::string> rutas_absolutas_; // normalised absolute patterns
};

} // namespace tarvelin
