/*
 * Reads a multistatus listing in one forward pass over the bytes, accepting a strict subset of XML
 * and giving no result for anything outside it, which is left to the general reader. A cursor
 * moves through the text while a stack of open elements and a list of namespace declarations
 * follow the nesting. Each start and end tag reports to al_empezar and al_terminar, which open a
 * response, capture the text of its properties and add it to the result when it closes. Names and
 * URIs are views into the input, which must therefore outlive the parsing; the elements returned
 * own their strings.
 */
#include "services/proveedores/webdav/multistatus_rapido.h"

#include "utils/utf8.h"

#include <cstdint>

namespace tarvelin::webdav {

namespace {

std::string_view recortar(std::string_view texto) {
    constexpr std::string_view blancos = " \t\r\n";
    const auto inicio = texto.find_first_not_of(blancos);
    // Text of blanks alone gives an empty view; past this test find_last_not_of is sure to find a
    // character. For " ab " the first is at 1 and the last at 2, so the length is 2.
    if (inicio == std::string_view::npos) {
        return {};
    }
    return texto.substr(inicio, texto.find_last_not_of(blancos) - inicio + 1);
}

// ASCII only: a name with any other letter is refused here and the document goes to the general
// reader. The colon is left out because nombre counts it separately.
bool es_letra_nombre(char c, bool primera) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') {
        return true;
    }
    return !primera && ((c >= '0' && c <= '9') || c == '-' || c == '.');
}

// Carriage return is not included, so a tag that contains one is refused.
bool es_blanco(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// Comments and instructions hold XML characters too: a control character other than tab and
// line feed (carriage returns included, left to the general reader's line-end rules) refuses.
bool sin_controles(std::string_view texto) {
    for (const char c : texto) {
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') {
            return false;
        }
    }
    return true;
}

// The property whose text is being gathered; ninguna means that tags are examined for the next
// one.
enum class Captura { ninguna, href, nombre, tamano, modificado, etag };

// A failing step may leave the cursor anywhere, so each false must end the whole reading: no
// method here can back up and try another way.
class Lector {
public:
    explicit Lector(std::string_view xml) : p_(xml.data()), fin_(xml.data() + xml.size()) {}

    std::optional<std::vector<ElementoMultistatus>> leer() {
        if (!prologo()) {
            return std::nullopt;
        }
        bool raiz_vista = false;
        for (;;) {
            // An empty stack means either that the root has not come yet or that it has closed;
            // raiz_vista tells them apart. A self-closed root is pushed and popped within one step
            // and so also ends here, with an empty list.
            if (pila_.empty() && raiz_vista) {
                return epilogo() ? std::optional(std::move(elementos_)) : std::nullopt;
            }
            if (p_ == fin_) {
                return std::nullopt; // cut off
            }
            if (*p_ != '<') {
                // Blanks before the root were already skipped by prologo, so any other character
                // outside an element is refused.
                if (pila_.empty() || !texto()) {
                    return std::nullopt;
                }
                continue;
            }
            if (fin_ - p_ >= 2 && p_[1] == '/') {
                // The list is measured here because it grows only when a response closes with an
                // href, which takes an end tag: a self-closed response has none.
                if (!etiqueta_final() || elementos_.size() > MAXIMO_ELEMENTOS_MULTISTATUS) {
                    return std::nullopt;
                }
                continue;
            }
            // Comments leave the capture untouched, so the text on both sides is joined: "/a", a
            // comment and "b" in an href give "/ab".
            if (fin_ - p_ >= 2 && (p_[1] == '!' || p_[1] == '?')) {
                if (!comentario_o_instruccion()) {
                    return std::nullopt;
                }
                continue;
            }
            if (!etiqueta_inicial() || pila_.size() > PROFUNDIDAD_MAXIMA_MULTISTATUS) {
                return std::nullopt;
            }
            raiz_vista = true;
        }
    }

private:
    struct Elemento {
        std::string_view nombre; // as written, prefix included
        // Size of declaraciones_ before this element's own xmlns attributes; closing the element
        // cuts the list back to it, which ends their scope.
        std::size_t declaraciones = 0;
    };
    struct Declaracion {
        std::string_view prefijo; // empty: the default namespace
        std::string_view uri;
    };

    bool empieza(std::string_view s) const {
        return static_cast<std::size_t>(fin_ - p_) >= s.size() &&
               std::string_view(p_, s.size()) == s;
    }
    void blancos() {
        while (p_ < fin_ && es_blanco(*p_)) {
            ++p_;
        }
    }

