/*
 * Turns the rows of an extraction into the pieces that the reports print. gruppi_firmatari inverts
 * the data, from signatures per document to documents per signer heading, and the caller supplies
 * the heading's wording. Names and lines pass through servizi::forma_leggibile here, so callers
 * receive them ready to print; only nome_documento returns its text as it came.
 */
#include "reports/riepilogo.h"

#include <ctime>
#include <map>
#include <set>

#include "engine/nomi.h"
#include "engine/piattaforma.h"
#include "engine/utf8_percorsi.h"
#include "reports/righe_verifica.h"
#include "services/forma_leggibile.h"

namespace zomirel::report {

// The map and the set do the sorting and remove duplicates: a document signed twice under one
// heading with identical lines collapses into one entry, while a difference in one line keeps
// both.
std::vector<GruppoFirmatario> gruppi_firmatari(const RisultatoEstrazione& risultato,
                                               const std::function<std::string(const InfoFirma&)>& intestazione) {
    // std::string orders by unsigned bytes, which for UTF-8 is code point order.
    std::map<std::string, std::set<DocumentoFirmato>> gruppi;
    for (const RigaRisultato& riga : risultato.righe) {
        if (riga.stato != Stato::ESTRATTO) continue;
        const std::string nome = servizi::forma_leggibile(nome_documento(riga.rel));
        for (const InfoFirma& firma : riga.firme) {
            DocumentoFirmato documento{nome, righe_sotto_firma(firma, "")};
            // righe_sotto_firma gives names as they came, so each line is made readable before it
            // takes part in the comparison.
            for (std::string& linea : documento.righe) linea = servizi::forma_leggibile(linea);
            // The key is the readable heading, so two raw headings that read the same share one
            // group.
            gruppi[servizi::forma_leggibile(intestazione(firma))].insert(std::move(documento));
        }
    }
    std::vector<GruppoFirmatario> elenco;
    elenco.reserve(gruppi.size());
    for (auto& [titolo, documenti] : gruppi)
        elenco.push_back({titolo, std::vector<DocumentoFirmato>(documenti.begin(), documenti.end())});
    return elenco;
}

std::vector<std::string> righe_marche_file(const RigaRisultato& riga, const std::string& rientro) {
    std::vector<std::string> righe;
    for (const MarcaTemporale& marca : riga.marche)
        righe.push_back(rientro + servizi::forma_leggibile(riga_marca(marca)));
    return righe;
}

std::string nome_documento(const std::string& rel) {
    // Cut in the text itself: a path made of it would go through the ANSI
    // code page on Windows, and would refuse bytes that are not UTF-8.
    const std::size_t separatore = rel.find_last_of(std::string{'/', SEPARATORE});
    // Without a separator the whole of `rel` is the name: "atti/2024/nota.pdf" and "nota.pdf" both
    // give "nota.pdf".
    return _senza_p7m(separatore == std::string::npos ? rel : rel.substr(separatore + 1));
}

std::string timbro_orario(std::chrono::system_clock::time_point quando) {
    const std::time_t secondi = std::chrono::system_clock::to_time_t(quando);
    const std::tm locale = ora_locale(secondi);
    char testo[64];
    // The length comes from strftime: 19 for a four-digit year, well within the 64 bytes. It
    // returns 0 when the text does not fit, which would give an empty string.
    return std::string(testo, std::strftime(testo, sizeof testo, "%d/%m/%Y %H:%M:%S", &locale));
}

std::string riga_file(const RigaRisultato& riga) {
    std::string stato(nome_stato(riga.stato));
    // Only padding, never cutting: a longer status stays whole and pushes the name to the right.
    if (stato.size() < 8) stato.append(8 - stato.size(), ' ');
    return "[" + stato + "] " + servizi::forma_leggibile(riga.rel);
}

}  // namespace zomirel::report
