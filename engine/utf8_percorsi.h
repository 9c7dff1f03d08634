#pragma once
// The one crossing between the program's text (UTF-8) and the system's
// paths. On Windows a path is UTF-16 and the plain std::string conversions
// go through the ANSI code page, which cannot hold every name.
#include <filesystem>
#include <string>
#include <string_view>

namespace zomirel {

// The text of a path as the user reads it, and back: UTF-8 on Windows, the
// file system's own bytes elsewhere.
inline std::string testo_percorso(const std::filesystem::path& percorso) {
    const std::u8string testo = percorso.u8string();
    return std::string(testo.begin(), testo.end());
}

inline std::filesystem::path percorso_da_testo(std::string_view testo) {
    return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(testo.data()), testo.size()));
}

// The separator that the system's paths have in their text: '/', or '\'.
inline constexpr char SEPARATORE = static_cast<char>(std::filesystem::path::preferred_separator);

}  // namespace zomirel
