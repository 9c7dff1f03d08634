#pragma once
// Reading and writing the tests' files, and listing a tree of them.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zomirel::prova {

// The whole content of a file; empty when it cannot be read.
std::string leggi(const std::filesystem::path& file);
std::vector<std::uint8_t> leggi_byte(const std::filesystem::path& file);

// Writes `contenuto` to `file` (created or truncated), creating its
// folders; throws when it cannot.
void scrivi(const std::filesystem::path& file, std::string_view contenuto);
void scrivi(const std::filesystem::path& file, const std::vector<std::uint8_t>& contenuto);

// `testo`, a relative path as the program writes it, with '/' for the
// system's separator: the form the tests' expectations are written in.
std::string generico(std::string_view testo);

// Every file (not folder) under `radice` as a path relative to it, sorted.
std::vector<std::string> file_sotto(const std::filesystem::path& radice);

}  // namespace zomirel::prova