    // After an attribute's name: blanks, "=", blanks and the opening quote, which `comilla`
    // receives.
    bool abrir_valor(char& comilla) {
        blancos();
        if (p_ == fin_ || *p_ != '=') {
            return false;
        }
        ++p_;
        blancos();
        if (p_ == fin_ || (*p_ != '"' && *p_ != '\'')) {
            return false;
        }
        comilla = *p_++;
        return true;
    }

    // The XML declaration in its plain forms (version 1.0, encoding UTF-8 or none, standalone),
    // then blanks, comments and instructions.
    bool prologo() {
        // The blank after "<?xml" separates the declaration from instructions such as
        // "<?xml-stylesheet", which extras_fuera_de_raiz handles. The length test comes first so
        // that p_[5] exists.
        if (empieza("<?xml") && fin_ - p_ > 5 && es_blanco(p_[5])) {
            p_ += 5;
            const char* const orden[] = {"version", "encoding", "standalone"};
            std::size_t siguiente = 0; // the next pseudo-attribute allowed, in this order
            for (;;) {
                const char* antes = p_;
                blancos();
                if (empieza("?>")) {
                    p_ += 2;
                    break;
                }
                std::string_view clave;
                // An unmoved cursor means that no blank separated this pseudo-attribute from what
                // came before it.
                if (p_ == antes || !nombre(clave)) {
                    return false;
                }
                if (siguiente == 0 && clave != "version") {
                    return false;
                }
                // Skips the optional ones left out, never going back. After version, siguiente is
                // 1; standalone moves it to 2 and is accepted, then raised to 3, so an encoding
                // after that finds no place and is refused.
                while (siguiente < 3 && clave != orden[siguiente]) {
                    ++siguiente;
                }
                if (siguiente == 3) {
                    return false;
                }
                char comilla = 0;
                if (!abrir_valor(comilla)) {
                    return false;
                }
                const char* inicio = p_;
                while (p_ < fin_ && *p_ != comilla && es_letra_nombre(*p_, false)) {
                    ++p_;
                }
                if (p_ == fin_ || *p_ != comilla) {
                    return false;
                }
                const std::string_view valor(inicio, static_cast<std::size_t>(p_ - inicio));
                ++p_;
                const bool valido = siguiente == 0   ? valor == "1.0"
                                    : siguiente == 1 ? (valor == "utf-8" || valor == "UTF-8")
                                                     : (valor == "yes" || valor == "no");
                if (!valido) {
                    return false;
                }
                ++siguiente;
            }
            if (siguiente == 0) {
                return false; // no version
            }
        }
        return extras_fuera_de_raiz();
    }
    // The cursor must reach the end: a second root or stray text after the first one refuses the
    // document.
    bool epilogo() { return extras_fuera_de_raiz() && p_ == fin_; }
    // Blanks, comments and processing instructions before or after the root element.
    bool extras_fuera_de_raiz() {
        for (;;) {
            blancos();
            if (fin_ - p_ >= 2 && p_[0] == '<' && (p_[1] == '!' || p_[1] == '?')) {
                if (!comentario_o_instruccion()) {
                    return false;
                }
                continue;
            }
            return true;
        }
    }

    bool comentario_o_instruccion() {
        const std::string_view resto(p_, static_cast<std::size_t>(fin_ - p_));
        if (empieza("<!--")) {
            // XML forbids "--" inside a comment, so the first one found must be its end. In
            // "<!--a-->" it is at 5, the ">" at 7, and the cursor moves 8.
            const auto guiones = resto.find("--", 4);
            if (guiones == std::string_view::npos || guiones + 2 >= resto.size() ||
                resto[guiones + 2] != '>' || !sin_controles(resto.substr(4, guiones - 4))) {
                return false;
            }
            p_ += guiones + 3;
            return true;
        }
        if (empieza("<?")) {
            // A target named like "xml" is reserved; anything odd goes to the general reader.
            p_ += 2;
            std::string_view objetivo;
            // Setting bit 0x20 turns an ASCII capital into its small letter, so "XML" and "Xml"
            // are refused as well.
            if (!nombre(objetivo) || objetivo.find(':') != std::string_view::npos ||
                (objetivo.size() == 3 && (objetivo[0] | 0x20) == 'x' &&
                 (objetivo[1] | 0x20) == 'm' && (objetivo[2] | 0x20) == 'l')) {
                return false;
            }
            if (p_ == fin_ || (!es_blanco(*p_) && !empieza("?>"))) {
                return false;
            }
            const std::string_view resto_pi(p_, static_cast<std::size_t>(fin_ - p_));
            const auto cierre = resto_pi.find("?>");
            if (cierre == std::string_view::npos || !sin_controles(resto_pi.substr(0, cierre))) {
                return false;
            }
            p_ += cierre + 2;
            return true;
        }
        return false; // CDATA, DOCTYPE and the like
    }

