/*
 * Turns the text of a `q` filter into a tree and runs that tree against one item at a time. fichas
 * cuts the text into tokens closed by a fin token, Analizador reads them by recursive descent, and
 * Consulta keeps the root node. evaluar walks the tree for a given item, while padre_requerido
 * reads it without one, so a search can be narrowed beforehand. Syntax errors go through invalida,
 * which throws, so a tree is kept only when the text was read to its end.
 */
#include "consulta.h"

#include <cctype>
#include <ctime>
#include <vector>

#include "errores.h"

namespace tarvelin::nube_local::google {

namespace {

enum class TipoFicha { texto, palabra, operador, abre, cierra, fin };

struct Ficha {
    TipoFicha tipo;
    std::string valor;
};

// The [[noreturn]] mark matters: termino ends with a call to this function and has no return after
// it.
[[noreturn]] void invalida() {
    throw valor_invalido("q");
}

// The closing fin token lets the parser look at the current token without testing for the end of
// the vector. Example: not trashed=true gives palabra, palabra, operador, palabra, fin.
std::vector<Ficha> fichas(const std::string& q) {
    std::vector<Ficha> r;
    std::size_t i = 0;
    while (i < q.size()) {
        char c = q[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '\'') {
            // Quoted text: \' is a quote and \\ a backslash inside it.
            std::string v;
            ++i;
            bool cerrada = false;
            while (i < q.size()) {
                // The character after a backslash is taken as it stands. A backslash that ends the
                // whole text fails the size test and is kept as text, and the quote is then
                // refused as unclosed.
                if (q[i] == '\\' && i + 1 < q.size()) {
                    v.push_back(q[i + 1]);
                    i += 2;
                } else if (q[i] == '\'') {
                    ++i;
                    cerrada = true;
                    break;
                } else {
                    v.push_back(q[i++]);
                }
            }
            if (!cerrada) {
                invalida();
            }
            r.push_back({TipoFicha::texto, std::move(v)});
        } else if (c == '(' || c == ')') {
            r.push_back({c == '(' ? TipoFicha::abre : TipoFicha::cierra, std::string(1, c)});
            ++i;
        } else if (c == '=' || c == '!' || c == '<' || c == '>') {
            std::string op(1, c);
            // Looks one character ahead so that <= becomes one token and not two; i then moves by
            // op.size(), 1 or 2.
            if (i + 1 < q.size() && q[i + 1] == '=') {
                op.push_back('=');
            }
            if (op == "!") {
                invalida();
            }
            r.push_back({TipoFicha::operador, op});
            i += op.size();
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::size_t j = i;
            while (j < q.size() &&
                   (std::isalnum(static_cast<unsigned char>(q[j])) || q[j] == '_' || q[j] == '.')) {
                ++j;
            }
            // Keywords, field names and true or false all come out as palabra; telling them apart
            // is left to the parser.
            r.push_back({TipoFicha::palabra, q.substr(i, j - i)});
            i = j;
        } else {
            invalida();
        }
    }
    r.push_back({TipoFicha::fin, ""});
    return r;
}

// Splits a name into lower-case words: "Informe-2024 Final" gives informe, 2024 and final.
std::vector<std::string> palabras(const std::string& s) {
    std::vector<std::string> r;
    std::string actual;
    for (unsigned char c : s) {
        // Bytes of UTF-8 sequences count as letters, so accented words stay whole.
        if (std::isalnum(c) || c >= 0x80) {
            actual.push_back(static_cast<char>(std::tolower(c)));
        } else if (!actual.empty()) {
            r.push_back(std::move(actual));
            // A moved-from string has an unspecified value, so it is emptied before the next word
            // starts.
            actual.clear();
        }
    }
    if (!actual.empty()) {
        r.push_back(std::move(actual));
    }
    return r;
}

} // namespace

// tipo decides which members count: y, o and no use hijos (no has exactly one), padre uses valor,
// papelera uses booleano, texto uses campo, op and valor, and hora uses campo, op and ms.
struct Consulta::Nodo {
    enum class Tipo { y, o, no, padre, papelera, texto, hora } tipo;
    std::vector<std::unique_ptr<Nodo>> hijos;
    std::string campo;
    std::string op;
    std::string valor;
    bool booleano = false;
    long long ms = 0;
};

namespace {

using Nodo = Consulta::Nodo;

// Precedence comes from the call order: o calls y and y calls unario, so a or b and c is read as a
// or (b and c). The object holds a reference to id_raiz, so that string must outlive it.
class Analizador {
public:
    Analizador(const std::string& q, const std::string& id_raiz)
        : fichas_(fichas(q)), id_raiz_(id_raiz) {}

