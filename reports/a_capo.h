#pragma once
// Line breaking of single-byte text by the widths of a font.
#include <array>
#include <string_view>
#include <vector>

namespace zomirel::report {

// Width of each byte of a single-byte encoding, in any unit.
using LarghezzeByte = std::array<double, 256>;

// Breaks `testo` into lines no wider than `larghezza`: at the last space
// that fits and has text before it on the line (that space is dropped).
// A word wider than a whole line is not moved to a line of its own: it
// fills the current line and goes on in the next, split between
// characters. A line feed always breaks. Every line holds at least one
// character, so a character wider than the line still gets one. Gives at
// least one line, possibly empty.
std::vector<std::string_view> spezza_righe(std::string_view testo, double larghezza, const LarghezzeByte& larghezze);

}  // namespace zomirel::report