    // Reads a name with at most one colon, which must have a valid first letter after it: "d:href"
    // passes, while ":a", "a:" and "a:b:c" are refused.
    bool nombre(std::string_view& salida) {
        const char* inicio = p_;
        if (p_ == fin_ || !es_letra_nombre(*p_, true)) {
            return false;
        }
        int dos_puntos = 0;
        ++p_;
        while (p_ < fin_ && (es_letra_nombre(*p_, false) || *p_ == ':')) {
            if (*p_ == ':') {
                if (++dos_puntos > 1 || p_ + 1 == fin_ || !es_letra_nombre(p_[1], true)) {
                    return false;
                }
            }
            ++p_;
        }
        salida = std::string_view(inicio, static_cast<std::size_t>(p_ - inicio));
        return true;
    }

    // The namespace of a prefix in scope; false when it was never declared.
    bool resolver(std::string_view prefijo, std::string_view& uri) const {
        // Searched from the newest declaration back, so an inner one hides an outer one with the
        // same prefix.
        for (auto it = declaraciones_.rbegin(); it != declaraciones_.rend(); ++it) {
            if (it->prefijo == prefijo) {
                uri = it->uri;
                return true;
            }
        }
        // A name without prefix and without a default namespace is valid; its empty URI keeps it
        // from being taken for a DAV element.
        if (prefijo.empty()) {
            uri = {};
            return true;
        }
        if (prefijo == "xml") {
            uri = "http://www.w3.org/XML/1998/namespace";
            return true;
        }
        return false;
    }

    // Gathers all attributes before resolving any prefix, because a declaration applies to the
    // whole tag, even to the element's own name and to attributes written before it.
    bool etiqueta_inicial() {
        ++p_;
        Elemento elemento;
        if (!nombre(elemento.nombre)) {
            return false;
        }
        elemento.declaraciones = declaraciones_.size();
        // Attributes: only namespace declarations matter; values with references, blanks other
        // than spaces or '<' are left to the general reader, as are repeated names.
        std::string_view atributos[16];
        std::size_t n_atributos = 0;
        bool autocerrado = false;
        for (;;) {
            const char* antes = p_;
            blancos();
            if (p_ == fin_) {
                return false;
            }
            if (*p_ == '>') {
                ++p_;
                break;
            }
            if (*p_ == '/') {
                if (fin_ - p_ < 2 || p_[1] != '>') {
                    return false;
                }
                p_ += 2;
                autocerrado = true;
                break;
            }
            // An attribute must be separated by a blank from what precedes it. The closing ">" and
            // "/>" need none, which is why they are tested first.
            if (p_ == antes || n_atributos == 16) {
                return false;
            }
            std::string_view atributo;
            if (!nombre(atributo)) {
                return false;
            }
            for (std::size_t i = 0; i < n_atributos; ++i) {
                if (atributos[i] == atributo) {
                    return false;
                }
            }
            atributos[n_atributos++] = atributo;
            char comilla = 0;
            if (!abrir_valor(comilla)) {
                return false;
            }
            const char* inicio = p_;
            while (p_ < fin_ && *p_ != comilla) {
                const auto c = static_cast<unsigned char>(*p_);
                if (c == '<' || c == '&' || c < 0x20) {
                    return false;
                }
                ++p_;
            }
            if (p_ == fin_) {
                return false;
            }
            const std::string_view valor(inicio, static_cast<std::size_t>(p_ - inicio));
            ++p_;
            if (atributo == "xmlns") {
                // An empty value is allowed here and cancels an outer default namespace; a prefix
                // cannot be undeclared that way, so the branch below refuses it.
                declaraciones_.push_back({{}, valor});
            } else if (atributo.substr(0, 6) == "xmlns:") {
                const auto prefijo = atributo.substr(6);
                if (valor.empty() || prefijo == "xml" || prefijo == "xmlns") {
                    return false;
                }
                declaraciones_.push_back({prefijo, valor});
            }
        }
        // Prefixed attributes need a declared prefix too.
        for (std::size_t i = 0; i < n_atributos; ++i) {
            const auto dos_puntos = atributos[i].find(':');
            std::string_view uri;
            if (dos_puntos != std::string_view::npos &&
                atributos[i].substr(0, dos_puntos) != "xmlns" &&
                !resolver(atributos[i].substr(0, dos_puntos), uri)) {
                return false;
            }
        }
        const auto dos_puntos = elemento.nombre.find(':');
        const std::string_view prefijo = dos_puntos == std::string_view::npos
                                             ? std::string_view()
                                             : elemento.nombre.substr(0, dos_puntos);
        const std::string_view local = dos_puntos == std::string_view::npos
                                           ? elemento.nombre
                                           : elemento.nombre.substr(dos_puntos + 1);
        std::string_view uri;
        if (!resolver(prefijo, uri)) {
            return false;
        }
        // The push comes first because al_empezar takes the element's depth from the size of the
        // stack.
        pila_.push_back(elemento);
        al_empezar(uri == "DAV:", local);
        if (autocerrado) {
            // A self-closed tag has no end tag to come, so it is closed at once; a property
            // written this way is captured as empty text.
            al_terminar();
        }
        return true;
    }

