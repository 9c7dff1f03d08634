/*
 * Builds the text report as a list of lines and joins them into one string for
 * scrivi_report_in_uscita. The list holds the summary counts, the signer section if there is one,
 * then one line per row with its time-stamps below. The title and the rule under it serve twice:
 * they open the report, and e_report_testo looks for them to tell an earlier report from a
 * stranger's file.
 */
#include "reports/report_testo.h"

#include <string>
#include <string_view>
#include <vector>

#include "engine/piattaforma.h"
#include "reports/nome_report.h"
#include "reports/riepilogo.h"
#include "reports/righe_verifica.h"
#include "services/forma_leggibile.h"

namespace zomirel {

using namespace report;

namespace {

constexpr std::string_view TITOLO = "ZoMirel \u2014 Report di estrazione";
// Both the writer and e_report_testo use this rule and TITOLO, so a change to either one means
// that reports already on disk are no longer recognised and keep their place.
const std::string RIGA_DOPPIA(54, '=');

// The title and the rule under it, with either line end: a report written
// on Windows and copied here is ours as well.
bool e_report_testo(std::string_view inizio) {
    if (!inizio.starts_with(TITOLO)) return false;
    inizio.remove_prefix(TITOLO.size());
    // At most one CR is skipped, so both "\n" and "\r\n" after the title are accepted.
    if (inizio.starts_with("\r")) inizio.remove_prefix(1);
    return inizio.starts_with("\n" + RIGA_DOPPIA);
}

// `valida` has three states: the first test asks whether there is a value at all, the second reads
// it. An empty one gives "n.d.", not "SCADUTA".
std::string verdetto(const InfoFirma& firma) {
    if (!firma.valida) return "? n.d.";
    return *firma.valida ? "\u2713 VALIDA" : "\u2717 SCADUTA";
}

// With the check, the signature's own verdict after the certificate's.
std::string intestazione(const InfoFirma& firma) {
    // This text is also the key by which gruppi_firmatari groups. A signer with one intact and one
    // altered signature therefore gets two headings, each with its own documents.
    const std::string integrita = firma.integrita ? "  \u00B7  " + verdetto_integrita(*firma.integrita) : "";
    return firma.nome + "  [scade " + firma.scade + "  \u00B7  " + verdetto(firma) + integrita + "]";
}

void sezione_firmatari(const RisultatoEstrazione& risultato, std::vector<std::string>& righe) {
    const std::vector<GruppoFirmatario> gruppi = gruppi_firmatari(risultato, intestazione);
    // Without groups the whole section is left out, its closing rule included, and the summary is
    // followed directly by the file lines.
    if (gruppi.empty()) return;
    righe.push_back("FIRMATARI");
    righe.push_back("(verifica base: certificato non scaduto \u2014 non \u00E8 validazione legale)");
    righe.push_back(std::string(54, '-'));
    for (const GruppoFirmatario& gruppo : gruppi) {
        righe.push_back("");
        righe.push_back("  " + gruppo.intestazione);
        for (const DocumentoFirmato& documento : gruppo.documenti) {
            righe.push_back("    \u00B7 " + documento.nome);
            // The lines come without a margin of their own, so the eight spaces put them two
            // columns past the document's name; the deeper indent of a countersignature's lines
            // adds to that.
            for (const std::string& riga : documento.righe) righe.push_back("        " + riga);
        }
    }
    righe.push_back("");
    righe.push_back(RIGA_DOPPIA);
    righe.push_back("");
}

std::vector<std::string> righe_report(const RisultatoEstrazione& risultato, std::chrono::system_clock::time_point ora) {
    std::vector<std::string> righe{
        std::string(TITOLO),
        RIGA_DOPPIA,
        "Data:     " + timbro_orario(ora),
        "Estratti: " + std::to_string(risultato.estratti),
        "Copiati:  " + std::to_string(risultato.copiati),
        "Errori:   " + std::to_string(risultato.errori),
        RIGA_DOPPIA,
        "",
    };
    sezione_firmatari(risultato, righe);
    righe.push_back("DETTAGLIO FILE");
    righe.push_back(std::string(54, '-'));
    for (const RigaRisultato& riga : risultato.righe) {
        std::string testo = riga_file(riga);
        if (!riga.dettaglio.empty()) testo += "   \u2192 " + servizi::forma_leggibile(riga.dettaglio);
        righe.push_back(std::move(testo));
        // Eleven spaces are the width of what riga_file puts before the name: "[", 8 characters of
        // status, "] ". The time-stamps thus line up under the name, as long as the status is no
        // longer than 8.
        for (std::string& marca : righe_marche_file(riga, std::string(11, ' '))) righe.push_back(std::move(marca));
    }
    return righe;
}

}  // namespace

Esito<std::filesystem::path> scrivi_report(const RisultatoEstrazione& risultato,
                                           std::chrono::system_clock::time_point ora) {
    std::string testo;
    for (const std::string& riga : righe_report(risultato, ora)) {
        testo += riga;
        // The last line gets its terminator too.
        testo += FINE_RIGA;
    }
    return report::scrivi_report_in_uscita(risultato, "ZoMirel_report.txt", e_report_testo, testo);
}

Esito<std::filesystem::path> scrivi_report(const RisultatoEstrazione& risultato) {
    return scrivi_report(risultato, std::chrono::system_clock::now());
}

}  // namespace zomirel
