#pragma once
// What the invoice preview does its own way on each system.
#include <filesystem>
#include <string>
#include <string_view>

namespace zomirel {

// The local path that libxml2 and libxslt name with `percorso` (UTF-8,
// already out of its "file:" URI if it was one).
std::filesystem::path percorso_da_libxml(std::string_view percorso);

// `nome` as the system compares file names: as it is where case matters,
// in lower case where it does not.
std::string nome_da_confrontare(std::string nome);

}  // namespace zomirel