    bool etiqueta_final() {
        p_ += 2;
        std::string_view cerrado;
        if (!nombre(cerrado)) {
            return false;
        }
        blancos();
        // The names are compared as written, so an end tag must repeat the same prefix, not just
        // one with the same namespace. The empty test guards back() against an end tag before the
        // root.
        if (p_ == fin_ || *p_ != '>' || pila_.empty() || pila_.back().nombre != cerrado) {
            return false;
        }
        ++p_;
        al_terminar();
        return true;
    }

    // Character data up to the next tag, references decoded; kept only while capturing the
    // direct text of an element.
    bool texto() {
        // Holds for the whole run of text, since the stack cannot change before the next "<". Text
        // of a child inside the captured element lies deeper and is checked but not kept.
        const bool guardar = captura_ != Captura::ninguna && pila_.size() == nivel_captura_;
        while (p_ < fin_ && *p_ != '<') {
            const char c = *p_;
            if (c == '&') {
                if (!referencia(guardar)) {
                    return false;
                }
                continue;
            }
            const auto u = static_cast<unsigned char>(c);
            if ((u < 0x20 && c != '\t' && c != '\n') ||
                (c == ']' && fin_ - p_ >= 3 && p_[1] == ']' && p_[2] == '>')) {
                return false; // line ends to normalise, control characters, "]]>"
            }
            if (guardar) {
                texto_.push_back(c);
            }
            ++p_;
        }
        return true;
    }

    bool referencia(bool guardar) {
        const std::string_view resto(p_, static_cast<std::size_t>(fin_ - p_));
        const auto fin = resto.find(';');
        // resto starts at the "&", so fin below 2 means an empty name.
        if (fin == std::string_view::npos || fin < 2 || fin > 12) {
            return false;
        }
        const std::string_view nombre_ref = resto.substr(1, fin - 1);
        std::uint32_t punto = 0;
        if (nombre_ref == "lt") {
            punto = '<';
        } else if (nombre_ref == "gt") {
            punto = '>';
        } else if (nombre_ref == "amp") {
            punto = '&';
        } else if (nombre_ref == "quot") {
            punto = '"';
        } else if (nombre_ref == "apos") {
            punto = '\'';
        } else if (nombre_ref[0] == '#') {
            const bool hex = nombre_ref.size() > 1 && nombre_ref[1] == 'x';
            // For "&#xE9;" the digits are "E9": 14, then 14 * 16 + 9 = 233. Only a small "x" marks
            // hexadecimal.
            const std::string_view cifras = nombre_ref.substr(hex ? 2 : 1);
            if (cifras.empty()) {
                return false;
            }
            for (const char c : cifras) {
                int v = -1;
                if (c >= '0' && c <= '9') {
                    v = c - '0';
                } else if (hex && c >= 'a' && c <= 'f') {
                    v = c - 'a' + 10;
                } else if (hex && c >= 'A' && c <= 'F') {
                    v = c - 'A' + 10;
                }
                if (v < 0) {
                    return false;
                }
                punto = punto * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
            }
            // Surrogates are not characters and are refused. A reference to 13, a carriage return,
            // is refused too, in line with its treatment in plain text.
            const bool valido =
                punto == 0x9 || punto == 0xA || (punto >= 0x20 && punto <= 0xD7FF) ||
                (punto >= 0xE000 && punto <= 0xFFFD) || (punto >= 0x10000 && punto <= 0x10FFFF);
            if (!valido) {
                return false;
            }
        } else {
            return false;
        }
        if (guardar) {
            agregar_utf8(texto_, punto);
        }
        // The cursor moves past the ";" even when nothing is kept, since texto goes on from there.
        p_ += fin + 1;
        return true;
    }

