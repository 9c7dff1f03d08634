#include "engine/firme.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>

#include <openssl/asn1.h>
#include <openssl/crypto.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include "engine/base64.h"
#include "engine/cms.h"

namespace zomirel {

namespace {

using std::chrono::floor;
using std::chrono::seconds;
using std::chrono::sys_seconds;

const char* const SCONOSCIUTO = "Sconosciuto";

// Canonical INTEGER contents, so that one number has one key.
using Seriale = std::vector<std::uint8_t>;

// What a signer's record needs from its certificate.
struct DatiCertificato {
    std::string nome;
    std::optional<sys_seconds> scadenza;  // absent when notAfter is no calendar time
    std::string scade;
};

using MappaCertificati = std::map<Seriale, DatiCertificato>;

// A UTC calendar time as an instant; valid for any tm from ASN1_TIME_to_tm.
sys_seconds istante(const std::tm& t) {
    const std::chrono::year_month_day giorno{std::chrono::year{t.tm_year + 1900},
                                             std::chrono::month{static_cast<unsigned>(t.tm_mon + 1)},
                                             std::chrono::day{static_cast<unsigned>(t.tm_mday)}};
    return std::chrono::sys_days{giorno} + std::chrono::hours{t.tm_hour} + std::chrono::minutes{t.tm_min} +
           seconds{t.tm_sec};
}

// The time's stored text, printable ASCII only: it goes into reports as is.
// An empty time reads "?", as an expiry that is not known.
std::string testo_tempo(const ASN1_TIME* t) {
    std::string out;
    const unsigned char* dati = ASN1_STRING_get0_data(t);
    for (int i = 0; i < ASN1_STRING_length(t); ++i) {
        out += dati[i] >= 0x20 && dati[i] < 0x7F ? static_cast<char>(dati[i]) : '?';
    }
    return out.empty() ? "?" : out;
}

// notAfter as a UTC calendar time. A time written without a zone is UTC.
bool converti_tempo(const ASN1_TIME* t, std::tm& out) {
    if (ASN1_TIME_to_tm(t, &out) == 1) return true;
    const std::string testo = testo_tempo(t);
    if (testo.find_first_of("Z+-") != std::string::npos) return false;
    std::unique_ptr<ASN1_TIME, decltype(&ASN1_STRING_free)> in_utc(ASN1_STRING_dup(t), &ASN1_STRING_free);
    const std::string con_zona = testo + "Z";
    return in_utc && ASN1_STRING_set(in_utc.get(), con_zona.data(), static_cast<int>(con_zona.size())) == 1 &&
           ASN1_TIME_to_tm(in_utc.get(), &out) == 1;
}

void leggi_scadenza(const ASN1_TIME* fine, DatiCertificato& out) {
    if (fine == nullptr) return;  // ASN1_TIME_to_tm would read the clock instead
    std::tm t{};
    if (!converti_tempo(fine, t)) {
        out.scade = testo_tempo(fine);
        return;
    }
    char data[40];
    std::snprintf(data, sizeof data, "%02d/%02d/%04d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
    out.scade = data;
    out.scadenza = istante(t);
}

struct CertificatoLetto {
    Seriale seriale;
    DatiCertificato dati;
};

template <typename T, void (*libera)(T*)>
struct Liberatore {
    void operator()(T* p) const { libera(p); }
};

// The first non-empty commonName of a Name (RFC 5280 4.1.2.4: a SEQUENCE of
// SETs of SEQUENCE { type, value }) when it is plain ASCII text, as most
// signers' names are; nothing otherwise, and OpenSSL then reads the name.
std::optional<std::string> cn_ascii(const ber::Elemento& soggetto) {
    static constexpr std::array<std::uint8_t, 3> OID_CN{0x55, 0x04, 0x03};  // 2.5.4.3
    ber::Lettore rdn_sequenza(soggetto.contenuto);
    while (!rdn_sequenza.vuoto()) {
        ber::Lettore rdn;
        if (!rdn_sequenza.leggi(ber::SET, rdn)) return std::nullopt;
        while (!rdn.vuoto()) {
            ber::Lettore attributo;
            ber::Elemento tipo, valore;
            if (!rdn.leggi(ber::SEQUENCE, attributo) || !attributo.leggi(ber::OID, tipo) ||
                !attributo.leggi_elemento(valore)) {
                return std::nullopt;
            }
            if (!cms::stesso_oid(tipo.contenuto, OID_CN)) continue;
            // UTF8String, PrintableString, IA5String.
            if (valore.tag != 0x0C && valore.tag != 0x13 && valore.tag != 0x16) return std::nullopt;
            if (std::any_of(valore.contenuto.begin(), valore.contenuto.end(),
                            [](std::uint8_t c) { return c >= 0x80; })) {
                return std::nullopt;
            }
            if (!valore.contenuto.empty()) return std::string(valore.contenuto.begin(), valore.contenuto.end());
        }
    }
    return std::nullopt;
}

// RFC 5280 4.1: Certificate ::= SEQUENCE { tbsCertificate, signatureAlgorithm,
// signatureValue } and TBSCertificate ::= SEQUENCE { version [0] OPTIONAL,
// serialNumber, signature, issuer, validity, subject, subjectPublicKeyInfo,
// ... }. The structure is walked here and OpenSSL decodes only the subject
// and the notAfter time: decoding the whole certificate would also build its
// public key, which costs far more than everything else an envelope needs.
std::optional<CertificatoLetto> decodifica_certificato(const ber::Elemento& voce) {
    ber::Lettore certificato(voce.contenuto);
    ber::Lettore tbs, validita;
    ber::Elemento versione, seriale, algoritmo, emittente, soggetto, chiave, inizio, fine, e;
    if (!certificato.leggi(ber::SEQUENCE, tbs) || !certificato.leggi(ber::SEQUENCE, e) ||
        !certificato.leggi(ber::BIT_STRING, e) || !certificato.vuoto()) {
        return std::nullopt;
    }
    if (tbs.inizia_con(ber::contesto(0, true)) && !tbs.leggi_elemento(versione)) return std::nullopt;
    if (!tbs.leggi(ber::INTEGER, seriale) || !tbs.leggi(ber::SEQUENCE, algoritmo) ||
        !tbs.leggi(ber::SEQUENCE, emittente) || !tbs.leggi(ber::SEQUENCE, validita) ||
        !validita.leggi_elemento(inizio) || !validita.leggi_elemento(fine) || !tbs.leggi(ber::SEQUENCE, soggetto) ||
        !tbs.leggi(ber::SEQUENCE, chiave)) {
        return std::nullopt;
    }
    const unsigned char* p = fine.intero.data();
    const std::unique_ptr<ASN1_TIME, Liberatore<ASN1_TIME, ASN1_TIME_free>> scadenza(
        d2i_ASN1_TIME(nullptr, &p, static_cast<long>(fine.intero.size())));
    if (!scadenza) return std::nullopt;
    std::optional<std::string> nome = cn_ascii(soggetto);
    if (!nome) {
        p = soggetto.intero.data();
        const std::unique_ptr<X509_NAME, Liberatore<X509_NAME, X509_NAME_free>> decodificato(
            d2i_X509_NAME(nullptr, &p, static_cast<long>(soggetto.intero.size())));
        if (!decodificato) return std::nullopt;
        nome = _cn(decodificato.get());
    }
    CertificatoLetto letto{ber::intero_canonico(seriale.contenuto), {std::move(*nome), std::nullopt, {}}};
    leggi_scadenza(scadenza.get(), letto.dati);
    return letto;
}

// One CertificateChoices entry (RFC 5652 10.2.2). Only a plain Certificate
// counts; attribute certificates and other formats are skipped, and so is
// a certificate that OpenSSL cannot decode.
void aggiungi_certificato(const ber::Elemento& voce, MappaCertificati& mappa) {
    if (voce.tag != ber::SEQUENCE) return;
    std::optional<CertificatoLetto> letto = decodifica_certificato(voce);
    if (letto) mappa.insert_or_assign(std::move(letto->seriale), std::move(letto->dati));  // the later one wins
}

MappaCertificati mappa_certificati(const std::optional<Span>& certificati) {
    MappaCertificati mappa;
    if (!certificati) return mappa;
    ber::Lettore voci(*certificati);
    ber::Elemento voce;
    while (!voci.vuoto() && voci.leggi_elemento(voce)) aggiungi_certificato(voce, mappa);
    return mappa;
}

// RFC 5652 5.3: SignerInfo ::= SEQUENCE { version, sid, ... } where sid is
// issuerAndSerialNumber SEQUENCE { issuer Name, serialNumber } or
// subjectKeyIdentifier [0]. Only the former names a serial number.
std::optional<Seriale> seriale_firmatario(const ber::Elemento& signer_info) {
    if (signer_info.tag != ber::SEQUENCE) return std::nullopt;
    ber::Lettore campi(signer_info.contenuto);
    ber::Lettore sid;
    ber::Elemento versione, emittente, seriale;
    if (!campi.leggi(ber::INTEGER, versione) || !campi.leggi(ber::SEQUENCE, sid) ||
        !sid.leggi(ber::SEQUENCE, emittente) || !sid.leggi(ber::INTEGER, seriale)) {
        return std::nullopt;
    }
    return ber::intero_canonico(seriale.contenuto);
}

InfoFirma record_di(const DatiCertificato& c, sys_seconds ora) {
    std::optional<bool> valida;
    if (c.scadenza) valida = ora <= *c.scadenza;
    return {c.nome, valida, c.scade};
}

InfoFirma record_firmatario(const ber::Elemento& signer_info, const MappaCertificati& mappa, sys_seconds ora) {
    const std::optional<Seriale> seriale = seriale_firmatario(signer_info);
    const auto trovato = seriale ? mappa.find(*seriale) : mappa.end();
    if (trovato == mappa.end()) return firmatario_sconosciuto();
    return record_di(trovato->second, ora);
}

void raccogli_firmatari(Span data, sys_seconds ora, std::vector<InfoFirma>& out) {
    const Bytes dati = _forse_base64(Bytes::di(data));
    cms::SignedData firmati;
    if (!cms::leggi_firmatari_di(dati.vista, firmati)) {
        return;
    }
    const MappaCertificati mappa = mappa_certificati(firmati.certificati);
    ber::Lettore signer_infos(*firmati.signer_infos);
    ber::Elemento signer_info;
    while (!signer_infos.vuoto() && signer_infos.leggi_elemento(signer_info)) {
        out.push_back(record_firmatario(signer_info, mappa, ora));
    }
}

// The attribute's value as UTF-8; false when OpenSSL cannot convert it.
bool valore_utf8(const X509_NAME_ENTRY* voce, std::string& out) {
    unsigned char* testo = nullptr;
    const int n = ASN1_STRING_to_UTF8(&testo, X509_NAME_ENTRY_get_data(voce));
    if (n < 0) return false;
    out.assign(reinterpret_cast<const char*>(testo), static_cast<std::size_t>(n));
    OPENSSL_free(testo);
    return true;
}

// "CN", "O", "C" for the types OpenSSL knows, the dotted OID otherwise.
std::string etichetta(const X509_NAME_ENTRY* voce) {
    const ASN1_OBJECT* tipo = X509_NAME_ENTRY_get_object(voce);
    const int nid = OBJ_obj2nid(tipo);
    if (nid != NID_undef) return OBJ_nid2sn(nid);
    char punti[128];
    const int n = OBJ_obj2txt(punti, sizeof punti, tipo, 1);
    return n > 0 ? std::string(punti) : std::string("?");
}

std::string nome_soggetto(const X509_NAME* subject) {
    const int voci = X509_NAME_entry_count(subject);
    for (int i = 0; i < voci; ++i) {
        const X509_NAME_ENTRY* voce = X509_NAME_get_entry(subject, i);
        if (OBJ_obj2nid(X509_NAME_ENTRY_get_object(voce)) != NID_commonName) continue;
        std::string valore;
        if (!valore_utf8(voce, valore)) return SCONOSCIUTO;
        if (!valore.empty()) return valore;
    }
    std::string resa;
    for (int i = 0; i < voci; ++i) {
        const X509_NAME_ENTRY* voce = X509_NAME_get_entry(subject, i);
        std::string valore;
        if (!valore_utf8(voce, valore)) return SCONOSCIUTO;
        resa += (resa.empty() ? "" : ", ") + etichetta(voce) + "=" + valore;
    }
    // An empty subject has nothing to show.
    return resa.empty() ? SCONOSCIUTO : resa;
}

}  // namespace

std::vector<InfoFirma> estrai_info_firma(Span data) {
    return estrai_info_firma(data, std::chrono::system_clock::now());
}

std::vector<InfoFirma> estrai_info_firma(Span data, std::chrono::system_clock::time_point ora) {
    std::vector<InfoFirma> firmatari;
    try {
        // Certificate times carry whole seconds and validity includes the
        // last one, so the clock is compared at whole seconds too.
        raccogli_firmatari(data, floor<seconds>(ora), firmatari);
    } catch (...) {
        // Out of memory half-way: what was gathered stands.
    }
    return firmatari;
}

InfoFirma firmatario_da_certificato(Span certificato, std::chrono::system_clock::time_point ora) {
    try {
        ber::Lettore lettore(certificato);
        ber::Elemento voce;
        std::optional<CertificatoLetto> letto;
        if (lettore.leggi(ber::SEQUENCE, voce)) letto = decodifica_certificato(voce);
        return letto ? record_di(letto->dati, floor<seconds>(ora)) : firmatario_sconosciuto();
    } catch (...) {
        return firmatario_sconosciuto();
    }
}

InfoFirma firmatario_sconosciuto() {
    return {SCONOSCIUTO, std::nullopt, "?"};
}

std::string _cn(const X509_NAME* subject) {
    if (subject == nullptr) return SCONOSCIUTO;
    try {
        return nome_soggetto(subject);
    } catch (...) {
        return SCONOSCIUTO;
    }
}

}  // namespace zomirel
