#pragma once
// The name a report takes in the output root: its own, or a numbered one
// when that name belongs to a file the program did not write as a report.
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/esito.h"
#include "engine/estrazione.h"

namespace zomirel::report {

// Whether the first bytes of a file (up to PRIMI_BYTE_REPORT of them) are
// those of a report that this program wrote.
using RiconosciReport = bool (*)(std::string_view inizio);

// How much of an existing file the recognition reads.
inline constexpr std::size_t PRIMI_BYTE_REPORT = 1 << 20;

// Writes `contenuto` as a whole (scrivi_file) as the report named `nome`:
// in the output root, under the first of `nome`, "stem (1)ext", "stem
// (2)ext", ... that is no document of the batch and holds either nothing or
// a report this program wrote (a regular file that `e_report` recognises).
// Writing again therefore replaces the earlier report, and never a
// document, of this batch or of an earlier one; a file that takes a free
// name meanwhile keeps it, and the next name is chosen. Returns the
// report's path, or the failure, which names it.
Esito<std::filesystem::path> scrivi_report_in_uscita(const RisultatoEstrazione& risultato, const std::string& nome,
                                                     RiconosciReport e_report, std::string_view contenuto);

}  // namespace zomirel::report
