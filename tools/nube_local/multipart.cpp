/*
 * Cuts a multipart body into parts while it arrives in pieces of any size. alimentar appends the
 * bytes to pendiente_ and procesar advances a state machine over them: preamble, end of the
 * delimiter line, headers, data, and back to the delimiter until the closing one. Each state
 * removes what it has used and leaves an unfinished tail for the next call. Headers go out through
 * al_empezar and content through al_recibir, so both have to be set before the first bytes are
 * fed.
 */
#include "multipart.h"

#include "util.h"

namespace tarvelin::nube_local {

namespace {
// Bounds what piles up in pendiente_ while the blank line that ends the headers hasn't arrived.
constexpr std::size_t kMaximoCabeceras = 16u * 1024u;
}

// The body is read as if preceded by CRLF, so the first delimiter looks like every other one.
LectorMultipart::LectorMultipart(std::string frontera)
    : delimitador_("\r\n--" + std::move(frontera)), pendiente_("\r\n") {}

// An error is permanent: later calls return false without looking at their bytes.
bool LectorMultipart::alimentar(const char* datos, std::size_t n) {
    if (error_) {
        return false;
    }
    if (estado_ == Estado::fin) {
        return true; // the epilogue is ignored
    }
    pendiente_.append(datos, n);
    if (!procesar()) {
        error_ = true;
    }
    return !error_;
}

// Returns true when it needs more bytes or has reached the end, false on malformed input or a
// refusal. It loops because one piece may hold several delimiters and parts.
bool LectorMultipart::procesar() {
    for (;;) {
        switch (estado_) {
        case Estado::preambulo: {
            auto pos = pendiente_.find(delimitador_);
            if (pos == std::string::npos) {
                // Keep only what could still begin a delimiter.
                if (pendiente_.size() >= delimitador_.size()) {
                    // With the delimiter "\r\n--X" (5 characters) the last 4 stay, as they may be
                    // the start of one that the next piece completes.
                    pendiente_.erase(0, pendiente_.size() - delimitador_.size() + 1);
                }
                return true;
            }
            pendiente_.erase(0, pos + delimitador_.size());
            estado_ = Estado::tras_delimitador;
            break;
        }
        case Estado::tras_delimitador: {
            // Transport padding (spaces, tabs) may follow a delimiter.
            std::size_t i = 0;
            while (i < pendiente_.size() && (pendiente_[i] == ' ' || pendiente_[i] == '\t')) {
                ++i;
            }
            // Two characters are needed to tell "--" from a line end. Nothing has been erased yet,
            // so the next call scans the padding again.
            if (pendiente_.size() - i < 2) {
                return true;
            }
            if (pendiente_.compare(i, 2, "--") == 0) {
                estado_ = Estado::fin;
                pendiente_.clear();
                return true;
            }
            if (pendiente_.compare(i, 2, "\r\n") != 0) {
                return false;
            }
            pendiente_.erase(0, i + 2);
            estado_ = Estado::cabeceras;
            break;
        }
        case Estado::cabeceras: {
            std::size_t fin;
            // The delimiter's own line end is already gone, so a line end right here is the blank
            // line that closes an empty header block.
            if (pendiente_.rfind("\r\n", 0) == 0) {
                fin = 0; // a part without headers
            } else {
                fin = pendiente_.find("\r\n\r\n");
                if (fin == std::string::npos) {
                    return pendiente_.size() <= kMaximoCabeceras;
                }
                // Now fin lies just past the last header line. For "A: 1\r\n\r\nxyz" the search
                // gives 4, fin becomes 6, and erasing fin + 2 = 8 characters leaves "xyz".
                fin += 2;
            }
            Cabeceras cabeceras;
            std::size_t inicio = 0;
            while (inicio < fin) {
                auto eol = pendiente_.find("\r\n", inicio);
                auto linea = pendiente_.substr(inicio, eol - inicio);
                inicio = eol + 2;
                auto dos_puntos = linea.find(':');
                if (dos_puntos == std::string::npos) {
                    return false;
                }
                // Only the first colon separates, so a value may contain more of them. A repeated
                // header keeps its last value.
                cabeceras[minusculas(recortar(linea.substr(0, dos_puntos)))] =
                    recortar(linea.substr(dos_puntos + 1));
            }
            pendiente_.erase(0, fin + 2);
            ++parte_;
            if (al_empezar && !al_empezar(parte_, cabeceras)) {
                return false;
            }
            estado_ = Estado::datos;
            break;
        }
        case Estado::datos: {
            auto pos = pendiente_.find(delimitador_);
            if (pos == std::string::npos) {
                if (pendiente_.size() >= delimitador_.size()) {
                    // Hands over all but a possible delimiter start: of 100 pending bytes and a
                    // 5-character delimiter, 96 go out and 4 wait.
                    auto entregar = pendiente_.size() - delimitador_.size() + 1;
                    if (al_recibir && !al_recibir(parte_, pendiente_.data(), entregar)) {
                        return false;
                    }
                    pendiente_.erase(0, entregar);
                }
                return true;
            }
            // What precedes the delimiter is the last piece of the part. The line end before the
            // dashes belongs to the delimiter and isn't delivered, and a part with no content left
            // gets no call.
            if (pos > 0 && al_recibir && !al_recibir(parte_, pendiente_.data(), pos)) {
                return false;
            }
            pendiente_.erase(0, pos + delimitador_.size());
            estado_ = Estado::tras_delimitador;
            break;
        }
        case Estado::fin:
            return true;
        }
    }
}

} // namespace tarvelin::nube_local
