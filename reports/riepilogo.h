#pragma once
// What the text and the PDF report have in common: the signer groups, the
// time stamp and the start of a file's line.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/estrazione.h"
#include "engine/firme.h"

namespace zomirel::report {

// The documents signed by one signer, under the heading that names it.
struct GruppoFirmatario {
    std::string intestazione;
    std::vector<std::string> documenti;  // distinct, ascending by code point
};

// Groups the "ESTRATTO" rows by the heading of each of their signers. A
// document goes under every signer of its row, by its source name without
// signature extensions. Groups come in ascending code point order of their
// heading (UTF-8 bytes compare in code point order).
std::vector<GruppoFirmatario> gruppi_firmatari(
    const RisultatoEstrazione& risultato,
    const std::function<std::string(const InfoFirma&)>& intestazione);

// `testo` with every control character (line breaks and tabs too) as "?",
// so that a file or signer name can never start a line of its own in a
// report and pass for something the program wrote.
std::string su_una_riga(std::string testo);

// The name a report lists for a row: the last component of `rel` without
// its signature extensions.
std::string nome_documento(const std::string& rel);

// Local date and time as "dd/mm/yyyy hh:mm:ss".
std::string timbro_orario(std::chrono::system_clock::time_point quando);

// Where a report named `nome` goes: the output root joined with the first
// of `nome`, "stem (1)ext", "stem (2)ext", ... under which the batch wrote
// no document. A file already there gives way, so a report written again
// replaces the earlier one and never a document of the batch.
std::filesystem::path percorso_report(const RisultatoEstrazione& risultato, const std::string& nome);

// "[", the status padded to 8 characters, "] " and `rel` on one line.
std::string riga_file(const RigaRisultato& riga);

}  // namespace zomirel::report
