#pragma once
// Where the running program is.
#include <filesystem>

namespace zomirel::servizi {

// The folder of the running executable; empty when the system does not say.
std::filesystem::path cartella_del_programma();

}  // namespace zomirel::servizi
