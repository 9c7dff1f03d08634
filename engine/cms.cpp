/*
 * Unwraps CMS envelopes layer by layer, giving views into the input, which must therefore outlive
 * the results. The ContentInfo comes first; its type tells the caller whether the inner element is
 * to be read as SignedData or as TimeStampedData. The fields needed to reach the content are read
 * strictly, the later ones of SignedData as far as they go. The encoder works the other way and
 * returns a buffer of its own.
 */
#include "engine/cms.h"

#include <algorithm>

namespace zomirel::cms {

using ber::contesto;
using ber::Elemento;
using ber::Lettore;

bool stesso_oid(Span oid, std::span<const std::uint8_t> atteso) {
    // The form with both end iterators compares lengths too, so an OID that is only a prefix of
    // the other does not match.
    return std::equal(oid.begin(), oid.end(), atteso.begin(), atteso.end());
}

std::vector<std::uint8_t> codifica_tlv(std::uint8_t tag, Span contenuto) {
    const std::size_t n = contenuto.size();
    std::vector<std::uint8_t> out{tag};
    // Below 128 the length is a single octet. From there on, a first octet of 0x80 plus the number
    // of length octets precedes them: 300 is 0x012C, which gives 82 01 2C.
    if (n < 0x80) {
        out.push_back(static_cast<std::uint8_t>(n));
    } else {
        std::vector<std::uint8_t> lunghezza;
        for (std::size_t resto = n; resto != 0; resto >>= 8) {
            // The loop yields the lowest byte first, so each one goes in front. It stops when
            // nothing is left, so there are no leading zero octets, as DER requires.
            lunghezza.insert(lunghezza.begin(), static_cast<std::uint8_t>(resto & 0xFF));
        }
        out.push_back(static_cast<std::uint8_t>(0x80 | lunghezza.size()));
        out.insert(out.end(), lunghezza.begin(), lunghezza.end());
    }
    out.insert(out.end(), contenuto.begin(), contenuto.end());
    return out;
}

bool leggi_content_info(Span dati, ContentInfo& out, std::string& errore) {
    if (dati.empty()) {
        errore = "Busta non leggibile: il file è vuoto";
        return false;
    }
    std::string motivo;
    Lettore input(dati, &motivo);
    Lettore info;
    Elemento tipo;
    if (!input.leggi(ber::SEQUENCE, info) || !info.leggi(ber::OID, tipo)) {
        errore = "Busta non leggibile (ContentInfo): " + motivo;
        return false;
    }
    out = {tipo.contenuto, std::nullopt};
    // A missing content is still a success, so callers must test `contenuto` before using it.
    if (!info.inizia_con(contesto(0, true))) return true;
    Lettore esplicito;
    Elemento contenuto;
    if (!info.leggi(contesto(0, true), esplicito) || !esplicito.leggi_elemento(contenuto)) {
        errore = "Busta non leggibile (ContentInfo): " + motivo;
        return false;
    }
    out.contenuto = contenuto;
    return true;
}

namespace {

// The fields after encapContentInfo: certificates [0], crls [1], signerInfos.
// Each is taken only if everything before it could be read.
void leggi_campi_finali(Lettore& campi, SignedData& out) {
    Elemento e;
    if (campi.inizia_con(contesto(0, true))) {
        // After a damaged field the position of the next one is unknown, so signerInfos stays
        // absent as well.
        if (!campi.leggi_elemento(e)) return;
        out.certificati = e.contenuto;
    }
    // The CRLs are read only to move past them.
    if (campi.inizia_con(contesto(1, true)) && !campi.leggi_elemento(e)) return;
    if (campi.leggi(ber::SET, e)) out.signer_infos = e.contenuto;
}

}  // namespace

// RFC 5652 5.1: SignedData ::= SEQUENCE { version, digestAlgorithms,
// encapContentInfo, certificates [0] OPTIONAL, crls [1] OPTIONAL, signerInfos }.
bool leggi_signed_data(const Elemento& contenuto, SignedData& out, std::string& errore) {
    std::string motivo;
    // Starts from the whole element, header included, so that the first read also checks that it
    // is a SEQUENCE.
    Lettore busta(contenuto.intero, &motivo);
    Lettore campi, encap;
    Elemento versione, algoritmi, tipo;
    if (!busta.leggi(ber::SEQUENCE, campi) || !campi.leggi(ber::INTEGER, versione) ||
        !campi.leggi(ber::SET, algoritmi) || !campi.leggi(ber::SEQUENCE, encap) || !encap.leggi(ber::OID, tipo)) {
        errore = "Busta non leggibile (SignedData): " + motivo;
        return false;
    }
    // Clears what an earlier use of `out` left behind; if the strict part fails, `out` is
    // untouched.
    out = {};
    out.tipo_contenuto = tipo.contenuto;
    // RFC 5652 5.2: eContent [0] EXPLICIT OCTET STRING OPTIONAL.
    if (encap.inizia_con(contesto(0, true))) {
        Elemento econtent;
        if (!encap.leggi_elemento(econtent)) {
            errore = "Busta non leggibile (SignedData): " + motivo;
            return false;
        }
        out.econtent = econtent.contenuto;
    }
    leggi_campi_finali(campi, out);
    return true;
}

// RFC 5544 2: the content is the first OCTET STRING after the optional
// dataUri (IA5String) and metaData (SEQUENCE); temporalEvidence is a
// context-tagged choice that must follow.
bool leggi_time_stamped_data(const Elemento& contenuto, TimeStampedData& out) {
    Lettore busta(contenuto.intero);
    Lettore campi;
    Elemento e;
    if (!busta.leggi(ber::SEQUENCE, campi) || !campi.leggi(ber::INTEGER, e)) return false;
    // BER allows a string in primitive or constructed form, and the tags differ by the constructed
    // bit, so both are tried here and for the content below.
    if ((campi.inizia_con(ber::IA5STRING) || campi.inizia_con(ber::IA5STRING | ber::COSTRUITO)) &&
        !campi.leggi_elemento(e)) {
        return false;
    }
    if (campi.inizia_con(ber::SEQUENCE) && !campi.leggi_elemento(e)) return false;
    out = {};
    if (campi.inizia_con(ber::OCTET_STRING) || campi.inizia_con(ber::OCTET_STRING | ber::COSTRUITO)) {
        if (!campi.leggi_elemento(e)) return false;
        out.contenuto = e;
    }
    ber::Tag evidenza = 0;
    // The top two bits give the tag's class and the number must be 0, 1 or 2, so [2] passes and
    // [3] does not. When this fails, `out` may already hold the content.
    return campi.guarda_tag(evidenza) && (evidenza & 0xC0000000u) == ber::CONTESTO && (evidenza & ber::NUMERO) <= 2 &&
           campi.leggi_elemento(e);
}

bool leggi_firmatari_di(Span dati, SignedData& out) {
    ContentInfo info;
    std::string errore;
    // The order matters: the content is dereferenced only after its presence is tested. The error
    // text is discarded, and on false `out` may be partly filled.
    return leggi_content_info(dati, info, errore) && stesso_oid(info.tipo, OID_SIGNED_DATA) && info.contenuto &&
           leggi_signed_data(*info.contenuto, out, errore) && out.signer_infos;
}

}  // namespace zomirel::cms
