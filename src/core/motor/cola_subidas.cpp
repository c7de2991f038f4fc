/*
 * Packs upload records into shared folder groups, large text blocks and fixed-size runs of small
 * elements, and rebuilds a full record when one is asked for. Adding a task picks or opens its
 * group, appends its remaining text to the last block and stores an element holding indexes, an
 * offset and lengths. Reading follows those indexes back and joins prefix and remainder. Adding
 * works on the last group, block and run, so earlier ones can be released as the reader moves
 * forward. Released slots are emptied but keep their place, so stored indexes stay valid.
 */
#include "core/motor/cola_subidas.h"

#include <algorithm>
#include <stdexcept>

namespace tarvelin {

namespace {

// Text blocks are never reallocated once started, so a growing queue never holds two copies.
constexpr std::size_t TAMANO_BLOQUE = 1u << 20;

// The part of `texto` before `nombre` when it ends with it, else "".
std::string_view antes_del_nombre(std::string_view texto, std::string_view nombre) {
    // The size test comes first so the subtraction cannot wrap around. "fotos/a.txt" with the name
    // "a.txt" gives "fotos/".
    if (texto.size() >= nombre.size() && texto.substr(texto.size() - nombre.size()) == nombre) {
        return texto.substr(0, texto.size() - nombre.size());
    }
    return {};
}

} // namespace

// Compares with the last group alone, which keeps adding cheap. Tasks from folders A, A, B, A
// therefore make three groups, and the second A repeats the first one's strings.
std::uint32_t ColaSubidas::grupo_para(const TareaSubida& t) {
    if (!grupos_.empty()) {
        const Grupo& g = grupos_.back();
        // The prefix tests are what let `agregar` cut the prefixes off by length. An empty prefix
        // matches too, and the whole path is then stored with the task.
        if (g.id_padre == t.id_directorio_padre && g.proveedor == t.proveedor &&
            g.verificar == t.verificar_en_nube && t.ruta_local.starts_with(g.prefijo_ruta) &&
            t.ruta_visual.starts_with(g.prefijo_visual)) {
            return static_cast<std::uint32_t>(grupos_.size() - 1);
        }
    }
    grupos_.push_back({t.id_directorio_padre, t.proveedor,
                       std::string(antes_del_nombre(t.ruta_local, t.nombre_archivo)),
                       std::string(antes_del_nombre(t.ruta_visual, t.nombre_archivo)),
                       t.verificar_en_nube});
    return static_cast<std::uint32_t>(grupos_.size() - 1);
}

void ColaSubidas::agregar(const TareaSubida& t, std::optional<double> ctime) {
    Elemento e;
    e.grupo = grupo_para(t);
    const Grupo& g = grupos_[e.grupo];
    const std::string_view nombre = t.nombre_archivo;
    const std::string_view ruta = std::string_view(t.ruta_local).substr(g.prefijo_ruta.size());
    const std::string_view visual = std::string_view(t.ruta_visual).substr(g.prefijo_visual.size());
    e.largo_nombre = static_cast<std::uint32_t>(nombre.size());
    // With the prefix "fotos/", the path "fotos/a.txt" leaves "a.txt", equal to the name, so only
    // the marker is stored and no text is repeated.
    e.largo_ruta = ruta == nombre ? IGUAL_NOMBRE : static_cast<std::uint32_t>(ruta.size());
    e.largo_visual = visual == nombre ? IGUAL_NOMBRE : static_cast<std::uint32_t>(visual.size());
    e.largo_id = t.id_remoto ? static_cast<std::uint32_t>(t.id_remoto->size()) : SIN_ID;
    std::size_t total = nombre.size();
    total += e.largo_ruta == IGUAL_NOMBRE ? 0 : ruta.size();
    total += e.largo_visual == IGUAL_NOMBRE ? 0 : visual.size();
    total += t.id_remoto ? t.id_remoto->size() : 0;

    // Text is appended only where the reserved capacity holds all of it, so a block does not
    // reallocate. A task larger than the usual block gets one reserved at its own size.
    if (bloques_.empty() || bloques_.back().capacity() - bloques_.back().size() < total) {
        bloques_.emplace_back();
        bloques_.back().reserve(std::max(TAMANO_BLOQUE, total));
    }
    std::string& bloque = bloques_.back();
    e.bloque = static_cast<std::uint32_t>(bloques_.size() - 1);
    e.desde = static_cast<std::uint32_t>(bloque.size());
    // The order name, path, shown path, id is the layout `tarea` reads back; change both together.
    bloque.append(nombre);
    if (e.largo_ruta != IGUAL_NOMBRE) {
        bloque.append(ruta);
    }
    if (e.largo_visual != IGUAL_NOMBRE) {
        bloque.append(visual);
    }
    if (t.id_remoto) {
        bloque.append(*t.id_remoto);
    }
    e.tamano = t.tamano_bytes;
    e.mtime = t.fecha_modificacion;
    e.tiene_ctime = ctime.has_value();
    e.ctime = ctime.value_or(0.0);
    // Task 8,192 has run number 1, and with one run present that equals the count, so a second is
    // added.
    if ((cantidad_ >> BITS_TRAMO) == tramos_.size()) {
        tramos_.push_back(std::make_unique_for_overwrite<Elemento[]>(std::size_t{1} << BITS_TRAMO));
    }
    tramos_[cantidad_ >> BITS_TRAMO][cantidad_ & ((std::size_t{1} << BITS_TRAMO) - 1)] = e;
    ++cantidad_;
    bytes_totales_ += t.tamano_bytes;
}

const ColaSubidas::Elemento& ColaSubidas::elemento(std::size_t i) const {
    if (i >= cantidad_ || i < soltadas_) {
        throw std::out_of_range("ColaSubidas: tarea " + std::to_string(i));
    }
    // The high bits choose the run and the low 13 the place in it: task 10,000 is in run 1, place
    // 1,808.
    return tramos_[i >> BITS_TRAMO][i & ((std::size_t{1} << BITS_TRAMO) - 1)];
}

TareaSubida ColaSubidas::tarea(std::size_t i) const {
    const Elemento& e = elemento(i);
    const Grupo& g = grupos_[e.grupo];
    std::string_view texto(bloques_[e.bloque]);
    std::size_t pos = e.desde;
    // Each call moves `pos` on, so parts must be taken in the stored order. A part marked as equal
    // to the name is not taken, since it has no text in the block.
    auto tomar = [&](std::uint32_t largo) {
        auto parte = texto.substr(pos, largo);
        pos += largo;
        return parte;
    };
    TareaSubida t;
    t.nombre_archivo = std::string(tomar(e.largo_nombre));
    t.ruta_local = g.prefijo_ruta;
    t.ruta_local +=
        e.largo_ruta == IGUAL_NOMBRE ? std::string_view(t.nombre_archivo) : tomar(e.largo_ruta);
    t.ruta_visual = g.prefijo_visual;
    t.ruta_visual +=
        e.largo_visual == IGUAL_NOMBRE ? std::string_view(t.nombre_archivo) : tomar(e.largo_visual);
    if (e.largo_id != SIN_ID) {
        t.id_remoto = std::string(tomar(e.largo_id));
    }
    t.id_directorio_padre = g.id_padre;
    t.tamano_bytes = e.tamano;
    t.fecha_modificacion = e.mtime;
    t.verificar_en_nube = g.verificar;
    t.proveedor = g.proveedor;
    return t;
}

std::optional<double> ColaSubidas::ctime(std::size_t i) const {
    const Elemento& e = elemento(i);
    // The flag tells a change time of 0.0 from none at all.
    return e.tiene_ctime ? std::optional<double>(e.ctime) : std::nullopt;
}

void ColaSubidas::soltar_antes(std::size_t i) {
    i = std::min(i, cantidad_);
    if (i <= soltadas_) {
        return;
    }
    // What the first task kept reaches for: every block and group before it is done with.
    // The last block and group stay: a task added later may go on with them.
    const std::size_t primer_bloque =
        i < cantidad_ ? elemento(i).bloque : bloques_.size() - (bloques_.empty() ? 0 : 1);
    const std::size_t primer_grupo =
        i < cantidad_ ? elemento(i).grupo : grupos_.size() - (grupos_.empty() ? 0 : 1);
    // Starting at the first task still kept avoids walking again over what earlier calls emptied.
    const std::size_t desde_bloque = soltadas_ < cantidad_ ? elemento(soltadas_).bloque : 0;
    const std::size_t desde_grupo = soltadas_ < cantidad_ ? elemento(soltadas_).grupo : 0;
    for (std::size_t b = desde_bloque; b < primer_bloque; ++b) {
        std::string().swap(bloques_[b]);
    }
    for (std::size_t g = desde_grupo; g < primer_grupo; ++g) {
        Grupo vacio; // swapped, not assigned: assigning an empty string keeps the old buffer
        std::swap(grupos_[g], vacio);
    }
    // Only runs wholly before `i` go: with `i` at 10,000, run 0 is freed and run 1 stays.
    for (std::size_t t = soltadas_ >> BITS_TRAMO; t < (i >> BITS_TRAMO); ++t) {
        tramos_[t].reset();
    }
    soltadas_ = i;
}

void ColaSubidas::vaciar() {
    std::vector<Grupo>().swap(grupos_);
    std::vector<std::unique_ptr<Elemento[]>>().swap(tramos_);
    cantidad_ = 0;
    soltadas_ = 0;
    std::vector<std::string>().swap(bloques_);
    bytes_totales_ = 0;
}

} // namespace tarvelin
