#pragma once
// The module (executable or library) that holds a code address.
#include <cstdint>
#include <string>

namespace zomirel::servizi {

// " (module+0xoffset)" for `indirizzo`, empty when no module holds it.
std::string modulo_e_scostamento(std::uintptr_t indirizzo);

}  // namespace zomirel::servizi
