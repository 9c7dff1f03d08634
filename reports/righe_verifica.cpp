/*
 * Puts the outcome of the integrity check into words. The lines for signatures, countersignatures
 * and time-stamps end in testo_integrita, while verdetto_integrita gives the form with a colon for
 * headings; righe_sotto_firma walks the tree of countersignatures and collects the lines under one
 * signature.
 */
#include "reports/righe_verifica.h"

namespace zomirel::report {

std::string verdetto_integrita(const Integrita& integrita) {
    const std::string stato(nome_stato_integrita(integrita.stato));
    return integrita.motivo.empty() ? stato : stato + ": " + integrita.motivo;
}

std::string testo_integrita(const Integrita& integrita) {
    const std::string stato(nome_stato_integrita(integrita.stato));
    return integrita.motivo.empty() ? stato : stato + " (" + integrita.motivo + ")";
}

std::string riga_marca(const MarcaTemporale& marca) {
    const std::string data = marca.data.empty() ? "" : " del " + marca.data;
    return "marca temporale" + data + ": " + testo_integrita(marca.integrita);
}

std::string riga_firma(const InfoFirma& firma) {
    // value() rather than `*`, so that an unchecked signature throws instead of reading an empty
    // optional.
    const Integrita& integrita = firma.integrita.value();
    return "firma di " + firma.nome + ", busta " + std::to_string(integrita.livello) + ": " +
           testo_integrita(integrita);
}

// Recursive: each level of countersignature adds two spaces to `rientro`, so from "" the first
// level's own lines start with two spaces and the second level's with four.
std::vector<std::string> righe_sotto_firma(const InfoFirma& firma, const std::string& rientro) {
    std::vector<std::string> righe;
    if (!firma.integrita) return righe;
    if (!firma.integrita->avviso.empty()) righe.push_back(rientro + firma.integrita->avviso);
    for (const InfoFirma& controfirma : firma.controfirme) {
        // An unchecked countersignature is skipped along with whatever hangs under it.
        if (!controfirma.integrita) continue;
        righe.push_back(rientro + "controfirma di " + controfirma.nome + ": " +
                        testo_integrita(*controfirma.integrita));
        for (std::string& riga : righe_sotto_firma(controfirma, rientro + "  ")) righe.push_back(std::move(riga));
    }
    // Back at this signature's own indent, after the countersignatures and their nested lines.
    for (const MarcaTemporale& marca : firma.marche) righe.push_back(rientro + riga_marca(marca));
    return righe;
}

}  // namespace zomirel::report
