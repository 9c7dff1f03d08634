#pragma once
// What a screen reader says of the controls whose text is a symbol or an
// abbreviation (the gear, the accent circles, the language segments, the
// update badge, the remove crosses), in both interface languages.
#include <string>

namespace zomirel {

// The spoken name or description `chiave` in `lang` ("it" or "en"); every
// "{x}" is replaced by `valore`. Throws std::out_of_range for an unknown key.
std::string testo_accessibile(const std::string& lang, const std::string& chiave, const std::string& valore = {});

// The name of the accent colour at `indice` (0 to 5) of the palette.
std::string nome_accento(const std::string& lang, int indice);

}  // namespace zomirel
