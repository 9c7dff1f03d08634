#pragma once
// The ledger of a batch's mail messages: "ZoMirel_pec.csv" in the output
// root, one line per message with what its certification data says.
#include <filesystem>

#include "engine/esito.h"
#include "engine/estrazione.h"

namespace zomirel::report {

inline constexpr std::string_view NOME_REGISTRO_PEC = "ZoMirel_pec.csv";

// Writes the ledger under a free name in the output root (tabella_csv.h):
// a header, then one line per message in batch order; a message whose
// certification data cannot be read still has its line, with the reason in
// the notes. Its path, or the reason it could not be written.
Esito<std::filesystem::path> scrivi_registro_pec(const RisultatoEstrazione& risultato);

}  // namespace zomirel::report
