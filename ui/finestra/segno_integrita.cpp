/*
 * Reduces the integrity answers of one result row to a single mark and the lines that explain it.
 * verdetto_documento goes through the file's time-stamps and then its signatures, raising the mark
 * and collecting the report lines in the same pass, and finally puts the mark's meaning on top and
 * shortens the list. The mark can rise but not fall: std::max compares the enumerators by their
 * order in the header, so that order must be kept, with NESSUNO lowest.
 */
#include "ui/finestra/segno_integrita.h"

#include <algorithm>

#include "reports/righe_verifica.h"
#include "services/forma_leggibile.h"
#include "ui/contenuti/testi.h"

namespace zomirel {
namespace {

// A file may carry thousands of countersignatures: the tooltip shows the
// first lines, and the report the rest.
constexpr std::size_t RIGHE_MOSTRATE = 20;

SegnoIntegrita segno_di(StatoIntegrita stato) {
    switch (stato) {
        case StatoIntegrita::INTEGRA: return SegnoIntegrita::INTEGRA;
        case StatoIntegrita::ALTERATA: return SegnoIntegrita::ALTERATA;
        case StatoIntegrita::NON_VERIFICABILE: break;
    }
    return SegnoIntegrita::NON_VERIFICABILE;
}

// The enumerators go from the best answer to the worst.
void peggiore(SegnoIntegrita& segno, const Integrita& integrita) {
    segno = std::max(segno, segno_di(integrita.stato));
}

// Recurses through countersignatures of any depth. A signature without an answer ends its branch:
// what lies under it is not counted either.
void peggiore_della_firma(SegnoIntegrita& segno, const InfoFirma& firma) {
    if (!firma.integrita) return;
    peggiore(segno, *firma.integrita);
    for (const InfoFirma& controfirma : firma.controfirme) peggiore_della_firma(segno, controfirma);
    for (const MarcaTemporale& marca : firma.marche) peggiore(segno, marca.integrita);
}

// NESSUNO shares the text for intact, so callers must rule it out first, as verdetto_documento
// does.
const char* chiave_del_segno(SegnoIntegrita segno) {
    switch (segno) {
        case SegnoIntegrita::ALTERATA: return "int_alterata";
        case SegnoIntegrita::NON_VERIFICABILE: return "int_non_verificabile";
        case SegnoIntegrita::INTEGRA:
        case SegnoIntegrita::NESSUNO: break;
    }
    return "int_integra";
}

}  // namespace

VerdettoDocumento verdetto_documento(const RigaRisultato& riga, const std::string& lang) {
    VerdettoDocumento verdetto;
    std::vector<std::string> dettagli;
    for (const MarcaTemporale& marca : riga.marche) {
        peggiore(verdetto.segno, marca.integrita);
        dettagli.push_back(report::riga_marca(marca));
    }
    for (const InfoFirma& firma : riga.firme) {
        if (!firma.integrita) continue;
        peggiore_della_firma(verdetto.segno, firma);
        dettagli.push_back(report::riga_firma(firma));
        for (std::string& sotto : report::righe_sotto_firma(firma, "  ")) dettagli.push_back(std::move(sotto));
    }
    // Nothing was checked, so there are no details to lose: each line collected above came with an
    // answer, which lifts the mark above NESSUNO.
    if (verdetto.segno == SegnoIntegrita::NESSUNO) return verdetto;
    verdetto.righe.push_back(testo(lang, chiave_del_segno(verdetto.segno)));
    const std::size_t mostrate = std::min(dettagli.size(), RIGHE_MOSTRATE);
    for (std::size_t i = 0; i < mostrate; ++i) verdetto.righe.push_back(servizi::forma_leggibile(dettagli[i]));
    // With 25 details, 20 are shown and this line counts the other 5; with exactly 20 it is left
    // out.
    if (mostrate < dettagli.size()) {
        verdetto.righe.push_back(con_numero(testo(lang, "int_altre_n"),
                                            static_cast<long long>(dettagli.size() - mostrate)));
    }
    return verdetto;
}

std::string simbolo_integrita(SegnoIntegrita segno) {
    switch (segno) {
        case SegnoIntegrita::INTEGRA: return "\u2713";
        case SegnoIntegrita::ALTERATA: return "\u26A0";
        case SegnoIntegrita::NON_VERIFICABILE: return "?";
        case SegnoIntegrita::NESSUNO: break;
    }
    return "";
}

}  // namespace zomirel
