#pragma once
// The interface texts: one table, every key in Italian and English.
#include <map>
#include <string>

namespace zomirel {

// Language code ("it", "en") -> key -> text. Both languages hold the same keys.
const std::map<std::string, std::map<std::string, std::string>>& T();

// The text of `chiave` in `lang`. A plain lookup: an unknown language or key
// throws std::out_of_range, since both languages hold every key.
const std::string& testo(const std::string& lang, const std::string& chiave);

// `testo` with every "{n}" replaced by `n` in decimal digits.
std::string con_numero(const std::string& testo, long long n);

}  // namespace zomirel
