#pragma once
// The ledger of a batch's invoices: one line per invoice body, as Italian
// spreadsheets open it (tabella_csv.h).
#include <filesystem>
#include <string>
#include <vector>

#include "engine/esito.h"
#include "engine/estrazione.h"

namespace zomirel {

// The ledger's name in the output root; a second ledger takes "(1)".
inline constexpr std::string_view NOME_REGISTRO_FATTURE = "ZoMirel_fatture.csv";

// The columns of the ledger.
const std::vector<std::string>& intestazione_registro();

// The ledger's lines for the rows whose `fattura` the batch read (it was
// asked with leggi_fatture): one per body, the file as its path below the
// output root; an invoice that could not be read gets one line with its
// file and the reason. The last column gathers what went wrong with the
// attachments. Names show in their readable form.
std::vector<std::vector<std::string>> righe_registro(const RisultatoEstrazione& risultato);

// Writes the ledger into the output root under a free name; its path.
Esito<std::filesystem::path> scrivi_registro_fatture(const RisultatoEstrazione& risultato);

}  // namespace zomirel
