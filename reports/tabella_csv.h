#pragma once
// Tables that Italian spreadsheets open without an import wizard: UTF-8
// with a byte-order mark, fields separated by ';', decimal comma, dates as
// dd/mm/yyyy, lines ended by CR LF.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/esito.h"

namespace zomirel::report {

// One line: fields separated by ';', quoted where needed, CRLF. A field
// holding ';', '"', CR or LF is quoted, its quotes doubled (RFC 4180). A
// field that a spreadsheet would run as a formula (it starts with '=',
// '+', '-', '@', TAB or CR and is no number) gets a leading "'", so that
// a name taken from a file can never run as one.
std::string riga_csv(const std::vector<std::string>& campi);

// BOM + header + rows, written with the reports' safe writer under
// a free name in `cartella`; returns the path written.
// The file is written under a temporary name and then given the first free
// name based on `nome` ("nome", "stem (1).csv", ...): it never replaces a
// file. `cartella` is created when missing. A failure names the file and
// the system's reason, and leaves nothing behind.
Esito<std::filesystem::path> scrivi_tabella_csv(const std::filesystem::path& cartella, std::string_view nome,
                                                const std::vector<std::string>& intestazione,
                                                const std::vector<std::vector<std::string>>& righe);

// A decimal number as XML writes it ("-1234.50") with a decimal comma
// ("-1234,50"), without thousands separators, which spreadsheets read as
// text. Anything that is no such number comes back unchanged.
std::string numero_csv(std::string_view decimale);

// An ISO date ("2024-03-12", as XML Schema writes one) as "12/03/2024".
// Anything that is no such date comes back unchanged.
std::string data_csv(std::string_view iso);

}  // namespace zomirel::report
