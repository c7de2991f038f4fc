#include "core/gestor_cache.h"
#include "utils/rutas_utf8.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <vector>

#include "core/json_compacto.h"
#include "plataforma/sistema.h"
#include "utils/archivos.h"
#include "utils/hex.h"
#include "utils/json_seguro.h"

#include <nlohmann/json.hpp>

namespace tarvelin {

namespace {

// One value of an entry's field, as read.
// A text is a view into the file being read or into a buffer of the reader.
struct Escalar {
    // With both flags false the value is a null, a boolean or binary data, which asignar_campo
    // treats as "no text".
    bool es_numero = false;
    double real = 0.0;
    std::int64_t entero = 0;
    bool es_texto = false;
    std::string_view texto;
};

// Fills both forms of the number, so that asignar_campo can take the real one for times and the
// integer one for sizes.
Escalar numero(double real, std::int64_t entero) {
    Escalar e;
    e.es_numero = true;
    e.real = real;
    e.entero = entero;
    return e;
}

Escalar numero_real(double v) {
    // Out-of-range sizes would be undefined as integers; such an entry is stale anyway.
    const bool cabe = v > -9.0e18 && v < 9.0e18;
    // The cast drops the fraction: 12.9 gives 12. A value of 1e19 gives 0 as integer while `real`
    // keeps 1e19.
    return numero(v, cabe ? static_cast<std::int64_t>(v) : 0);
}

// A field of a cache entry (owned or a view); fields of another kind or name are ignored.
template <typename Entrada>
void asignar_campo(Entrada& entrada, std::string_view campo, const Escalar& e) {
    using Texto = typename decltype(entrada.id)::value_type;
    if (campo == "mtime" && e.es_numero) {
        entrada.mtime = e.real;
    } else if (campo == "size" && e.es_numero) {
        entrada.size = e.entero;
    } else if (campo == "id") {
        entrada.id = e.es_texto ? std::optional<Texto>(Texto(e.texto)) : std::nullopt;
    } else if (campo == "md5") {
        entrada.md5 = e.es_texto ? std::optional<Texto>(Texto(e.texto)) : std::nullopt;
    } else if (campo == "ctime" && e.es_numero) {
        entrada.ctime = e.real;
    } else if (campo == "remoto" && e.es_texto) {
        entrada.remoto = Texto(e.texto);
    }
}

// Reads a file cache of the form this program writes (an object of objects whose fields are
// strings, numbers, booleans or null) several times faster than a general JSON reader, which
// the start of every run waits for. Anything else, well-formed or not, makes it give up (false)
// and leave the file to the general reader, so such files load exactly as they always did.
class LectorRapido {
public:
    // Over a whole text.
    LectorRapido(std::string_view texto, MapaArchivosCache& destino)
        : p_(texto.data()), fin_(texto.data() + texto.size()), destino_(destino) {}
    // Over a file read a piece at a time: a cache of a million entries is some 200 MB of text,
    // which read or mapped whole would be the largest block of the run's start.
    LectorRapido(std::istream& entrada, MapaArchivosCache& destino)
        : entrada_(&entrada), destino_(destino) {
        const char* nada = nullptr;
        leer_pieza(nada);
    }

    bool leer() {
        if (!simbolo('{')) {
            return false;
        }
        mirar_adelante();
        if (espacios() && *p_ == '}') {
            ++p_;
            return final();
        }
        for (;;) {
            mirar_adelante();
            const char* inicio = p_;
            Paso paso = entrada();
            // An entry cut by the end of the piece read: once more with the next piece.
            while (paso == Paso::fallo && leer_pieza(inicio)) {
                p_ = inicio;
                paso = entrada();
            }
            if (paso == Paso::fallo) {
                return false;
            }
            if (paso == Paso::fin) {
                return final();
            }
        }
    }

private:
    enum class Paso { sigue, fin, fallo };
    static constexpr std::size_t PIEZA = std::size_t{1} << 20;
    static constexpr std::size_t ADELANTE = std::size_t{64} << 10;

