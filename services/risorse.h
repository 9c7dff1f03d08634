#pragma once
// The program's data files (fonts, artwork, the invoice stylesheet).
#include <filesystem>
#include <string_view>

namespace zomirel {

// Full path of a data file in the resource directory; tests nothing.
std::filesystem::path rp(std::string_view nome);

// The resource directory, decided once: the data folder installed with the
// program when there is one, otherwise the source tree's resources/.
const std::filesystem::path& cartella_risorse() noexcept;

// The rule behind cartella_risorse, for a program in `cartella_programma`:
// "share/zomirel" beside it (a folder install) or beside its parent (a
// prefix install, bin/ and share/), the first that is a folder; else
// `sorgenti`.
std::filesystem::path scegli_cartella_risorse(const std::filesystem::path& cartella_programma,
                                              const std::filesystem::path& sorgenti);

}  // namespace zomirel