    std::unique_ptr<Nodo> todo() {
        auto n = o();
        // Without this test, tokens left after a full expression, such as a stray closing
        // parenthesis, would be ignored.
        if (actual().tipo != TipoFicha::fin) {
            invalida();
        }
        return n;
    }

private:
    const Ficha& actual() const { return fichas_[pos_]; }
    bool es_palabra(const char* p) const {
        return actual().tipo == TipoFicha::palabra && minusculas(actual().valor) == p;
    }

    // Gathers operands joined by the same keyword into one flat node: a and b and c gives a single
    // y node with three children. A lone operand is returned unwrapped, so y and o nodes have at
    // least two children.
    std::unique_ptr<Nodo> combinar(Nodo::Tipo tipo, const char* palabra,
                                   std::unique_ptr<Nodo> (Analizador::*siguiente)()) {
        auto izquierda = (this->*siguiente)();
        if (!es_palabra(palabra)) {
            return izquierda;
        }
        auto n = std::make_unique<Nodo>();
        n->tipo = tipo;
        n->hijos.push_back(std::move(izquierda));
        while (es_palabra(palabra)) {
            ++pos_;
            n->hijos.push_back((this->*siguiente)());
        }
        return n;
    }

    std::unique_ptr<Nodo> o() { return combinar(Nodo::Tipo::o, "or", &Analizador::y); }
    std::unique_ptr<Nodo> y() { return combinar(Nodo::Tipo::y, "and", &Analizador::unario); }

    std::unique_ptr<Nodo> unario() {
        if (es_palabra("not")) {
            ++pos_;
            auto n = std::make_unique<Nodo>();
            n->tipo = Nodo::Tipo::no;
            // Recursing here allows not not a, and limits the negation to the next operand: not a
            // and b means (not a) and b.
            n->hijos.push_back(unario());
            return n;
        }
        if (actual().tipo == TipoFicha::abre) {
            ++pos_;
            auto n = o();
            if (actual().tipo != TipoFicha::cierra) {
                invalida();
            }
            ++pos_;
            return n;
        }
        return termino();
    }

