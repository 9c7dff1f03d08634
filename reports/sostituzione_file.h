#pragma once
// Replacing a whole file so that it is never seen half written.
#include <filesystem>
#include <string_view>

#include "engine/esito.h"

namespace zomirel::report {

// Writes `contenuto` to a new file beside `destinazione`, then renames it
// over `destinazione`, which an existing file of that name gives way to.
// Returns `destinazione`, or a message naming it and the system's reason;
// on failure the earlier file, if any, is left as it was and nothing else
// stays behind. The folder must exist: it is not created.
Esito<std::filesystem::path> sostituisci_file(const std::filesystem::path& destinazione,
                                              std::string_view contenuto);

}  // namespace zomirel::report
