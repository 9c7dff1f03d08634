/*
 * Reads time-stamp tokens out of BER structures without checking any signature or digest. A lone
 * token is decoded from base64 if need be, taken out of its response, opened as SignedData and
 * then parsed as TSTInfo, with failure at any step giving no token. For a TimeStampedData, the
 * evidence is located first, then its entries are walked in order, pairing each token with the
 * bytes it stamps. The results hold spans into the buffers they were read from, so those buffers
 * must outlive them.
 */
#include "engine/marche.h"

#include <algorithm>

#include "engine/base64.h"
#include "engine/cms.h"

namespace zomirel::marche {

namespace {

using ber::contesto;
using ber::Elemento;
using ber::Lettore;

// TimeStampResp ::= SEQUENCE { status PKIStatusInfo, timeStampToken
// TimeStampToken OPTIONAL }, against a token's ContentInfo ::= SEQUENCE {
// contentType OID, ... }: the first field tells them apart.
std::optional<Span> token_in(Span dati) {
    Lettore lettore(dati);
    Elemento esterno, primo, token;
    if (!lettore.leggi(ber::SEQUENCE, esterno)) return std::nullopt;
    Lettore campi(esterno.contenuto);
    if (campi.inizia_con(ber::OID)) return esterno.intero;
    // A response that carries a status but no token fails at the second read. The token is
    // returned with its own header, as it is parsed again as a ContentInfo.
    if (!campi.leggi(ber::SEQUENCE, primo) || !campi.leggi(ber::SEQUENCE, token)) return std::nullopt;
    return token.intero;
}

// The octets of the eContent of the SignedData token.
bool leggi_econtent(const Bytes& token, Bytes& out) {
    cms::ContentInfo info;
    cms::SignedData firmati;
    std::string errore;
    if (!cms::leggi_content_info(token.vista, info, errore) || !cms::stesso_oid(info.tipo, cms::OID_SIGNED_DATA) ||
        !info.contenuto || !cms::leggi_signed_data(*info.contenuto, firmati, errore) || !firmati.econtent) {
        return false;
    }
    Lettore econtent(*firmati.econtent);
    Elemento stringa;
    // The element's tag is not tested here: whether it yields octets is left to ber::ottetti.
    return econtent.leggi_elemento(stringa) && ber::ottetti(stringa, out, token);
}

// TSTInfo ::= SEQUENCE { version, policy, messageImprint SEQUENCE {
// hashAlgorithm AlgorithmIdentifier, hashedMessage OCTET STRING },
// serialNumber, genTime GeneralizedTime, ... }.
bool leggi_tst_info(Token& token) {
    Lettore lettore(token.tst_info.vista);
    Lettore campi, impronta, algoritmo;
    Elemento versione, politica, seriale, tempo, valore;
    if (!lettore.leggi(ber::SEQUENCE, campi) || !campi.leggi(ber::INTEGER, versione) ||
        !campi.leggi(ber::OID, politica) || !campi.leggi(ber::SEQUENCE, impronta) ||
        !impronta.leggi(ber::SEQUENCE, algoritmo) || !algoritmo.leggi(ber::OID, token.algoritmo) ||
        !impronta.leggi(ber::OCTET_STRING, valore) || !campi.leggi(ber::INTEGER, seriale) ||
        !campi.leggi(0x18, tempo)) {
        return false;
    }
    token.impronta = valore.contenuto;
    // A genTime in another form leaves data empty but does not reject the token. Fields after
    // genTime are not read.
    token.data = data_di(tempo.contenuto);
    return true;
}

// MetaData ::= SEQUENCE { hashProtected BOOLEAN, ... }.
bool metadati_protetti(const Elemento& metadati) {
    Lettore campi(metadati.contenuto);
    Elemento protetti;
    // BER takes any nonzero octet as true. A missing or malformed flag counts as false, so the
    // metadata is then left out of what is stamped.
    return campi.leggi(ber::BOOLEAN, protetti) && protetti.contenuto.size() == 1 && protetti.contenuto[0] != 0;
}

// TimeStampedData ::= SEQUENCE { version, dataUri IA5String OPTIONAL,
// metaData MetaData OPTIONAL, content OCTET STRING OPTIONAL,
// temporalEvidence Evidence }, Evidence ::= CHOICE { tstEvidence [0]
// TimeStampTokenEvidence, ... } with IMPLICIT tags, and
// TimeStampAndCRL ::= SEQUENCE { timeStamp TimeStampToken, crl OPTIONAL }.
struct Evidenza {
    std::optional<Elemento> metadati;
    Span voci;  // the TimeStampAndCRL elements
};

bool leggi_evidenza(const Bytes& tsd, Evidenza& out) {
    cms::ContentInfo info;
    std::string errore;
    if (!cms::leggi_content_info(tsd.vista, info, errore) || !info.contenuto) return false;
    Lettore lettore(info.contenuto->intero);
    Lettore campi;
    Elemento e, metadati, evidenza;
    if (!lettore.leggi(ber::SEQUENCE, campi) || !campi.leggi(ber::INTEGER, e)) return false;
    // Optional fields are recognised by their tag, in the order of the SEQUENCE. BER allows
    // strings in primitive or constructed form, so both tags are tried; the value itself is
    // dropped into e.
    if ((campi.inizia_con(ber::IA5STRING) || campi.inizia_con(ber::IA5STRING | ber::COSTRUITO)) &&
        !campi.leggi_elemento(e)) {
        return false;
    }
    if (campi.inizia_con(ber::SEQUENCE)) {
        if (!campi.leggi(ber::SEQUENCE, metadati)) return false;
        out.metadati = metadati;
    }
    if ((campi.inizia_con(ber::OCTET_STRING) || campi.inizia_con(ber::OCTET_STRING | ber::COSTRUITO)) &&
        !campi.leggi_elemento(e)) {
        return false;
    }
    // The IMPLICIT tag replaces that of the SEQUENCE, so the TimeStampAndCRL elements lie directly
    // inside this one. Another kind of evidence fails here, and prove_di then returns an empty
    // list.
    if (!campi.leggi(contesto(0, true), evidenza)) return false;
    out.voci = evidenza.contenuto;
    return true;
}

bool cifre(Span testo, std::size_t da, std::size_t quante) {
    // The length is tested first, so the iterators are formed only within the text.
    return da + quante <= testo.size() && std::all_of(testo.begin() + static_cast<std::ptrdiff_t>(da),
                                                      testo.begin() + static_cast<std::ptrdiff_t>(da + quante),
                                                      [](std::uint8_t c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<Token> leggi_token(const Bytes& dati) {
    const Bytes decodificati = _forse_base64(dati);
    const std::optional<Span> busta = token_in(decodificati.vista);
    if (!busta) return std::nullopt;
    Token token;
    token.busta = decodificati.parte(*busta);
    // The order matters: leggi_tst_info parses the tst_info bytes that leggi_econtent has just
    // filled.
    if (!leggi_econtent(token.busta, token.tst_info) || !leggi_tst_info(token)) return std::nullopt;
    return token;
}

std::vector<Prova> prove_di(const Bytes& tsd, const Bytes& contenuto) {
    std::vector<Prova> out;
    Evidenza evidenza;
    if (!leggi_evidenza(tsd, evidenza)) return out;
    std::vector<Span> marcati{contenuto.vista};
    if (evidenza.metadati && metadati_protetti(*evidenza.metadati)) {
        // The metadata goes in front, header included, because the digest covers the parts in this
        // order.
        marcati.insert(marcati.begin(), evidenza.metadati->intero);
    }
    Lettore voci(evidenza.voci);
    Elemento voce;
    while (!voci.vuoto() && voci.leggi_elemento(voce)) {
        Lettore campi(voce.contenuto);
        Elemento token;
        const bool letto = voce.tag == ber::SEQUENCE && campi.leggi(ber::SEQUENCE, token);
        // An entry whose token cannot be read still gets its place, and the chain goes on from it.
        // With protected metadata and entries A and B, A's token is paired with metadata and
        // content, B's with the whole of A.
        out.push_back({letto ? tsd.parte(token.intero) : Bytes{}, marcati});
        marcati = {voce.intero};
    }
    return out;
}

std::string data_di(Span tempo) {
    // YYYYMMDDhhmm, seconds, then an optional fraction and the final Z.
    if (!cifre(tempo, 0, 14) || tempo.back() != 'Z') return {};
    const auto parte = [&](std::size_t da, std::size_t quante) {
        return std::string(tempo.begin() + static_cast<std::ptrdiff_t>(da),
                           tempo.begin() + static_cast<std::ptrdiff_t>(da + quante));
    };
    // The seconds are dropped, not rounded: "20240312101559Z" gives "12/03/2024 10:15 UTC".
    return parte(6, 2) + "/" + parte(4, 2) + "/" + parte(0, 4) + " " + parte(8, 2) + ":" + parte(10, 2) + " UTC";
}

}  // namespace zomirel::marche
