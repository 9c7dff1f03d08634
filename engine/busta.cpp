#include "engine/busta.h"

#include "engine/base64.h"
#include "engine/cms.h"
#include "engine/mime.h"

namespace zomirel {

namespace {

// The octets of the OCTET STRING held by `campo`, joined when constructed.
bool leggi_ottetti(const Bytes& campo, Bytes& out) {
    ber::Lettore lettore(campo.vista);
    ber::Elemento stringa;
    return lettore.leggi_elemento(stringa) && ber::ottetti(stringa, out, campo);
}

// RFC 5652 5.2: the octets of the eContent of encapContentInfo, joined
// into one buffer when the content is segmented; views of `dati` otherwise.
Esito<Bytes> contenuto_signed_data(const Bytes& dati, const cms::ContentInfo& info) {
    cms::SignedData firmati;
    std::string errore;
    if (!info.contenuto) return Errore{"Busta non leggibile (SignedData): contenuto assente"};
    if (!cms::leggi_signed_data(*info.contenuto, firmati, errore)) return Errore{errore};
    if (!firmati.econtent) return Errore{"Firma detached: nessun documento da estrarre"};
    Bytes ottetti;
    if (!leggi_ottetti(dati.parte(*firmati.econtent), ottetti)) {
        return Errore{"Contenuto non leggibile in questo file"};
    }
    if (ottetti.vista.empty()) return Errore{"Contenuto vuoto o non valido"};
    return ottetti;
}

// The nested-envelope test: the octets decode as a ContentInfo of type SignedData.
bool e_signed_data(Span ottetti, cms::ContentInfo& info) {
    std::string errore;
    return cms::leggi_content_info(ottetti, info, errore) && cms::stesso_oid(info.tipo, cms::OID_SIGNED_DATA);
}

// A document that is itself a SignedData is unwrapped in turn, level after
// level; anything else, or an inner envelope that fails, is the document as
// it stands. Each level is let go as soon as the next one is formed, so that
// a document signed many times over, each content joined from segments,
// needs two of its levels in memory at once, not all of them; the levels
// that `attraversate` records stay, as it keeps them for the signers' check.
Bytes documento_annidato(Bytes ottetti, int profondita, BusteAttraversate* attraversate) {
    cms::ContentInfo info;
    while (++profondita <= PROFONDITA_BUSTE && e_signed_data(ottetti.vista, info)) {
        Esito<Bytes> interno = contenuto_signed_data(ottetti, info);
        if (!interno.ok()) break;
        if (attraversate) attraversate->push_back({ottetti, interno.valore()});
        ottetti = std::move(interno).valore();
    }
    return ottetti;
}

Esito<Bytes> estrai_da_signed_data(const Bytes& dati, const cms::ContentInfo& info, int profondita,
                                   BusteAttraversate* attraversate) {
    Esito<Bytes> ottetti = contenuto_signed_data(dati, info);
    if (!ottetti.ok()) return ottetti;
    if (attraversate) attraversate->push_back({dati, ottetti.valore()});
    return documento_annidato(std::move(ottetti).valore(), profondita, attraversate);
}

}  // namespace

Esito<Bytes> estrai_contenuto(Span data) {
    return _estrai_contenuto(Bytes::di(data), 0);
}

Esito<Bytes> _estrai_contenuto(const Bytes& data, int profondita, BusteAttraversate* attraversate) {
    return _estrai_decodificati(_forse_base64(data), profondita, attraversate);
}

Esito<Bytes> _estrai_decodificati(const Bytes& dati, int profondita, BusteAttraversate* attraversate) {
    if (profondita > PROFONDITA_BUSTE) return Errore{"Busta non leggibile: troppi livelli annidati"};
    cms::ContentInfo info;
    std::string errore;
    const bool busta = cms::leggi_content_info(dati.vista, info, errore);
    // A DER envelope can carry MIME header text within its first bytes (a
    // signed e-mail message); only data that is no envelope is MIME.
    if (!busta && _sembra_mime(dati.vista)) return _estrai_da_mime(dati, profondita, attraversate);
    if (!busta) return Errore{errore};
    if (cms::stesso_oid(info.tipo, cms::OID_TSD)) return _estrai_da_marca_temporale(dati, profondita, attraversate);
    if (!cms::stesso_oid(info.tipo, cms::OID_SIGNED_DATA)) return Errore{"Non è una busta CAdES valida"};
    return estrai_da_signed_data(dati, info, profondita, attraversate);
}

Esito<Bytes> _estrai_da_marca_temporale(const Bytes& raw, int profondita, BusteAttraversate* attraversate) {
    cms::ContentInfo info;
    std::string errore;
    if (!cms::leggi_content_info(raw.vista, info, errore)) return Errore{errore};
    cms::TimeStampedData marca;
    if (!info.contenuto || !cms::leggi_time_stamped_data(*info.contenuto, marca)) {
        return Errore{"Marca temporale non leggibile"};
    }
    if (!marca.contenuto) return Errore{"Marca temporale senza documento incorporato"};
    Bytes ottetti;
    if (!ber::ottetti(*marca.contenuto, ottetti, raw)) return Errore{"Marca temporale non leggibile"};
    if (ottetti.vista.empty()) return Errore{"Marca temporale senza documento incorporato"};
    if (attraversate) attraversate->push_back({raw, ottetti, BustaAttraversata::Tipo::DATI_MARCATI});
    return documento_annidato(std::move(ottetti), profondita, attraversate);
}

}  // namespace zomirel