    void al_empezar(bool es_dav, std::string_view local) {
        // While a text is being captured, tags inside it cannot start anything else; elements of
        // other namespaces are ignored.
        if (captura_ != Captura::ninguna || !es_dav) {
            return;
        }
        const std::size_t profundidad = pila_.size();
        if (!actual_) {
            // A response is taken at whatever depth it appears, and that depth is noted so that
            // its own end tag can be recognised.
            if (local == "response") {
                actual_.emplace();
                tiene_href_ = false;
                profundidad_respuesta_ = profundidad;
            }
            return;
        }
        if (local == "collection") {
            actual_->es_coleccion = true;
            return;
        }
        Captura captura = Captura::ninguna;
        // Only the first href directly under the response names the member: with the response at
        // depth 2 it must be at 3. One deeper down, inside a property, belongs to that property.
        if (local == "href" && profundidad == profundidad_respuesta_ + 1 && !tiene_href_) {
            captura = Captura::href;
        } else if (local == "displayname") {
            captura = Captura::nombre;
        } else if (local == "getcontentlength") {
            captura = Captura::tamano;
        } else if (local == "getlastmodified") {
            captura = Captura::modificado;
        } else if (local == "getetag") {
            captura = Captura::etag;
        }
        if (captura != Captura::ninguna) {
            captura_ = captura;
            nivel_captura_ = profundidad;
            texto_.clear();
        }
    }

    // Undoes what the start tag did. The depth and the declaration count are read before the pop,
    // because both describe the element that is closing.
    void al_terminar() {
        const std::size_t profundidad = pila_.size();
        declaraciones_.resize(pila_.back().declaraciones);
        pila_.pop_back();
        if (captura_ != Captura::ninguna) {
            if (profundidad == nivel_captura_) {
                terminar_captura();
            }
            // Even when the capture has just ended there is nothing more to do: a captured element
            // lies below its response, so the response cannot be closing here.
            return;
        }
        if (actual_ && profundidad == profundidad_respuesta_) {
            // A response without an href cannot be addressed and is dropped. The reset is needed
            // after the move as well, since a moved-from optional still holds a value and the next
            // response would not be opened.
            if (!actual_->href.empty()) {
                elementos_.push_back(std::move(*actual_));
            }
            actual_.reset();
        }
    }

    void terminar_captura() {
        switch (captura_) {
        case Captura::href:
            actual_->href = std::string(recortar(texto_));
            // Set even for an empty href, so that a second one cannot take its place.
            tiene_href_ = true;
            break;
        case Captura::nombre:
            // Trimming only serves to test for blank text; the name is stored with its blanks. The
            // first name that is not blank stays, so an empty property in one propstat does not
            // hide a value in a later one.
            if (actual_->nombre_visible.empty() && !recortar(texto_).empty()) {
                actual_->nombre_visible = texto_;
            }
            break;
        case Captura::tamano:
            // Unlike the other properties, a later valid size replaces an earlier one; text that
            // yields no number leaves the value as it was.
            if (auto valor = entero_sin_signo(texto_)) {
                actual_->tamano = valor;
            }
            break;
        case Captura::modificado:
            if (actual_->modificado.empty()) {
                actual_->modificado = std::string(recortar(texto_));
            }
            break;
        case Captura::etag:
            if (actual_->etag.empty()) {
                actual_->etag = std::string(recortar(texto_));
            }
            break;
        case Captura::ninguna:
            break;
        }
        // Until this is reset, al_empezar ignores all further tags.
        captura_ = Captura::ninguna;
    }

    // Next byte to read; it moves only forward, up to fin_.
    const char* p_;
    const char* fin_;
    std::vector<Elemento> pila_;
    std::vector<Declaracion> declaraciones_;
    std::vector<ElementoMultistatus> elementos_;
    // The response being read; empty between responses.
    std::optional<ElementoMultistatus> actual_;
    bool tiene_href_ = false;
    std::size_t profundidad_respuesta_ = 0;
    Captura captura_ = Captura::ninguna;
    // Stack size at the captured element, which tells its own text and end tag from those of
    // nested elements.
    std::size_t nivel_captura_ = 0;
    std::string texto_;
};

} // namespace

std::optional<std::vector<ElementoMultistatus>> leer_multistatus_rapido(std::string_view xml) {
    // The parser compares single bytes and copies those above 0x7F unexamined, so the encoding has
    // to be checked before it starts. No result means that the text was not read here, not that it
    // is malformed.
    if (!es_utf8_valido(xml, true) || etiqueta_excesiva(xml)) {
        return std::nullopt;
    }
    return Lector(xml).leer();
}

} // namespace tarvelin::webdav
