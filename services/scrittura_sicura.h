#pragma once
// Replacing a small file so that a crash never leaves it empty or partial.
#include <filesystem>
#include <string_view>
#include <system_error>

namespace zomirel::servizi {

// Writes `contenuto` to `file` + ".tmp", flushes it to the disk, then
// renames it over `file` in one atomic step. After a crash or power cut the
// file holds either its old content or the new one. Returns the first
// failure; the file is then untouched and the temporary file may remain.
std::error_code sostituisci_file(const std::filesystem::path& file, std::string_view contenuto) noexcept;

}  // namespace zomirel::servizi
