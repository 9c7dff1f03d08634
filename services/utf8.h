#pragma once
// Reading UTF-8 text (RFC 3629) one character at a time.
#include <cstddef>
#include <string_view>

namespace zomirel::servizi {

// Length of the well-formed UTF-8 sequence that starts at testo[inizio],
// with its code point in `carattere`; 0 when the bytes there are not one
// (stray continuation byte, overlong form, surrogate, beyond U+10FFFF,
// cut short). `inizio` must lie inside `testo`.
std::size_t leggi_carattere(std::string_view testo, std::size_t inizio, char32_t& carattere) noexcept;

// Whether the whole text is well-formed UTF-8.
bool e_utf8(std::string_view testo) noexcept;

}  // namespace zomirel::servizi