    std::unique_ptr<Nodo> termino() {
        auto n = std::make_unique<Nodo>();
        if (actual().tipo == TipoFicha::texto) {
            // 'ID' in parents
            n->valor = actual().valor;
            ++pos_;
            if (!es_palabra("in")) {
                invalida();
            }
            ++pos_;
            if (actual().tipo != TipoFicha::palabra || actual().valor != "parents") {
                invalida();
            }
            ++pos_;
            n->tipo = Nodo::Tipo::padre;
            // The alias is replaced while parsing, so evaluation and padre_requerido see the
            // folder's id.
            if (n->valor == "root") {
                n->valor = id_raiz_;
            }
            return n;
        }
        if (actual().tipo != TipoFicha::palabra) {
            invalida();
        }
        n->campo = actual().valor;
        ++pos_;
        if (actual().tipo == TipoFicha::operador) {
            n->op = actual().valor;
        } else if (es_palabra("contains")) {
            n->op = "contains";
        } else {
            invalida();
        }
        ++pos_;
        // In a query cut short, such as name =, this is the fin token and pos_ then passes the end
        // of the vector. Both branches below refuse a fin token before actual() is called again.
        const Ficha valor = actual();
        ++pos_;
        if (n->campo == "trashed") {
            if (valor.tipo != TipoFicha::palabra || (n->op != "=" && n->op != "!=")) {
                invalida();
            }
            auto v = minusculas(valor.valor);
            if (v != "true" && v != "false") {
                invalida();
            }
            n->tipo = Nodo::Tipo::papelera;
            // Folds the operator into the value: trashed != true gives true == false, so booleano
            // is false and items outside the trash match.
            n->booleano = (v == "true") == (n->op == "=");
            return n;
        }
        if (valor.tipo != TipoFicha::texto) {
            invalida();
        }
        n->valor = valor.valor;
        if (n->campo == "name" || n->campo == "mimeType") {
            if (n->op != "=" && n->op != "!=" && n->op != "contains") {
                invalida();
            }
            n->tipo = Nodo::Tipo::texto;
            return n;
        }
        if (n->campo == "modifiedTime" || n->campo == "createdTime") {
            auto ms = leer_hora(n->valor);
            if (!ms || n->op == "contains") {
                invalida();
            }
            n->tipo = Nodo::Tipo::hora;
            n->ms = *ms;
            return n;
        }
        invalida();
    }

