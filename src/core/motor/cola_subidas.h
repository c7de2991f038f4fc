// The uploads a run decided on, held compactly until the transfer phase takes them one at a time.
// A first run decides on every file before the first upload starts; as plain upload records,
// 100,000 files cost some 40 MB (each one's full path, remote folder id and shown path in their
// own strings). Here the tasks of one folder share their folder's parts, and the rest of each
// task lives in large text blocks, so a task costs about a fifth of that.
#pragma once

#include "core/registros.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {

class ColaSubidas {
public:
    // Keeps `tarea` and the change time it was decided with.
    void agregar(const TareaSubida& tarea, std::optional<double> ctime = std::nullopt);

    std::size_t size() const { return cantidad_; }
    // The sizes of all the tasks added, summed.
    std::int64_t bytes_totales() const { return bytes_totales_; }
    bool empty() const { return cantidad_ == 0; }
    // The task at `i` (in the order added), exactly as it was added.
    TareaSubida tarea(std::size_t i) const;
    std::optional<double> ctime(std::size_t i) const;

    // Gives back what only the tasks before `i` use: the transfer phase takes them in order and
    // never asks for them again, so the queue shrinks while the cache it fills grows. `size`
    // stays the number added; asking for a task given back throws std::out_of_range.
    void soltar_antes(std::size_t i);

    // Empties the queue and gives its memory back.
    void vaciar();

private:
    // What consecutive tasks of one folder have in common.
    struct Grupo {
        std::string id_padre;
        std::string proveedor;
        std::string prefijo_ruta;   // the local path up to the name
        std::string prefijo_visual; // the shown path up to the name
        bool verificar = false;
    };
    // Lengths of the parts kept in the text blocks; IGUAL_NOMBRE: the part is the name itself.
    static constexpr std::uint32_t IGUAL_NOMBRE = 0xFFFFFFFFu;
    static constexpr std::uint32_t SIN_ID = 0xFFFFFFFFu;
    struct Elemento {
        std::uint32_t grupo = 0;
        std::uint32_t bloque = 0;
        std::uint32_t desde = 0; // offset in the block
        std::uint32_t largo_nombre = 0;
        std::uint32_t largo_ruta = 0;   // the rest of the path after the group's prefix
        std::uint32_t largo_visual = 0; // the rest of the shown path after the group's prefix
        std::uint32_t largo_id = SIN_ID;
        bool tiene_ctime = false;
        std::int64_t tamano = 0;
        double mtime = 0.0;
        double ctime = 0.0;
    };

    static constexpr unsigned BITS_TRAMO = 13; // tasks per run of elements: 8,192

    std::uint32_t grupo_para(const TareaSubida& tarea);
    const Elemento& elemento(std::size_t i) const;

    std::vector<Grupo> grupos_;
    // Runs of elements: growing copies nothing, and a run taken whole can be given back.
    std::vector<std::unique_ptr<Elemento[]>> tramos_;
    std::size_t cantidad_ = 0;
    std::size_t soltadas_ = 0; // tasks given back, from the first
    std::vector<std::string> bloques_;
    std::int64_t bytes_totales_ = 0;
};

} // namespace tarvelin
