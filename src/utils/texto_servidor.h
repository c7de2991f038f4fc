// Texts that come from a server (an error description, a message, an answer's body) before they
// are shown or logged: a hostile or broken server can send megabytes, or line breaks that would
// forge console lines of their own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvelin {

// Enough for any real error description; a console line stays readable.
inline constexpr std::size_t LARGO_MAXIMO_TEXTO_SERVIDOR = 300;

// `texto` with every control character (line breaks and tabs included) as a blank, cut after
// `maximo` code points with "…" appended when it is longer. The cut always falls between code
// points; bytes that are not UTF-8 each count as one.
std::string acotar_texto_servidor(std::string_view texto,
                                  std::size_t maximo = LARGO_MAXIMO_TEXTO_SERVIDOR);

} // namespace tarvelin
