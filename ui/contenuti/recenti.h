#pragma once
// The recent-folders list: the last folders selected, the most recent
// first, compared as exact texts (no folding of case or separators).
#include <cstddef>
#include <string>
#include <vector>

namespace zomirel {

inline constexpr std::size_t MAX_RECENTI = 5;

// `lista` with `percorso` at the front, no other copy of it, and at most
// MAX_RECENTI entries.
std::vector<std::string> con_recente(std::vector<std::string> lista, const std::string& percorso);

// `lista` without any entry equal to `percorso`.
std::vector<std::string> senza_recente(std::vector<std::string> lista, const std::string& percorso);

}  // namespace zomirel
