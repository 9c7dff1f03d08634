#pragma once
// The text report of an extraction: summary, documents grouped by signer,
// one line per processed file.
#include <chrono>
#include <filesystem>

#include "engine/esito.h"
#include "engine/estrazione.h"

namespace zomirel {

// Writes "ZoMirel_report.txt" into the output root of `risultato`, UTF-8
// without byte-order mark, each line ended by the platform's terminator,
// replacing an earlier report; a file of that name that is no report of
// this program keeps its place, and the report takes a numbered name
// (scrivi_report_in_uscita). Names show in their readable form. The date
// line shows `ora` in local time.
// Returns the report's full path, or the reason it could not be written;
// a failed write leaves no partial report behind.
Esito<std::filesystem::path> scrivi_report(const RisultatoEstrazione& risultato,
                                           std::chrono::system_clock::time_point ora);
Esito<std::filesystem::path> scrivi_report(const RisultatoEstrazione& risultato);

}  // namespace zomirel
