#pragma once
// Bounds on an invoice that the preview reads, checked on its bytes before
// the XML parser sees them. libxml2 takes a time that grows with the square
// of an element's attributes (each is compared with those before it and
// appended at the end of their list), so an element with a few hundred
// thousand of them would hold the preview for minutes.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zomirel {

// Largest invoice the preview reads: six times the 5 MB that the exchange
// system accepts, so that every real invoice fits with room to spare.
inline constexpr std::size_t DIMENSIONE_MASSIMA_FATTURA = std::size_t{32} << 20;

// Most attributes one element may carry; FatturaPA's carry a handful.
inline constexpr std::size_t MAX_ATTRIBUTI = 256;

// Why the bytes of an invoice go beyond the bounds, for the user; nullopt
// when they keep within them. The count of attributes reads the markup
// byte by byte, which holds for encodings in which the markup characters
// are single ASCII bytes (UTF-8, ISO-8859-*, Windows-125*): an invoice in
// any other encoding is refused, since it could not be counted.
std::optional<std::string> fuori_dai_limiti(std::string_view xml);

}  // namespace zomirel
