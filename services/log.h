#pragma once
// The diagnostic log: dated lines appended to ".zomirel.log" in the home folder.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zomirel {

// The log file's full path, fixed when first asked for.
const std::filesystem::path& LOG_PATH();

// Appends one entry "[YYYY-mm-dd HH:MM:SS] messaggio" with the platform's
// line end. The message is one line: its control characters, line breaks
// included, are quoted and stray bytes show as U+FFFD
// (servizi::forma_leggibile), so that a name in it can never begin a line
// that passes for an entry. Callable from any thread at any time; never fails.
void _log(std::string_view messaggio) noexcept;

// A message of several lines, as the "Errore UI" entry is.
struct MessaggioSuPiuRighe {
    std::vector<std::string> righe;
};

// One entry whose first line carries the date and the others follow it on
// lines of their own, each line in its readable form as above.
void _log(const MessaggioSuPiuRighe& messaggio) noexcept;

}  // namespace zomirel
