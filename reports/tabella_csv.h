#pragma once
// Tables in the form that Italian spreadsheets open without a wizard:
// UTF-8 with a byte-order mark, ';' between fields, CRLF after each line.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/esito.h"

namespace zomirel::report {

// One line: fields separated by ';', quoted where needed, CRLF.
std::string riga_csv(const std::vector<std::string>& campi);

// BOM + header + rows, written with the reports' safe writer under
// a free name in `cartella`; returns the path written.
Esito<std::filesystem::path> scrivi_tabella_csv(const std::filesystem::path& cartella, std::string_view nome,
                                                const std::vector<std::string>& intestazione,
                                                const std::vector<std::vector<std::string>>& righe);

}  // namespace zomirel::report
