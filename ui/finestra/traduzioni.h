#pragma once
// The toolkit's own texts (the labels and buttons of its file pickers) in
// the interface language.
#include <string>

namespace zomirel {

// From now on the toolkit speaks `lang`: "it" loads its Italian
// translations, found beside the program (in "translations") or where the
// system keeps them; any other language leaves its own English. Without
// the translation files the toolkit simply stays in English.
void usa_traduzioni_toolkit(const std::string& lang);

}  // namespace zomirel
