#pragma once
// What the text and the PDF report have in common: the signer groups, the
// time stamp and the start of a file's line.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "engine/estrazione.h"
#include "engine/firme.h"

namespace zomirel::report {

// One document under a signer's heading, with the lines of that signer's
// checked signature on it (righe_sotto_firma: a countersignature's own
// lines indented under it, nothing before the others); none when the
// signatures were not checked.
struct DocumentoFirmato {
    std::string nome;
    std::vector<std::string> righe;

    auto operator<=>(const DocumentoFirmato&) const = default;
};

// The documents signed by one signer, under the heading that names it.
struct GruppoFirmatario {
    std::string intestazione;
    std::vector<DocumentoFirmato> documenti;  // distinct, ascending by code point
};

// Groups the "ESTRATTO" rows by the heading of each of their signers. A
// document goes under every signer of its row, by its source name without
// signature extensions; the same name with the same lines is listed once.
// Headings, names and lines are in their readable form. Groups come in
// ascending code point order of their heading (UTF-8 bytes compare in code
// point order).
std::vector<GruppoFirmatario> gruppi_firmatari(const RisultatoEstrazione& risultato,
                                               const std::function<std::string(const InfoFirma&)>& intestazione);

// The readable lines of a row's own time-stamps, each after `rientro`;
// none when the signatures were not checked.
std::vector<std::string> righe_marche_file(const RigaRisultato& riga, const std::string& rientro);

// The name a report lists for a row: the last component of `rel` without
// its signature extensions.
std::string nome_documento(const std::string& rel);

// Local date and time as "dd/mm/yyyy hh:mm:ss".
std::string timbro_orario(std::chrono::system_clock::time_point quando);

// "[", the status padded to 8 characters, "] " and the readable form of
// `rel` (servizi::forma_leggibile), so that a name can never start a line of
// its own in a report and pass for something the program wrote.
std::string riga_file(const RigaRisultato& riga);

}  // namespace zomirel::report