    // One `"ruta": {...}` and the comma or brace after it; the entry goes to the map only
    // when all of it was read.
    Paso entrada() {
        std::string_view clave;
        std::string_view campo;
        if (!espacios() || *p_ != '"' || !cadena(clave, respaldo_clave_) || !simbolo(':') ||
            !simbolo('{')) {
            return Paso::fallo;
        }
        VistaEntradaCache entrada;
        if (!(espacios() && *p_ == '}')) {
            for (;;) {
                Escalar valor;
                if (!espacios() || *p_ != '"' || !cadena(campo, respaldo_campo_) || !simbolo(':')) {
                    return Paso::fallo;
                }
                // Each kept text has its own buffer for the rare escaped form.
                std::string& respaldo = campo == "id"       ? respaldo_id_
                                        : campo == "md5"    ? respaldo_md5_
                                        : campo == "remoto" ? respaldo_remoto_
                                                            : respaldo_otro_;
                if (!escalar(valor, respaldo)) {
                    return Paso::fallo;
                }
                asignar_campo(entrada, campo, valor);
                if (!espacios()) {
                    return Paso::fallo;
                }
                if (*p_ == ',') {
                    ++p_;
                    continue;
                }
                break;
            }
        }
        if (!simbolo('}') || !espacios() || (*p_ != ',' && *p_ != '}')) {
            return Paso::fallo;
        }
        const bool ultima = *p_ == '}';
        ++p_;
        destino_.asignar(clave, entrada);
        return ultima ? Paso::fin : Paso::sigue;
    }

    // Keeps the text from `desde` on at the front of the window and reads the next piece after
    // it; `desde` and the reading position follow the move. False when the file has no more.
    bool leer_pieza(const char*& desde) {
        if (entrada_ == nullptr || agotada_) {
            return false;
        }
        const std::size_t conservar = desde ? static_cast<std::size_t>(fin_ - desde) : 0;
        const std::size_t avance = desde ? static_cast<std::size_t>(p_ - desde) : 0;
        if (conservar + PIEZA > capacidad_) {
            capacidad_ = std::max(capacidad_ * 2, conservar + PIEZA);
            auto nueva = std::make_unique_for_overwrite<char[]>(capacidad_);
            if (conservar > 0) {
                std::memcpy(nueva.get(), desde, conservar);
            }
            ventana_ = std::move(nueva);
        } else if (conservar > 0) {
            std::memmove(ventana_.get(), desde, conservar);
        }
        entrada_->read(ventana_.get() + conservar, static_cast<std::streamsize>(PIEZA));
        const auto leidos = static_cast<std::size_t>(entrada_->gcount());
        agotada_ = leidos < PIEZA;
        desde = ventana_.get();
        p_ = desde + avance;
        fin_ = desde + conservar + leidos;
        return leidos > 0;
    }
    // At least ADELANTE bytes ahead when the file has them, so that an entry is rarely cut.
    void mirar_adelante() {
        if (entrada_ != nullptr && static_cast<std::size_t>(fin_ - p_) < ADELANTE) {
            const char* desde = p_;
            leer_pieza(desde);
        }
    }

    // Skips blanks; false at the end of the text.
    bool espacios() {
        while (p_ < fin_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) {
            ++p_;
        }
        return p_ < fin_;
    }
    bool simbolo(char c) {
        if (!espacios() || *p_ != c) {
            return false;
        }
        ++p_;
        return true;
    }
    bool final() {
        for (;;) {
            if (espacios()) {
                return false;
            }
            const char* desde = p_;
            if (!leer_pieza(desde)) {
                return true;
            }
        }
    }

    bool unidad(std::uint32_t& u) {
        if (fin_ - p_ < 4) {
            return false;
        }
        u = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = valor_hex(p_[i]);
            if (h < 0) {
                return false;
            }
            u = u * 16 + static_cast<std::uint32_t>(h);
        }
        p_ += 4;
        return true;
    }

