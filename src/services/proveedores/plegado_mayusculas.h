// Unicode case folding of names, for the clouds that take names differing only in letter case
// for one name. Depends on nothing else, so the local cloud emulator folds with it too.
#pragma once

#include <string>
#include <string_view>

namespace tarvelin {

// The full case folding of a UTF-8 text (Unicode's statuses C and F, no Turkic mappings): "ß"
// and "SS" both become "ss", "Σ" and final "ς" both "σ", "Ǆ", "ǅ" and "ǆ" all "ǆ". Nothing is
// normalised, so a precomposed "é" and "e" followed by a combining accent stay different. Bytes
// that are not UTF-8 are kept as they are.
std::string plegar_mayusculas(std::string_view texto);

// UTF-8 to code points and back. A byte that is not part of valid UTF-8 becomes U+DC00 plus the
// byte (a lone surrogate, which UTF-8 text never holds), and goes back to the same byte, so any
// name survives the round trip.
std::u32string a_utf32(std::string_view texto);
std::string a_utf8(std::u32string_view texto);

} // namespace tarvelin
