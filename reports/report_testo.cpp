#include "reports/report_testo.h"

#include <string>
#include <vector>

#include "engine/piattaforma.h"
#include "reports/riepilogo.h"
#include "reports/sostituzione_file.h"

namespace zomirel {

using namespace report;

namespace {

std::string verdetto(const InfoFirma& firma) {
    if (!firma.valida) return "? n.d.";
    return *firma.valida ? "\u2713 VALIDA" : "\u2717 SCADUTA";
}

std::string intestazione(const InfoFirma& firma) {
    return firma.nome + "  [scade " + firma.scade + "  \u00B7  " + verdetto(firma) + "]";
}

void sezione_firmatari(const RisultatoEstrazione& risultato, std::vector<std::string>& righe) {
    const std::vector<GruppoFirmatario> gruppi = gruppi_firmatari(risultato, intestazione);
    if (gruppi.empty()) return;
    righe.push_back("FIRMATARI");
    righe.push_back("(verifica base: certificato non scaduto \u2014 non \u00E8 validazione legale)");
    righe.push_back(std::string(54, '-'));
    for (const GruppoFirmatario& gruppo : gruppi) {
        righe.push_back("");
        righe.push_back("  " + gruppo.intestazione);
        for (const std::string& documento : gruppo.documenti) righe.push_back("    \u00B7 " + documento);
    }
    righe.push_back("");
    righe.push_back(std::string(54, '='));
    righe.push_back("");
}

std::vector<std::string> righe_report(const RisultatoEstrazione& risultato,
                                      std::chrono::system_clock::time_point ora) {
    std::vector<std::string> righe{
        "ZoMirel \u2014 Report di estrazione",
        std::string(54, '='),
        "Data:     " + timbro_orario(ora),
        "Estratti: " + std::to_string(risultato.estratti),
        "Copiati:  " + std::to_string(risultato.copiati),
        "Errori:   " + std::to_string(risultato.errori),
        std::string(54, '='),
        "",
    };
    sezione_firmatari(risultato, righe);
    righe.push_back("DETTAGLIO FILE");
    righe.push_back(std::string(54, '-'));
    for (const RigaRisultato& riga : risultato.righe) {
        std::string testo = riga_file(riga);
        if (!riga.dettaglio.empty()) testo += "   \u2192 " + su_una_riga(riga.dettaglio);
        righe.push_back(std::move(testo));
    }
    return righe;
}

}  // namespace

Esito<std::filesystem::path> scrivi_report(const RisultatoEstrazione& risultato,
                                           std::chrono::system_clock::time_point ora) {
    std::string testo;
    for (const std::string& riga : righe_report(risultato, ora)) {
        testo += riga;
        testo += FINE_RIGA;
    }
    return sostituisci_file(percorso_report(risultato, "ZoMirel_report.txt"), testo);
}

Esito<std::filesystem::path> scrivi_report(const RisultatoEstrazione& risultato) {
    return scrivi_report(risultato, std::chrono::system_clock::now());
}

}  // namespace zomirel