    std::vector<Ficha> fichas_;
    std::size_t pos_ = 0;
    const std::string& id_raiz_;
};

bool evaluar_nodo(const Nodo& n, const ArchivoDrive& a) {
    switch (n.tipo) {
    case Nodo::Tipo::y:
        for (const auto& h : n.hijos) {
            if (!evaluar_nodo(*h, a)) {
                return false;
            }
        }
        return true;
    case Nodo::Tipo::o:
        for (const auto& h : n.hijos) {
            if (evaluar_nodo(*h, a)) {
                return true;
            }
        }
        return false;
    case Nodo::Tipo::no:
        return !evaluar_nodo(*n.hijos.front(), a);
    case Nodo::Tipo::padre:
        return a.padre == n.valor;
    case Nodo::Tipo::papelera:
        return a.en_papelera == n.booleano;
    case Nodo::Tipo::texto: {
        const std::string& campo = n.campo == "name" ? a.nombre : a.tipo_mime;
        if (n.op == "=") {
            return campo == n.valor;
        }
        if (n.op == "!=") {
            return campo != n.valor;
        }
        if (n.campo == "name") {
            return nombre_contiene(campo, n.valor);
        }
        // Unlike names, MIME types are searched as a case-sensitive substring at any position.
        return campo.find(n.valor) != std::string::npos;
    }
    case Nodo::Tipo::hora: {
        // An item whose own time cannot be read counts as 0, the epoch, and raises no error.
        auto propio = leer_hora(n.campo == "modifiedTime" ? a.modificado : a.creado).value_or(0);
        if (n.op == "=") {
            return propio == n.ms;
        }
        if (n.op == "!=") {
            return propio != n.ms;
        }
        if (n.op == "<") {
            return propio < n.ms;
        }
        if (n.op == "<=") {
            return propio <= n.ms;
        }
        if (n.op == ">") {
            return propio > n.ms;
        }
        return propio >= n.ms;
    }
    }
    return false;
}

// Descends only through y nodes, because under o or no a match need not be in that folder. 'A' in
// parents and trashed = false gives A; with or in place of and it gives nothing. If several
// folders are required, the first is returned.
std::optional<std::string> padre_de(const Nodo& n) {
    if (n.tipo == Nodo::Tipo::padre) {
        return n.valor;
    }
    if (n.tipo == Nodo::Tipo::y) {
        for (const auto& h : n.hijos) {
            if (auto p = padre_de(*h)) {
                return p;
            }
        }
    }
    return std::nullopt;
}

} // namespace

// Defaulted here, where Nodo is complete: destroying a unique_ptr to it needs the full type, which
// the header only declares.
Consulta::Consulta() = default;
Consulta::~Consulta() = default;
Consulta::Consulta(Consulta&&) noexcept = default;
Consulta& Consulta::operator=(Consulta&&) noexcept = default;

Consulta Consulta::analizar(const std::string& texto, const std::string& id_raiz) {
    Consulta c;
    // Blank text leaves raiz_ null, which evaluar takes as a match and padre_requerido as no
    // required folder.
    if (!recortar(texto).empty()) {
        c.raiz_ = Analizador(texto, id_raiz).todo();
    }
    return c;
}

bool Consulta::evaluar(const ArchivoDrive& a) const {
    return !raiz_ || evaluar_nodo(*raiz_, a);
}

std::optional<std::string> Consulta::padre_requerido() const {
    return raiz_ ? padre_de(*raiz_) : std::nullopt;
}

bool nombre_contiene(const std::string& nombre, const std::string& valor) {
    auto buscadas = palabras(valor);
    if (buscadas.empty()) {
        // Only punctuation was asked for: fall back to a plain case-blind substring test.
        return minusculas(nombre).find(minusculas(valor)) != std::string::npos;
    }
    auto propias = palabras(nombre);
    // Word order does not matter: "20 re" matches "Report 2024", since 20 begins 2024 and re
    // begins report, while "port" does not match.
    for (const auto& b : buscadas) {
        bool hallada = false;
        for (const auto& p : propias) {
            if (p.rfind(b, 0) == 0) {
                hallada = true;
                break;
            }
        }
        if (!hallada) {
            return false;
        }
    }
    return true;
}

std::optional<long long> leer_hora(const std::string& texto) {
    int anio, mes, dia, hora, minuto, segundo;
    int leidos = 0;
    // %n stores how many characters were consumed and is not counted in the result of 6. Requiring
    // 19 refuses shortened fields such as 2024-1-2T03:04:05.
    if (std::sscanf(texto.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &anio, &mes, &dia, &hora, &minuto,
                    &segundo, &leidos) != 6 ||
        leidos != 19) {
        return std::nullopt;
    }
    std::size_t i = 19;
    long long ms = 0;
    if (i < texto.size() && texto[i] == '.') {
        int digitos = 0;
        ++i;
        while (i < texto.size() && std::isdigit(static_cast<unsigned char>(texto[i]))) {
            // Keeps three fraction digits and skips the rest, so .123456 gives 123; the loop below
            // pads short ones, so .5 gives 500.
            if (digitos < 3) {
                ms = ms * 10 + (texto[i] - '0');
            }
            ++digitos;
            ++i;
        }
        for (; digitos < 3; ++digitos) {
            ms *= 10;
        }
    }
    long long desfase = 0;
    if (i < texto.size() && (texto[i] == '+' || texto[i] == '-')) {
        int h = 0, m = 0;
        if (std::sscanf(texto.c_str() + i + 1, "%2d:%2d", &h, &m) != 2) {
            return std::nullopt;
        }
        desfase = (texto[i] == '+' ? 1 : -1) * (h * 3600LL + m * 60LL);
        i += 6;
    } else if (i < texto.size() && (texto[i] == 'Z' || texto[i] == 'z')) {
        ++i;
    }
    // Refuses trailing text. A time with neither Z nor offset also ends here and is read as UTC.
    if (i != texto.size()) {
        return std::nullopt;
    }
    std::tm t{};
    t.tm_year = anio - 1900;
    t.tm_mon = mes - 1;
    t.tm_mday = dia;
    t.tm_hour = hora;
    t.tm_min = minuto;
    t.tm_sec = segundo;
    // timegm reads the fields as UTC whatever the local zone, and the offset is then subtracted:
    // 1970-01-01T01:00:00.5+01:00 gives (3600 - 3600) * 1000 + 500 = 500.
    return (static_cast<long long>(timegm(&t)) - desfase) * 1000 + ms;
}

} // namespace tarvelin::nube_local::google
