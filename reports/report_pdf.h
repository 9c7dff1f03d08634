#pragma once
// The PDF report of an extraction: the same summary, signer groups and
// file lines as the text report, on the standard Helvetica and Courier fonts.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/esito.h"
#include "engine/estrazione.h"

namespace zomirel {

// Writes "ZoMirel_report.pdf" into the output root of `risultato`,
// replacing an earlier one; a file of that name that is no report of this
// program keeps its place, and the report takes a numbered name
// (scrivi_report_in_uscita). The document information holds only the
// creator, "ZoMirel", by which a later report knows it. Names show in
// their readable form; the date line shows `ora` in local time.
// Returns the file's full path, or the reason it could not be made or
// written; a failure leaves no partial file behind.
Esito<std::filesystem::path> scrivi_report_pdf(const RisultatoEstrazione& risultato,
                                               std::chrono::system_clock::time_point ora);
Esito<std::filesystem::path> scrivi_report_pdf(const RisultatoEstrazione& risultato);

// UTF-8 text as Latin-1 bytes, one byte per character. A character outside
// Latin-1, a C1 control character (U+0080 to U+009F, which the PDF fonts'
// encoding would print as other signs) and each byte that is not part of
// valid UTF-8 become one "?".
std::string _lat1(std::string_view s);

}  // namespace zomirel
