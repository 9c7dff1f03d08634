#pragma once
// The program's data files (fonts, artwork, the invoice stylesheet).
#include <filesystem>
#include <string_view>

namespace zomirel {

// Full path of a data file in the resource directory; tests nothing.
std::filesystem::path rp(std::string_view nome);

}  // namespace zomirel