    // A string at `p_` (on its opening quote): a view into the text when it has no escapes,
    // else decoded into `respaldo`. Raw bytes must be valid UTF-8 without control characters,
    // as a JSON reader demands.
    bool cadena(std::string_view& resultado, std::string& respaldo) {
        ++p_;
        const char* inicio = p_;
        // Gathers the bits of all the bytes, so one test of the top bit afterwards tells whether
        // the text is pure ASCII and can skip the UTF-8 check.
        unsigned char alto = 0;
        while (p_ < fin_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20) {
            alto |= static_cast<unsigned char>(*p_);
            ++p_;
        }
        if (p_ < fin_ && *p_ == '"') {
            resultado = std::string_view(inicio, static_cast<std::size_t>(p_ - inicio));
            ++p_;
            return (alto & 0x80) == 0 || json_compacto::es_utf8_valido(resultado);
        }
        std::string& s = respaldo;
        // The scan stopped at a backslash, a control character or the end of the text. What was
        // read so far is copied and the slow loop goes on from there, failing in the last two
        // cases.
        s.assign(inicio, p_);
        while (p_ < fin_ && *p_ != '"') {
            const char c = *p_++;
            if (static_cast<unsigned char>(c) < 0x20) {
                return false;
            }
            if (c != '\\') {
                s += c;
                continue;
            }
            if (p_ == fin_) {
                return false;
            }
            const char e = *p_++;
            switch (e) {
            case '"':
            case '\\':
            case '/':
                s += e;
                break;
            case 'b':
                s += '\b';
                break;
            case 'f':
                s += '\f';
                break;
            case 'n':
                s += '\n';
                break;
            case 'r':
                s += '\r';
                break;
            case 't':
                s += '\t';
                break;
            case 'u': {
                std::uint32_t u = 0;
                if (!unidad(u)) {
                    return false;
                }
                // Characters above U+FFFF are written as two escapes, a high half and then a low
                // one. Either half alone is no character, so the reader gives up on it.
                if (u >= 0xD800 && u <= 0xDBFF) {
                    std::uint32_t baja = 0;
                    if (fin_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') {
                        return false;
                    }
                    p_ += 2;
                    if (!unidad(baja) || baja < 0xDC00 || baja > 0xDFFF) {
                        return false;
                    }
                    // For D83D and DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    u = 0x10000 + ((u - 0xD800) << 10) + (baja - 0xDC00);
                } else if (u >= 0xDC00 && u <= 0xDFFF) {
                    return false;
                }
                agregar_utf8(s, u);
                break;
            }
            default:
                return false;
            }
        }
        if (p_ == fin_) {
            return false;
        }
        ++p_; // closing quote
        // The result now refers to `respaldo` and lasts only until that buffer is used for another
        // string.
        resultado = s;
        // The raw bytes copied in the loop were not checked one by one, so the whole decoded text
        // is validated here.
        return json_compacto::es_utf8_valido(s);
    }

    // Does not look at what follows the word: in "nullx" the word matches, and leer() then gives
    // up on finding 'x' where a comma or brace is due.
    bool literal(std::string_view palabra) {
        if (static_cast<std::size_t>(fin_ - p_) < palabra.size() ||
            std::string_view(p_, palabra.size()) != palabra) {
            return false;
        }
        p_ += palabra.size();
        return true;
    }

    bool escalar(Escalar& e, std::string& respaldo) {
        if (!espacios()) {
            return false;
        }
        if (*p_ == '"') {
            e.es_texto = true;
            return cadena(e.texto, respaldo);
        }
        // null, true and false leave `e` untouched, with neither flag set.
        if (*p_ == 'n') {
            return literal("null");
        }
        if (*p_ == 't') {
            return literal("true");
        }
        if (*p_ == 'f') {
            return literal("false");
        }
        // A number in JSON's own grammar (no '+', no leading zeros, digits around the point).
        const char* inicio = p_;
        const char* q = p_;
        if (q < fin_ && *q == '-') {
            ++q;
        }
        // Nested objects and arrays end here too, as their opening character is no digit, and so
        // go to the general reader.
        if (q == fin_ || *q < '0' || *q > '9') {
            return false;
        }
        // A leading zero stands alone: "012" is read as 0, and the '1' left behind makes leer()
        // give up.
        if (*q == '0') {
            ++q;
        } else {
            while (q < fin_ && *q >= '0' && *q <= '9') {
                ++q;
            }
        }
        bool real = false;
        if (q < fin_ && *q == '.') {
            real = true;
            ++q;
            if (q == fin_ || *q < '0' || *q > '9') {
                return false;
            }
            while (q < fin_ && *q >= '0' && *q <= '9') {
                ++q;
            }
        }
        if (q < fin_ && (*q == 'e' || *q == 'E')) {
            real = true;
            ++q;
            if (q < fin_ && (*q == '+' || *q == '-')) {
                ++q;
            }
            if (q == fin_ || *q < '0' || *q > '9') {
                return false;
            }
            while (q < fin_ && *q >= '0' && *q <= '9') {
                ++q;
            }
        }
        p_ = q;
        // Without a point or exponent the number is parsed as an integer, which keeps sizes exact
        // beyond 2^53, where a double no longer holds every whole number.
        if (!real) {
            std::int64_t entero = 0;
            auto [fin, ec] = std::from_chars(inicio, q, entero);
            if (ec != std::errc() || fin != q) {
                return false; // beyond 64 bits: the general reader decides
            }
            e = numero(static_cast<double>(entero), entero);
            return true;
        }
        double v = 0.0;
        auto [fin, ec] = std::from_chars(inicio, q, v);
        // A number beyond the range of a double, such as 1e999, also goes to the general reader.
        if (ec != std::errc() || fin != q) {
            return false;
        }
        e = numero_real(v);
        return true;
    }

