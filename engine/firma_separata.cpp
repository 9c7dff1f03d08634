/*
 * Lists the signers of a detached signature, with integrity verdicts when asked, and folds those
 * verdicts into one for the whole signature.
 */
#include "engine/firma_separata.h"

#include "engine/base64.h"
#include "engine/integrita.h"

namespace zomirel {

std::vector<InfoFirma> firmatari_separati(Span firma, bool verifica, std::optional<Span> documento) {
    const Bytes busta = _forse_base64(Bytes::di(firma));
    if (!verifica) return estrai_info_firma(busta.vista);
    if (!documento) {
        std::vector<InfoFirma> firme = estrai_info_firma(busta.vista);
        for (InfoFirma& f : firme) f.integrita = Integrita{StatoIntegrita::NON_VERIFICABILE, "documento assente"};
        return firme;
    }
    // The envelope carries no content of its own, so the document is paired with it as the content
    // of a single FIRMATA level.
    const BusteAttraversate livello{{busta, Bytes::di(*documento), BustaAttraversata::Tipo::FIRMATA}};
    return firme_verificate(livello).firme;
}

// ALTERATA returns at once, while the first NON_VERIFICABILE is only kept: NON_VERIFICABILE
// followed by ALTERATA gives ALTERATA.
Integrita verdetto_complessivo(const std::vector<InfoFirma>& firme) {
    std::optional<Integrita> non_verificabile;
    for (const InfoFirma& firma : firme) {
        if (!firma.integrita) continue;
        if (firma.integrita->stato == StatoIntegrita::ALTERATA) return *firma.integrita;
        if (firma.integrita->stato == StatoIntegrita::NON_VERIFICABILE && !non_verificabile) {
            non_verificabile = firma.integrita;
        }
    }
    // Decided only after the loop, since a later signer could still be ALTERATA.
    if (non_verificabile) return *non_verificabile;
    if (firme.empty()) return {StatoIntegrita::NON_VERIFICABILE, "nessun firmatario leggibile"};
    return {StatoIntegrita::INTEGRA, {}};
}

std::string titolo_firma_separata(const std::string& documento) {
    return "firma separata di " + documento;
}

}  // namespace zomirel
