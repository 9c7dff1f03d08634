#pragma once
// The module (executable or library) that holds a code address.
#include <cstdint>
#include <string>

namespace zomirel::servizi {

// " (module+0xoffset)" for `indirizzo`, empty when no module holds it.
std::string modulo_e_scostamento(std::uintptr_t indirizzo);

// The address by which the symbolizer of the trace (libbacktrace) knows
// the code at `indirizzo`; 0 when it knows nothing there.
std::uintptr_t indirizzo_per_i_simboli(std::uintptr_t indirizzo);

}  // namespace zomirel::servizi