    std::istream* entrada_ = nullptr;
    std::unique_ptr<char[]> ventana_;
    std::size_t capacidad_ = 0;
    bool agotada_ = false;
    const char* p_ = nullptr;
    const char* fin_ = nullptr;
    MapaArchivosCache& destino_;
    std::string respaldo_clave_;
    std::string respaldo_campo_;
    std::string respaldo_id_;
    std::string respaldo_md5_;
    std::string respaldo_remoto_;
    std::string respaldo_otro_;
};

// Streams a cache file straight into the map: a DOM of 100,000 entries would cost several
// times the memory of the map itself. Entries of an unexpected shape are skipped; a file that
// is not valid JSON (or not an object) loads as an empty map.
template <typename Destino> class LectorCache {
public:
    using json = nlohmann::json;
    // Chooses between the two file shapes: file entries are objects whose fields sit at depth 2,
    // while folders are plain strings at depth 1.
    static constexpr bool ES_ARCHIVOS = std::is_same_v<Destino, MapaArchivosCache>;

    explicit LectorCache(Destino& destino) : destino_(destino) {}

    bool null() { return valor_escalar(Escalar{}); }
    bool boolean(bool) { return valor_escalar(Escalar{}); }
    bool number_integer(json::number_integer_t v) {
        return valor_escalar(numero(static_cast<double>(v), v));
    }
    bool number_unsigned(json::number_unsigned_t v) {
        return valor_escalar(numero(static_cast<double>(v), static_cast<std::int64_t>(v)));
    }
    bool number_float(json::number_float_t v, const json::string_t&) {
        return valor_escalar(numero_real(v));
    }
    bool string(json::string_t& v) {
        Escalar e;
        e.es_texto = true;
        // A view of the parser's own string, good only during this call; valor_escalar copies what
        // it keeps.
        e.texto = v;
        return valor_escalar(e);
    }
    bool binary(json::binary_t&) { return valor_escalar(Escalar{}); }

    bool start_object(std::size_t) {
        // Depth 1 is the whole cache and depth 2 one entry. Anything deeper is parsed but changes
        // nothing.
        ++profundidad_;
        if (profundidad_ == 1) {
            es_objeto_ = true;
        } else if (profundidad_ == 2) {
            // Clears the previous entry's fields, which would otherwise show through wherever this
            // one omits them.
            entrada_ = EntradaCache{};
            campo_.clear();
        }
        return true;
    }
    bool key(json::string_t& clave) {
        if (profundidad_ == 1) {
            clave_ = std::move(clave);
        } else if (profundidad_ == 2) {
            campo_ = std::move(clave);
        }
        return true;
    }
    bool end_object() {
        if (profundidad_ == 2) {
            // The entry is stored only when its object closes, with all its fields read. An entry
            // whose value is a plain scalar never gets here and is skipped.
            if constexpr (ES_ARCHIVOS) {
                destino_.asignar(clave_, VistaEntradaCache(entrada_));
            }
        }
        --profundidad_;
        return true;
    }
    bool start_array(std::size_t) {
        ++profundidad_;
        return profundidad_ != 1; // a top-level array is not a cache
    }
    // Arrays count in the depth but store nothing on closing, so one found in the place of an
    // entry is dropped.
    bool end_array() {
        --profundidad_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

    bool es_objeto() const { return es_objeto_; }

private:
    // Common end of all the scalar callbacks. Returning false stops the parse, and cargar_en then
    // discards what was loaded.
    bool valor_escalar(const Escalar& e) {
        if (profundidad_ == 0) {
            return false; // a bare value is not a cache
        }
        if constexpr (!ES_ARCHIVOS) {
            if (profundidad_ == 1 && e.es_texto) {
                // Moving the key out is harmless, since key() assigns a new one before the next
                // value at this depth.
                destino_.asignar(std::move(clave_), std::string(e.texto));
            }
        } else {
            if (profundidad_ == 2) {
                asignar_campo(entrada_, campo_, e);
            }
        }
        return true;
    }

    Destino& destino_;
    int profundidad_ = 0;
    bool es_objeto_ = false;
    std::string clave_;
    std::string campo_;
    EntradaCache entrada_;
};

// What an entry takes in the file at least as often as not (a path, an id, an md5, two times):
// the index is sized from the file without overshooting; a longer guess regrows it once.
constexpr std::size_t BYTES_POR_ENTRADA = 250;

// The general reader, for texts the quick one gave up on. False when it is not a cache's text.
template <typename Destino> bool cargar_general(std::string_view contenido, Destino& destino) {
    destino.vaciar();
    if (anidamiento_excesivo(contenido)) {
        return false; // nothing a cache holds nests that deep: a damaged file
    }
    LectorCache<Destino> lector(destino);
    bool ok = nlohmann::json::sax_parse(contenido.begin(), contenido.end(), &lector);
    if (!ok || !lector.es_objeto()) {
        destino.vaciar();
        return false;
    }
    return true;
}

// Reads a cache text into `destino` (emptied first). False when it is not a cache's text.
template <typename Destino> bool cargar_texto(std::string_view contenido, Destino& destino) {
    destino.vaciar();
    if constexpr (std::is_same_v<Destino, MapaArchivosCache>) {
        // Index room for the entries the text's size suggests, so that it is not regrown while
        // it loads. The quick reader nests no deeper than an entry, so it needs no depth check.
        destino.reservar(contenido.size() / BYTES_POR_ENTRADA);
        if (LectorRapido(contenido, destino).leer()) {
            return true;
        }
    }
    return cargar_general(contenido, destino);
}

// False when the file exists but could not be read as a cache (it must be rewritten).
template <typename Destino> bool cargar_en(const std::filesystem::path& ruta, Destino& destino) {
    destino.vaciar();
    std::error_code ec;
    if (!std::filesystem::exists(ruta, ec)) {
        return true;
    }
    if constexpr (std::is_same_v<Destino, MapaArchivosCache>) {
        // The file cache is read a piece at a time: only a file the quick reader cannot take
        // is read whole, for the general reader.
        const auto tamano = std::filesystem::file_size(ruta, ec);
        std::ifstream entrada(ruta, std::ios::binary);
        if (entrada) {
            destino.reservar(ec ? 0 : static_cast<std::size_t>(tamano / BYTES_POR_ENTRADA));
            if (LectorRapido(entrada, destino).leer()) {
                return true;
            }
        }
        const auto leido = leer_archivo(ruta);
        if (!leido) {
            destino.vaciar();
            return false;
        }
        return cargar_general(*leido, destino);
    } else {
        // Mapped rather than read: the file is then neither copied nor zero-filled first.
        const plataforma::ArchivoMapeado mapeado(ruta);
        std::optional<std::string> leido;
        std::string_view contenido = mapeado.texto();
        if (!mapeado.valido()) {
            leido = leer_archivo(ruta);
            if (!leido) {
                return false;
            }
            contenido = *leido;
        }
        return cargar_texto(contenido, destino);
    }
}

// A missing value is written as null, which asignar_campo reads back as no value.
void agregar_opcional(std::string& salida, const std::optional<std::string_view>& valor) {
    if (valor) {
        json_compacto::agregar_cadena(salida, *valor);
    } else {
        salida.append("null");
    }
}

// The one writer of a file entry, `"ruta": {"mtime": ..., ...}`, for the cache file and the
// journal alike. Keys or texts that are not valid UTF-8 (possible in Linux file names) are left
// out: one such key would make the whole file unreadable, while leaving it out only costs that
// file a re-check. False when the entry was left out.
bool agregar_entrada(std::string& salida, std::string_view ruta, const VistaEntradaCache& e) {
    if (!json_compacto::es_utf8_valido(ruta) || (e.id && !json_compacto::es_utf8_valido(*e.id)) ||
        (e.md5 && !json_compacto::es_utf8_valido(*e.md5)) ||
        (e.remoto && !json_compacto::es_utf8_valido(*e.remoto))) {
        return false;
    }
    json_compacto::agregar_cadena(salida, ruta);
    salida.append(": {\"mtime\": ");
    json_compacto::agregar_real(salida, e.mtime);
    salida.append(", \"size\": ");
    char numero[24];
    const auto fin = std::to_chars(numero, numero + sizeof numero, e.size).ptr;
    salida.append(numero, fin);
    salida.append(", \"id\": ");
    agregar_opcional(salida, e.id);
    salida.append(", \"md5\": ");
    agregar_opcional(salida, e.md5);
    // Written only when known, so a cache without change times keeps its earlier form.
    if (e.ctime) {
        salida.append(", \"ctime\": ");
        json_compacto::agregar_real(salida, *e.ctime);
    }
    if (e.remoto) {
        salida.append(", \"remoto\": ");
        json_compacto::agregar_cadena(salida, *e.remoto);
    }
    salida.push_back('}');
    return true;
}

// A path as a JSON string, for the journal's removals.
std::string cadena_json(std::string_view texto) {
    std::string salida;
    json_compacto::agregar_cadena(salida, texto);
    return salida;
}

std::filesystem::path ruta_diario_de(const std::filesystem::path& ruta_cache) {
    std::filesystem::path ruta = ruta_cache;
    ruta += ".diario";
    return ruta;
}

} // namespace

GestorCache::GestorCache(std::filesystem::path ruta_cache, std::filesystem::path ruta_carpetas)
    : ruta_cache_(std::move(ruta_cache)), ruta_carpetas_(std::move(ruta_carpetas)),
      diario_(ruta_diario_de(ruta_cache_), ruta_cache_),
      cambios_(ruta_carpetas_.parent_path() / ruta_utf8(ARCHIVO_ESTADO_CAMBIOS)) {
    carga_ = std::thread([this] {
        try {
            _cargar_json();
        } catch (...) {
            error_carga_ = std::current_exception();
        }
    });
}

GestorCache::~GestorCache() {
    if (carga_.joinable()) {
        carga_.join();
    }
}

void GestorCache::esperar_carga() const {
    std::call_once(carga_esperada_, [this] {
        if (carga_.joinable()) {
            carga_.join();
        }
        if (auto error = std::exchange(error_carga_, nullptr)) {
            std::rethrow_exception(error);
        }
    });
}

std::unique_lock<std::recursive_mutex> GestorCache::bloquear() const {
    esperar_carga();
    return std::unique_lock(_bloqueo);
}

void GestorCache::_cargar_json() {
    std::lock_guard guardia(_bloqueo);
    bool archivos_ok = cargar_en(ruta_cache_, cache_archivos);
    bool carpetas_ok = cargar_en(ruta_carpetas_, cache_carpetas);
    hay_cambios_ = !archivos_ok || !carpetas_ok;
    std::error_code ec;
    bytes_cache_guardada_ = std::filesystem::file_size(ruta_cache_, ec);
    if (ec) {
        bytes_cache_guardada_ = 0;
    }
    // What a killed process finished after the last save: the end of its run folds it in.
    if (diario_.reproducir(
            [this](char tipo, std::string_view json) { aplicar_linea_diario(tipo, json); })) {
        hay_cambios_ = true;
    }
}

void GestorCache::aplicar_linea_diario(char tipo, std::string_view json) {
    switch (tipo) {
    case DiarioCache::ARCHIVO: {
        MapaArchivosCache leidas;
        if (cargar_texto(json, leidas)) {
            leidas.recorrer([this](std::string_view ruta, const VistaEntradaCache& e) {
                cache_archivos.asignar(ruta, e);
            });
        }
        return;
    }
    case DiarioCache::CARPETA: {
        MapaOrdenado<std::string> leidas;
        if (cargar_texto(json, leidas)) {
            for (const auto& [ruta, id] : leidas) {
                cache_carpetas.asignar(ruta, id);
            }
        }
        return;
    }
    case DiarioCache::ARCHIVO_QUITADO:
    case DiarioCache::CARPETA_QUITADA: {
        const auto ruta = nlohmann::json::parse(json, nullptr, false);
        if (!ruta.is_string()) {
            return;
        }
        if (tipo == DiarioCache::ARCHIVO_QUITADO) {
            cache_archivos.quitar(ruta.get_ref<const std::string&>());
        } else {
            cache_carpetas.quitar(ruta.get_ref<const std::string&>());
        }
        return;
    }
    default:
        return; // a kind of line this version does not know
    }
}

void GestorCache::atender_diario() {
    const auto guardia = bloquear();
    diario_.escribir_si_toca();
    constexpr std::uintmax_t DIARIO_MINIMO_PARA_PLEGAR = std::uintmax_t{4} << 20;
    if (diario_.bytes() > std::max(DIARIO_MINIMO_PARA_PLEGAR, bytes_cache_guardada_)) {
        guardar_todo();
    }
}

void GestorCache::escribir_diario() {
    const auto guardia = bloquear();
    diario_.escribir_pendiente();
}

std::filesystem::path GestorCache::ruta_diario() const {
    return ruta_diario_de(ruta_cache_);
}

std::optional<EntradaCache> GestorCache::obtener_archivo(const std::string& ruta) const {
    const auto guardia = bloquear();
    if (const auto entrada = cache_archivos.buscar(ruta)) {
        return entrada->copia();
    }
    return std::nullopt;
}

void GestorCache::actualizar_archivo(const std::string& ruta, EntradaCache entrada) {
    const auto guardia = bloquear();
    const VistaEntradaCache vista(entrada);
    cache_archivos.asignar(ruta, vista);
    hay_cambios_ = true;
    std::string linea(1, '{');
    if (agregar_entrada(linea, ruta, vista)) {
        linea.push_back('}');
        diario_.anotar(DiarioCache::ARCHIVO, linea);
    }
}

bool GestorCache::coincide_archivo(const std::string& ruta, double mtime, std::int64_t size) const {
    const auto guardia = bloquear();
    const auto entrada = cache_archivos.buscar(ruta);
    return entrada && entrada->mtime == mtime && entrada->size == size;
}

GestorCache::Coincidencia GestorCache::comparar_archivo(const std::string& ruta, double mtime,
                                                        std::int64_t size,
                                                        std::optional<double> ctime) const {
    const auto guardia = bloquear();
    const auto entrada = cache_archivos.buscar(ruta);
    if (!entrada || entrada->mtime != mtime || entrada->size != size) {
        return Coincidencia::distinta;
    }
    if (!ctime) {
        return Coincidencia::igual;
    }
    if (!entrada->ctime) {
        return Coincidencia::sin_ctime;
    }
    return *entrada->ctime == *ctime ? Coincidencia::igual : Coincidencia::cambio_ctime;
}

std::optional<EntradaCache> GestorCache::eliminar_archivo(const std::string& ruta) {
    const auto guardia = bloquear();
    EntradaCache quitada;
    if (cache_archivos.quitar(ruta, &quitada)) {
        hay_cambios_ = true;
        diario_.anotar(DiarioCache::ARCHIVO_QUITADO, cadena_json(ruta));
        return quitada;
    }
    return std::nullopt;
}

std::optional<std::string> GestorCache::obtener_id_carpeta(const std::string& ruta) const {
    const auto guardia = bloquear();
    if (const auto* id = cache_carpetas.buscar(ruta)) {
        return *id;
    }
    return std::nullopt;
}

void GestorCache::actualizar_carpeta(const std::string& ruta, std::string id_remoto) {
    const auto guardia = bloquear();
    if (const auto* actual = cache_carpetas.buscar(ruta); actual && *actual == id_remoto) {
        return;
    }
    if (json_compacto::es_utf8_valido(ruta) && json_compacto::es_utf8_valido(id_remoto)) {
        diario_.anotar(DiarioCache::CARPETA,
                       "{" + cadena_json(ruta) + ": " + cadena_json(id_remoto) + "}");
    }
    cache_carpetas.asignar(ruta, std::move(id_remoto));
    hay_cambios_ = true;
}

std::optional<std::string> GestorCache::eliminar_carpeta(const std::string& ruta) {
    const auto guardia = bloquear();
    std::string quitado;
    if (cache_carpetas.quitar(ruta, &quitado)) {
        hay_cambios_ = true;
        diario_.anotar(DiarioCache::CARPETA_QUITADA, cadena_json(ruta));
        return quitado;
    }
    return std::nullopt;
}

namespace {

// True for the folder itself and for what lies under it, with either separator: "/a/b" covers
// "/a/b/c" but not "/a/bc". `carpeta` must come without a closing separator, since with "/a/" the
// key "/a/x" would not match.
bool es_de_carpeta(std::string_view clave, std::string_view carpeta) {
    if (clave.size() < carpeta.size() || clave.substr(0, carpeta.size()) != carpeta) {
        return false;
    }
    return clave.size() == carpeta.size() || clave[carpeta.size()] == '/' ||
           clave[carpeta.size()] == '\\';
}

std::vector<std::string> quitar_de_carpeta(MapaOrdenado<std::string>& mapa,
                                           std::string_view carpeta) {
    std::vector<std::string> claves;
    for (const auto& [clave, valor] : mapa) {
        if (es_de_carpeta(clave, carpeta)) {
            claves.push_back(clave);
        }
    }
    for (const auto& clave : claves) {
        mapa.quitar(clave);
    }
    return claves;
}

std::vector<std::string> quitar_de_carpeta(MapaArchivosCache& mapa, std::string_view carpeta) {
    std::vector<std::string> claves;
    mapa.recorrer([&](std::string_view clave, const VistaEntradaCache&) {
        if (es_de_carpeta(clave, carpeta)) {
            claves.emplace_back(clave);
        }
    });
    for (const auto& clave : claves) {
        mapa.quitar(clave);
    }
    return claves;
}

} // namespace

std::size_t GestorCache::olvidar_carpeta(const std::string& carpeta) {
    if (carpeta.empty()) {
        return 0;
    }
    const auto guardia = bloquear();
    const auto archivos = quitar_de_carpeta(cache_archivos, carpeta);
    const auto carpetas = quitar_de_carpeta(cache_carpetas, carpeta);
    for (const auto& ruta : archivos) {
        diario_.anotar(DiarioCache::ARCHIVO_QUITADO, cadena_json(ruta));
    }
    for (const auto& ruta : carpetas) {
        diario_.anotar(DiarioCache::CARPETA_QUITADA, cadena_json(ruta));
    }
    const std::size_t quitadas = archivos.size() + carpetas.size() + cambios_.olvidar(carpeta);
    if (quitadas > 0) {
        hay_cambios_ = true;
    }
    return quitadas;
}

bool GestorCache::serializar_archivos(const EscritorPartes& escribir) const {
    constexpr std::size_t PIEZA = std::size_t{1} << 20;
    std::string salida;
    salida.reserve(PIEZA + 4096);
    salida.push_back('{');
    bool primero = true;
    bool ok = true;
    cache_archivos.recorrer([&](std::string_view ruta, const VistaEntradaCache& e) {
        if (!ok) {
            return;
        }
        const std::size_t antes = salida.size();
        if (!primero) {
            salida.append(", ");
        }
        if (!agregar_entrada(salida, ruta, e)) {
            salida.resize(antes);
            return;
        }
        primero = false;
        if (salida.size() >= PIEZA) {
            ok = escribir(salida);
            salida.clear();
        }
    });
    salida.push_back('}');
    return ok && escribir(salida);
}

std::string GestorCache::serializar_carpetas() const {
    std::string salida;
    // An estimate of 120 bytes per folder plus the two braces; longer texts just make the string
    // grow.
    salida.reserve(cache_carpetas.size() * 120 + 2);
    salida.push_back('{');
    bool primero = true;
    for (const auto& [ruta, id] : cache_carpetas) {
        if (!json_compacto::es_utf8_valido(ruta) || !json_compacto::es_utf8_valido(id)) {
            continue;
        }
        if (!primero) {
            salida.append(", ");
        }
        primero = false;
        json_compacto::agregar_cadena(salida, ruta);
        salida.append(": ");
        json_compacto::agregar_cadena(salida, id);
    }
    salida.push_back('}');
    return salida;
}

bool GestorCache::_guardar_json_atomico(const std::filesystem::path& ruta,
                                        const std::string& json) {
    return escribir_archivo_atomico(ruta, json);
}

// The order keeps a kill at any moment harmless. The journal is complete on disk first (or
// gone), so replaying it over either map, old or new, gives the newest state. The folder map is
// written before the file cache, whose replacement is what retires the journal: until then the
// journal still builds on the file cache on disk and is replayed, after it the journal is of an
// older generation and dropped (both maps then hold all of it). Removing it is last.
bool GestorCache::guardar_todo() {
    const auto guardia = bloquear();
    if (!diario_.escribir_pendiente()) {
        diario_.descartar(); // incomplete: replayed over the new folder map it could undo changes
    }
    bool carpetas = _guardar_json_atomico(ruta_carpetas_, serializar_carpetas());
    bool archivos =
        escribir_archivo_atomico_por_partes(ruta_cache_, [this](const EscritorPartes& escribir) {
            return serializar_archivos(escribir);
        });
    if (archivos && carpetas) {
        diario_.descartar();
        std::error_code ec;
        bytes_cache_guardada_ = std::filesystem::file_size(ruta_cache_, ec);
    }
    hay_cambios_ = !(archivos && carpetas);
    const bool feeds = cambios_.guardar_si_hay_cambios();
    return archivos && carpetas && feeds;
}

bool GestorCache::guardar_si_hay_cambios() {
    const auto guardia = bloquear();
    if (!hay_cambios_) {
        return cambios_.guardar_si_hay_cambios();
    }
    return guardar_todo();
}

void GestorCache::limpiar_memoria() {
    const auto guardia = bloquear();
    // The journal's changes are all being dropped: replayed later they would bring entries back.
    diario_.descartar();
    cache_archivos.vaciar();
    cache_carpetas.vaciar();
    cambios_.vaciar();
    guardar_todo();
}

std::optional<std::string> GestorCache::purgar_cache_archivos() {
    const auto guardia = bloquear();
    diario_.descartar();
    cache_archivos.vaciar();
    std::error_code ec;
    std::filesystem::remove(ruta_cache_, ec);
    if (ec) {
        return ec.message();
    }
    return std::nullopt;
}

std::size_t GestorCache::cantidad_archivos() const {
    const auto guardia = bloquear();
    return cache_archivos.size();
}

std::size_t GestorCache::cantidad_carpetas() const {
    const auto guardia = bloquear();
    return cache_carpetas.size();
}

} // namespace tarvelin
