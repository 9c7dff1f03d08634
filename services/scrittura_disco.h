#pragma once
// The two steps of a safe replacement that each system does its own way.
#include <filesystem>
#include <string_view>
#include <system_error>

namespace zomirel::servizi {

// Writes `contenuto` to `file`, created or emptied, and flushes it to the disk.
std::error_code scrivi_su_disco(const std::filesystem::path& file, std::string_view contenuto);

// Makes a rename in `cartella` survive a power cut; without it the old
// file may come back, which is still whole. Best effort.
void rendi_durevole_la_cartella(const std::filesystem::path& cartella);

}  // namespace zomirel::servizi
