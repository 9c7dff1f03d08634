#pragma once
// Starting a desktop command (POSIX systems).
#include <string>
#include <system_error>
#include <vector>

namespace zomirel::servizi {

// Runs the program `argomenti[0]`, looked up on PATH, with the rest as its
// arguments, each passed as it is and never through a shell, and waits for
// it to end. Returns the failure to start it; its exit status is not examined.
std::error_code esegui_e_attendi(const std::vector<std::string>& argomenti) noexcept;

}  // namespace zomirel::servizi
