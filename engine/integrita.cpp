#include "engine/integrita.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "engine/base64.h"
#include "engine/cms.h"
#include "engine/firme.h"

namespace zomirel {

namespace {

using ber::contesto;
using ber::Elemento;
using ber::Lettore;

// 1.2.840.113549.1.9.4 (RFC 5652 11.2).
constexpr std::array<std::uint8_t, 9> OID_MESSAGE_DIGEST{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x04};
// 1.2.840.113549.1.1.8 (RFC 4055 2.2).
constexpr std::array<std::uint8_t, 9> OID_MGF1{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x08};
// 2.5.29.14 (RFC 5280 4.2.1.2).
constexpr std::array<std::uint8_t, 3> OID_SUBJECT_KEY_ID{0x55, 0x1D, 0x0E};

const char* const IMPRONTA_DIVERSA = "impronta del documento diversa";
const char* const FIRMA_DIVERSA = "firma non corrispondente";
const char* const SENZA_CERTIFICATO = "certificato assente";
const char* const NON_SUPPORTATO = "algoritmo non supportato";
const char* const CERTIFICATO_DANNEGGIATO = "certificato danneggiato";
const char* const FIRMA_ILLEGGIBILE = "firma illeggibile";
const char* const SENZA_IMPRONTA = "impronta del documento assente";

Integrita integra() { return {StatoIntegrita::INTEGRA, {}, 1}; }
Integrita alterata(const char* motivo) { return {StatoIntegrita::ALTERATA, motivo, 1}; }
Integrita non_verificabile(const char* motivo) { return {StatoIntegrita::NON_VERIFICABILE, motivo, 1}; }

template <typename T, void (*libera)(T*)>
struct Liberatore {
    void operator()(T* p) const { libera(p); }
};
using Chiave = std::shared_ptr<EVP_PKEY>;
using Impronta = std::unique_ptr<EVP_MD, Liberatore<EVP_MD, EVP_MD_free>>;
using ContestoImpronta = std::unique_ptr<EVP_MD_CTX, Liberatore<EVP_MD_CTX, EVP_MD_CTX_free>>;
using Oggetto = std::unique_ptr<ASN1_OBJECT, Liberatore<ASN1_OBJECT, ASN1_OBJECT_free>>;

// What a signer's certificate gives the check (RFC 5280 4.1).
struct CertificatoChiave {
    Span emittente;                      // the issuer Name, whole element
    std::vector<std::uint8_t> seriale;   // canonical INTEGER contents
    Span chiave_pubblica;                // SubjectPublicKeyInfo, whole element
    std::optional<Span> identificatore;  // subjectKeyIdentifier octets
};

// The keyIdentifier of a subjectKeyIdentifier extension, if `estensioni`
// (the contents of extensions [3] EXPLICIT) hold one.
std::optional<Span> identificatore_chiave(const Elemento& estensioni) {
    Lettore esterno(estensioni.contenuto);
    Lettore voci;
    if (!esterno.leggi(ber::SEQUENCE, voci)) return std::nullopt;
    while (!voci.vuoto()) {
        Lettore voce;
        Elemento tipo, critica, valore, identificatore;
        if (!voci.leggi(ber::SEQUENCE, voce) || !voce.leggi(ber::OID, tipo)) return std::nullopt;
        if (voce.inizia_con(ber::BOOLEAN) && !voce.leggi(ber::BOOLEAN, critica)) return std::nullopt;
        if (!voce.leggi(ber::OCTET_STRING, valore)) return std::nullopt;
        if (!cms::stesso_oid(tipo.contenuto, OID_SUBJECT_KEY_ID)) continue;
        Lettore dentro(valore.contenuto);
        if (!dentro.leggi(ber::OCTET_STRING, identificatore)) return std::nullopt;
        return identificatore.contenuto;
    }
    return std::nullopt;
}

// TBSCertificate ::= SEQUENCE { version [0] OPTIONAL, serialNumber,
// signature, issuer, validity, subject, subjectPublicKeyInfo,
// issuerUniqueID [1] OPTIONAL, subjectUniqueID [2] OPTIONAL, extensions [3] OPTIONAL }.
std::optional<CertificatoChiave> leggi_certificato(const Elemento& voce) {
    Lettore certificato(voce.contenuto);
    Lettore tbs;
    Elemento versione, seriale, algoritmo, emittente, validita, soggetto, chiave, e;
    if (!certificato.leggi(ber::SEQUENCE, tbs)) return std::nullopt;
    if (tbs.inizia_con(contesto(0, true)) && !tbs.leggi_elemento(versione)) return std::nullopt;
    if (!tbs.leggi(ber::INTEGER, seriale) || !tbs.leggi(ber::SEQUENCE, algoritmo) ||
        !tbs.leggi(ber::SEQUENCE, emittente) || !tbs.leggi(ber::SEQUENCE, validita) ||
        !tbs.leggi(ber::SEQUENCE, soggetto) || !tbs.leggi(ber::SEQUENCE, chiave)) {
        return std::nullopt;
    }
    CertificatoChiave out{emittente.intero, ber::intero_canonico(seriale.contenuto), chiave.intero, std::nullopt};
    while (!tbs.vuoto() && tbs.leggi_elemento(e)) {
        if (e.tag == contesto(3, true)) out.identificatore = identificatore_chiave(e);
    }
    return out;
}

// The plain Certificates of a CertificateChoices SET (RFC 5652 10.2.2);
// other choices and certificates that cannot be read are left out.
std::vector<CertificatoChiave> certificati_di(const std::optional<Span>& certificati) {
    std::vector<CertificatoChiave> out;
    if (!certificati) return out;
    Lettore voci(*certificati);
    Elemento voce;
    while (!voci.vuoto() && voci.leggi_elemento(voce)) {
        if (voce.tag != ber::SEQUENCE) continue;
        if (std::optional<CertificatoChiave> c = leggi_certificato(voce)) out.push_back(std::move(*c));
    }
    return out;
}

// RFC 5652 5.3: SignerInfo ::= SEQUENCE { version, sid, digestAlgorithm,
// signedAttrs [0] IMPLICIT OPTIONAL, signatureAlgorithm, signature,
// unsignedAttrs [1] IMPLICIT OPTIONAL }.
struct Firmatario {
    std::optional<Elemento> emittente;   // sid: issuerAndSerialNumber
    std::vector<std::uint8_t> seriale;   // with its canonical serial
    std::optional<Span> identificatore;  // sid: subjectKeyIdentifier [0]
    Elemento algoritmo_impronta;         // digestAlgorithm's OID
    std::optional<Elemento> attributi;   // signedAttrs
    Elemento algoritmo_firma;            // signatureAlgorithm's OID
    Span parametri_firma;                // what follows that OID
    Bytes firma;
};

bool leggi_sid(Lettore& campi, Firmatario& out) {
    if (campi.inizia_con(contesto(0, false))) {
        Elemento identificatore;
        if (!campi.leggi(contesto(0, false), identificatore)) return false;
        out.identificatore = identificatore.contenuto;
        return true;
    }
    Lettore sid;
    Elemento emittente, seriale;
    if (!campi.leggi(ber::SEQUENCE, sid) || !sid.leggi(ber::SEQUENCE, emittente) || !sid.leggi(ber::INTEGER, seriale)) {
        return false;
    }
    out.emittente = emittente;
    out.seriale = ber::intero_canonico(seriale.contenuto);
    return true;
}

std::optional<Firmatario> leggi_firmatario(const Elemento& signer_info, const Bytes& origine) {
    if (signer_info.tag != ber::SEQUENCE) return std::nullopt;
    Lettore campi(signer_info.contenuto);
    Lettore impronta, algoritmo;
    Elemento versione, attributi, firma;
    Firmatario out;
    if (!campi.leggi(ber::INTEGER, versione) || !leggi_sid(campi, out) || !campi.leggi(ber::SEQUENCE, impronta) ||
        !impronta.leggi(ber::OID, out.algoritmo_impronta)) {
        return std::nullopt;
    }
    if (campi.inizia_con(contesto(0, true))) {
        if (!campi.leggi(contesto(0, true), attributi)) return std::nullopt;
        out.attributi = attributi;
    }
    if (!campi.leggi(ber::SEQUENCE, algoritmo) || !algoritmo.leggi(ber::OID, out.algoritmo_firma) ||
        !campi.leggi_elemento(firma) || !ber::ottetti(firma, out.firma, origine)) {
        return std::nullopt;
    }
    out.parametri_firma = algoritmo.dati();
    return out;
}

const CertificatoChiave* certificato_di(const Firmatario& f, const std::vector<CertificatoChiave>& certificati) {
    const auto corrisponde = [&](const CertificatoChiave& c) {
        if (f.identificatore) return c.identificatore && std::ranges::equal(*c.identificatore, *f.identificatore);
        return c.seriale == f.seriale && std::ranges::equal(c.emittente, f.emittente->intero);
    };
    const auto trovato = std::find_if(certificati.begin(), certificati.end(), corrisponde);
    return trovato == certificati.end() ? nullptr : &*trovato;
}

// The public key of a SubjectPublicKeyInfo, null when OpenSSL cannot
// decode it. The same signers come back file after file, and decoding a key
// through OpenSSL's decoders costs more than verifying with it, so each
// thread keeps the last keys it decoded, the latest first.
Chiave chiave_pubblica(Span spki) {
    constexpr std::size_t RICORDATE = 16;
    struct Ricordata {
        std::vector<std::uint8_t> spki;
        Chiave chiave;
    };
    thread_local std::vector<Ricordata> ricordate;
    const auto trovata = std::find_if(ricordate.begin(), ricordate.end(),
                                      [&](const Ricordata& r) { return std::ranges::equal(r.spki, spki); });
    if (trovata != ricordate.end()) {
        std::rotate(ricordate.begin(), trovata, trovata + 1);
        return ricordate.front().chiave;
    }
    const unsigned char* p = spki.data();
    Chiave chiave(d2i_PUBKEY(nullptr, &p, static_cast<long>(spki.size())), EVP_PKEY_free);
    if (!chiave) return chiave;
    if (ricordate.size() == RICORDATE) ricordate.pop_back();
    ricordate.insert(ricordate.begin(), {std::vector<std::uint8_t>(spki.begin(), spki.end()), chiave});
    return chiave;
}

int nid_di(const Elemento& oid) {
    const unsigned char* p = oid.intero.data();
    const Oggetto oggetto(d2i_ASN1_OBJECT(nullptr, &p, static_cast<long>(oid.intero.size())));
    return oggetto ? OBJ_obj2nid(oggetto.get()) : NID_undef;
}

// A digest by its OID, fetched from the providers: one that OpenSSL knows
// by name but does not compute (MD4 without the legacy provider) is null.
// A signature OID (sha256WithRSAEncryption) in its place names the digest
// it carries, as some writers put it there.
Impronta impronta_di(const Elemento& oid) {
    const int nid = nid_di(oid);
    const EVP_MD* md = EVP_get_digestbynid(nid);
    int nid_impronta = NID_undef;
    if (md == nullptr && OBJ_find_sigid_algs(nid, &nid_impronta, nullptr) == 1) md = EVP_get_digestbynid(nid_impronta);
    return Impronta(md ? EVP_MD_fetch(nullptr, EVP_MD_get0_name(md), nullptr) : nullptr);
}

// The messageDigest value among the signed attributes (RFC 5652 11.2).
std::optional<Span> impronta_firmata(const Elemento& attributi) {
    Lettore voci(attributi.contenuto);
    while (!voci.vuoto()) {
        Lettore attributo, valori;
        Elemento tipo, valore;
        if (!voci.leggi(ber::SEQUENCE, attributo) || !attributo.leggi(ber::OID, tipo) ||
            !attributo.leggi(ber::SET, valori)) {
            return std::nullopt;
        }
        if (!cms::stesso_oid(tipo.contenuto, OID_MESSAGE_DIGEST)) continue;
        if (!valori.leggi(ber::OCTET_STRING, valore)) return std::nullopt;
        return valore.contenuto;
    }
    return std::nullopt;
}

bool stessa_impronta(Span documento, const EVP_MD* md, Span attesa) {
    unsigned char impronta[EVP_MAX_MD_SIZE];
    unsigned int lunghezza = 0;
    return EVP_Digest(documento.data(), documento.size(), impronta, &lunghezza, md, nullptr) == 1 &&
           std::ranges::equal(Span(impronta, lunghezza), attesa);
}

enum class Famiglia { RSA, PSS, EC, DSA, ALTRA };

// The key algorithm a signatureAlgorithm names, by itself (rsaEncryption)
// or with a digest (ecdsa-with-SHA256).
Famiglia famiglia_di(int nid) {
    if (nid == NID_rsassaPss) return Famiglia::PSS;
    int nid_chiave = nid;
    if (OBJ_find_sigid_algs(nid, nullptr, &nid_chiave) != 1) nid_chiave = nid;
    switch (nid_chiave) {
        case NID_rsaEncryption: return Famiglia::RSA;
        case NID_X9_62_id_ecPublicKey: return Famiglia::EC;
        case NID_dsa: return Famiglia::DSA;
        default: return Famiglia::ALTRA;
    }
}

bool chiave_della_famiglia(const EVP_PKEY* chiave, Famiglia famiglia) {
    switch (famiglia) {
        case Famiglia::RSA: return EVP_PKEY_is_a(chiave, "RSA");
        case Famiglia::PSS: return EVP_PKEY_is_a(chiave, "RSA") || EVP_PKEY_is_a(chiave, "RSA-PSS");
        case Famiglia::EC: return EVP_PKEY_is_a(chiave, "EC");
        case Famiglia::DSA: return EVP_PKEY_is_a(chiave, "DSA");
        case Famiglia::ALTRA: break;
    }
    return false;
}

// RFC 4055 3.1: RSASSA-PSS-params ::= SEQUENCE { hashAlgorithm [0] DEFAULT
// sha1, maskGenAlgorithm [1] DEFAULT mgf1SHA1, saltLength [2] DEFAULT 20,
// trailerField [3] DEFAULT 1 }, each field EXPLICIT.
struct ParametriPss {
    Impronta impronta;  // of the signature
    Impronta maschera;  // of MGF1
    long sale = 20;
};

// A HashAlgorithm, AlgorithmIdentifier SEQUENCE { OID, parameters }.
bool leggi_algoritmo_impronta(Lettore& campi, Impronta& out) {
    Lettore algoritmo;
    Elemento oid;
    if (!campi.leggi(ber::SEQUENCE, algoritmo) || !algoritmo.leggi(ber::OID, oid)) return false;
    out = impronta_di(oid);
    return out != nullptr;
}

bool leggi_impronta_pss(Lettore& campi, Impronta& out) {
    Lettore esplicito;
    return campi.leggi(contesto(0, true), esplicito) && leggi_algoritmo_impronta(esplicito, out);
}

// A small non-negative INTEGER inside an EXPLICIT tag.
bool leggi_numero_pss(Lettore& campi, std::uint32_t n, long& out) {
    Lettore esplicito;
    Elemento intero;
    if (!campi.leggi(contesto(n, true), esplicito) || !esplicito.leggi(ber::INTEGER, intero)) return false;
    const std::vector<std::uint8_t> cifre = ber::intero_canonico(intero.contenuto);
    if (cifre.empty() || cifre.size() > 3 || (cifre[0] & 0x80) != 0) return false;
    out = 0;
    for (std::uint8_t c : cifre) out = out << 8 | c;
    return true;
}

// MaskGenAlgorithm: mgf1 with its HashAlgorithm as parameters.
bool leggi_maschera_pss(Lettore& campi, Impronta& out) {
    Lettore esplicito, algoritmo;
    Elemento oid;
    return campi.leggi(contesto(1, true), esplicito) && esplicito.leggi(ber::SEQUENCE, algoritmo) &&
           algoritmo.leggi(ber::OID, oid) && cms::stesso_oid(oid.contenuto, OID_MGF1) &&
           leggi_algoritmo_impronta(algoritmo, out);
}

bool leggi_parametri_pss(Span parametri, ParametriPss& out) {
    Lettore lettore(parametri);
    Lettore campi;
    if (!lettore.leggi(ber::SEQUENCE, campi)) return false;
    if (campi.inizia_con(contesto(0, true)) && !leggi_impronta_pss(campi, out.impronta)) return false;
    if (campi.inizia_con(contesto(1, true)) && !leggi_maschera_pss(campi, out.maschera)) return false;
    if (campi.inizia_con(contesto(2, true)) && !leggi_numero_pss(campi, 2, out.sale)) return false;
    long coda = 1;
    if (campi.inizia_con(contesto(3, true)) && !leggi_numero_pss(campi, 3, coda)) return false;
    if (!out.impronta) out.impronta.reset(EVP_MD_fetch(nullptr, "SHA1", nullptr));
    if (!out.maschera) out.maschera.reset(EVP_MD_fetch(nullptr, "SHA1", nullptr));
    return coda == 1 && campi.vuoto() && out.impronta && out.maschera;
}

// The signature over `firmati`; false when it does not verify with this key.
bool firma_corrisponde(const Firmatario& f, EVP_PKEY* chiave, const EVP_MD* md, const ParametriPss* pss, Span firmati) {
    const ContestoImpronta contesto_firma(EVP_MD_CTX_new());
    EVP_PKEY_CTX* contesto_chiave = nullptr;
    const EVP_MD* impronta = pss ? pss->impronta.get() : md;
    if (!contesto_firma ||
        EVP_DigestVerifyInit(contesto_firma.get(), &contesto_chiave, impronta, nullptr, chiave) != 1) {
        return false;
    }
    if (pss && (EVP_PKEY_CTX_set_rsa_padding(contesto_chiave, RSA_PKCS1_PSS_PADDING) != 1 ||
                EVP_PKEY_CTX_set_rsa_mgf1_md(contesto_chiave, pss->maschera.get()) != 1 ||
                EVP_PKEY_CTX_set_rsa_pss_saltlen(contesto_chiave, static_cast<int>(pss->sale)) != 1)) {
        return false;
    }
    return EVP_DigestVerify(contesto_firma.get(), f.firma.vista.data(), f.firma.vista.size(), firmati.data(),
                            firmati.size()) == 1;
}

// RFC 5652 5.4: with signed attributes the signature covers their DER
// with the SET OF tag in place of [0] IMPLICIT. The header is written anew
// with a definite length, for writers that stream it with an indefinite one.
std::vector<std::uint8_t> attributi_come_set(const Elemento& attributi) {
    const std::size_t n = attributi.contenuto.size();
    std::vector<std::uint8_t> out{0x31};
    if (n < 0x80) {
        out.push_back(static_cast<std::uint8_t>(n));
    } else {
        std::vector<std::uint8_t> lunghezza;
        for (std::size_t resto = n; resto != 0; resto >>= 8) {
            lunghezza.insert(lunghezza.begin(), static_cast<std::uint8_t>(resto & 0xFF));
        }
        out.push_back(static_cast<std::uint8_t>(0x80 | lunghezza.size()));
        out.insert(out.end(), lunghezza.begin(), lunghezza.end());
    }
    out.insert(out.end(), attributi.contenuto.begin(), attributi.contenuto.end());
    return out;
}

Integrita verifica_firmatario(const Firmatario& f, const std::vector<CertificatoChiave>& certificati,
                              Span contenuto) {
    const Impronta md = impronta_di(f.algoritmo_impronta);
    const Famiglia famiglia = famiglia_di(nid_di(f.algoritmo_firma));
    ParametriPss pss;
    if (md == nullptr || famiglia == Famiglia::ALTRA ||
        (famiglia == Famiglia::PSS && !leggi_parametri_pss(f.parametri_firma, pss))) {
        return non_verificabile(NON_SUPPORTATO);
    }
    const CertificatoChiave* certificato = certificato_di(f, certificati);
    if (certificato == nullptr) return non_verificabile(SENZA_CERTIFICATO);
    const Chiave chiave = chiave_pubblica(certificato->chiave_pubblica);
    if (!chiave) return non_verificabile(CERTIFICATO_DANNEGGIATO);
    if (!chiave_della_famiglia(chiave.get(), famiglia)) return alterata(FIRMA_DIVERSA);
    const ParametriPss* parametri = famiglia == Famiglia::PSS ? &pss : nullptr;
    if (!f.attributi) {
        return firma_corrisponde(f, chiave.get(), md.get(), parametri, contenuto) ? integra()
                                                                                  : alterata(FIRMA_DIVERSA);
    }
    const std::optional<Span> attesa = impronta_firmata(*f.attributi);
    if (!attesa) return non_verificabile(SENZA_IMPRONTA);
    if (!stessa_impronta(contenuto, md.get(), *attesa)) return alterata(IMPRONTA_DIVERSA);
    const std::vector<std::uint8_t> firmati = attributi_come_set(*f.attributi);
    return firma_corrisponde(f, chiave.get(), md.get(), parametri, firmati) ? integra() : alterata(FIRMA_DIVERSA);
}

void verifica_signed_data(const Bytes& dati, Span contenuto, std::vector<Integrita>& out) {
    cms::SignedData firmati;
    if (!cms::leggi_firmatari_di(dati.vista, firmati)) {
        return;
    }
    const std::vector<CertificatoChiave> certificati = certificati_di(firmati.certificati);
    // The same walk as estrai_info_firma, so that the answers pair with its records.
    Lettore signer_infos(*firmati.signer_infos);
    Elemento signer_info;
    while (!signer_infos.vuoto() && signer_infos.leggi_elemento(signer_info)) {
        const std::optional<Firmatario> f = leggi_firmatario(signer_info, dati);
        out.push_back(f ? verifica_firmatario(*f, certificati, contenuto) : non_verificabile(FIRMA_ILLEGGIBILE));
    }
}

}  // namespace

std::string_view nome_stato_integrita(StatoIntegrita stato) {
    switch (stato) {
        case StatoIntegrita::INTEGRA: return "integra";
        case StatoIntegrita::ALTERATA: return "alterata";
        case StatoIntegrita::NON_VERIFICABILE: break;
    }
    return "non verificabile";
}

std::vector<Integrita> verifica_integrita(Span busta, Span contenuto) {
    std::vector<Integrita> out;
    try {
        verifica_signed_data(_forse_base64(Bytes::di(busta)), contenuto, out);
    } catch (...) {
        // Out of memory half-way: the signers not reached get no answer.
    }
    // A refused signature or key leaves OpenSSL's reasons queued on this
    // thread; they are answered here and must not reach a later caller.
    ERR_clear_error();
    return out;
}

std::vector<InfoFirma> firme_verificate(const BusteAttraversate& buste) {
    std::vector<InfoFirma> out;
    for (std::size_t i = 0; i < buste.size(); ++i) {
        std::vector<InfoFirma> firme = estrai_info_firma(buste[i].busta.vista);
        const std::vector<Integrita> esiti = verifica_integrita(buste[i].busta.vista, buste[i].contenuto.vista);
        for (std::size_t j = 0; j < firme.size() && j < esiti.size(); ++j) {
            firme[j].integrita = esiti[j];
            firme[j].integrita->livello = static_cast<int>(i + 1);
            out.push_back(std::move(firme[j]));
        }
    }
    return out;
}

std::vector<InfoFirma> verifica_firme(Span data) {
    BusteAttraversate buste;
    if (!_estrai_contenuto(Bytes::di(data), 0, &buste).ok()) return {};
    return firme_verificate(buste);
}

}  // namespace zomirel
