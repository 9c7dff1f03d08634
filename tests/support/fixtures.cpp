/*
 * Makes the keys, certificates, signed and encrypted envelopes and timestamps that the tests need,
 * with OpenSSL for ordinary ones and DER helpers for shapes it would not produce. Certificates
 * descend from one authority created at first use, unless the options name another issuer. The
 * hand-built path goes from attributes to signer_info, which signs them, and then to busta_a_mano,
 * which wraps the results in an envelope. A failed OpenSSL step passes through verifica and
 * becomes an exception, so a broken fixture stops the test instead of yielding odd bytes.
 */
#include "tests/support/fixtures.h"

#include <algorithm>
#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/cms.h>
#include <openssl/dsa.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/rsa.h>
#include <openssl/ts.h>
#include <openssl/x509v3.h>

namespace zomirel::prova {
namespace {

// Throws with the step's name and the oldest entry in OpenSSL's error queue, which it also
// removes. A check that is not about OpenSSL can fail with that queue empty; then the step's name
// is the useful part of the message.
void verifica(bool riuscito, const char* passo) {
    if (!riuscito) {
        char motivo[256];
        ERR_error_string_n(ERR_get_error(), motivo, sizeof motivo);
        throw std::runtime_error(std::string("fixture: ") + passo + ": " + motivo);
    }
}

// Takes ownership of a pointer fresh from OpenSSL, with its free function fixed at compile time.
// Null throws before any owner exists. Shared ownership lets copies of a Certificato refer to the
// same key and certificate.
template <typename T, void (*Libera)(T*)>
std::shared_ptr<T> possiedi(T* p, const char* passo) {
    verifica(p != nullptr, passo);
    return std::shared_ptr<T>(p, Libera);
}

using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;
using Cms = std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)>;

Bio bio_memoria() {
    Bio b(BIO_new(BIO_s_mem()), &BIO_free);
    verifica(b != nullptr, "BIO_new");
    return b;
}

Bio bio_di(const Byte& dati) {
    // The BIO reads the vector's own storage without copying it, so `dati` must outlive the BIO
    // and stay unchanged meanwhile.
    Bio b(BIO_new_mem_buf(dati.data(), static_cast<int>(dati.size())), &BIO_free);
    verifica(b != nullptr, "BIO_new_mem_buf");
    return b;
}

Byte contenuto_bio(BIO* b) {
    char* dati = nullptr;
    // The pointer leads into the BIO's own buffer, so the bytes are copied before the BIO goes
    // away.
    const long n = BIO_get_mem_data(b, &dati);
    return Byte(dati, dati + n);
}

std::shared_ptr<EVP_PKEY> chiave_ec() {
    return possiedi<EVP_PKEY, EVP_PKEY_free>(EVP_EC_gen("P-256"), "EVP_EC_gen");
}

// DSA needs domain parameters first, which take a while to generate.
std::shared_ptr<EVP_PKEY> genera_dsa() {
    using Contesto = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
    Contesto parametri(EVP_PKEY_CTX_new_from_name(nullptr, "DSA", nullptr), &EVP_PKEY_CTX_free);
    EVP_PKEY* dominio = nullptr;
    verifica(parametri && EVP_PKEY_paramgen_init(parametri.get()) == 1 &&
                 EVP_PKEY_CTX_set_dsa_paramgen_bits(parametri.get(), 2048) == 1 &&
                 EVP_PKEY_paramgen(parametri.get(), &dominio) == 1,
             "EVP_PKEY_paramgen");
    // Takes ownership at once, so the parameters are freed even when a later step throws. The
    // second context then draws the key pair from them.
    const auto dominio_posseduto = possiedi<EVP_PKEY, EVP_PKEY_free>(dominio, "EVP_PKEY_paramgen");
    Contesto chiavi(EVP_PKEY_CTX_new(dominio, nullptr), &EVP_PKEY_CTX_free);
    EVP_PKEY* chiave = nullptr;
    verifica(chiavi && EVP_PKEY_keygen_init(chiavi.get()) == 1 && EVP_PKEY_keygen(chiavi.get(), &chiave) == 1,
             "EVP_PKEY_keygen");
    return possiedi<EVP_PKEY, EVP_PKEY_free>(chiave, "EVP_PKEY_keygen");
}

// RSA and DSA keys are slow to make, so each is made once.
std::shared_ptr<EVP_PKEY> chiave_di(TipoChiave tipo) {
    switch (tipo) {
        // EC leaves the switch for the final return and gets a new key at each call, as the two
        // Edwards types do. RSA and DSA certificates instead share one key pair per type, and so
        // the same subject key identifier: tests that must tell signers apart by key need another
        // type.
        case TipoChiave::EC: break;
        case TipoChiave::ED25519:
            return possiedi<EVP_PKEY, EVP_PKEY_free>(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), "ED25519");
        case TipoChiave::ED448:
            return possiedi<EVP_PKEY, EVP_PKEY_free>(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED448"), "ED448");
        case TipoChiave::RSA: {
            static const auto rsa = possiedi<EVP_PKEY, EVP_PKEY_free>(EVP_RSA_gen(2048), "EVP_RSA_gen");
            return rsa;
        }
        case TipoChiave::DSA: {
            static const auto dsa = genera_dsa();
            return dsa;
        }
    }
    return chiave_ec();
}

void imposta_tempo(ASN1_TIME* t, const std::string& testo) {
    if (ASN1_TIME_set_string(t, testo.c_str()) == 1) return;
    // Not a valid time: store the text as it is, typed by its length.
    ERR_clear_error();
    // Setting the bytes leaves the type alone, so the next line chooses it. "991332000000Z", with
    // month 13, is refused above; its 13 characters make it a UTCTime, while text of another
    // length becomes a GeneralizedTime.
    verifica(ASN1_STRING_set(t, testo.data(), static_cast<int>(testo.size())) == 1, "ASN1_STRING_set");
    t->type = testo.size() == 13 ? V_ASN1_UTCTIME : V_ASN1_GENERALIZEDTIME;
}

void aggiungi_estensione(X509* cert, X509* emittente, int nid, const char* valore) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context supplies what some values are computed from: "hash" reads the public key of
    // `cert`, so the key must be set before that extension is added.
    X509V3_set_ctx(&ctx, emittente, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, valore);
    verifica(ext != nullptr, "X509V3_EXT_conf_nid");
    const int aggiunta = X509_add_ext(cert, ext, -1);
    // X509_add_ext stores a copy, so this one is freed here, before the check, and does not leak
    // if the check throws.
    X509_EXTENSION_free(ext);
    verifica(aggiunta == 1, "X509_add_ext");
}

void aggiungi_campo(X509_NAME* nome, const std::string& campo, const std::string& valore) {
    // The -1 appends at the end and the 0 starts a new relative name, so fields keep the order of
    // the calls. OpenSSL refuses unknown field names and values outside a field's length limits,
    // such as a country that is not two letters.
    verifica(X509_NAME_add_entry_by_txt(nome, campo.c_str(), MBSTRING_UTF8,
                                        reinterpret_cast<const unsigned char*>(valore.data()),
                                        static_cast<int>(valore.size()), -1, 0) == 1,
             "X509_NAME_add_entry_by_txt");
}

// The key's algorithm without its parameters; the key bits stay.
void togli_parametri(X509_PUBKEY* chiave) {
    const unsigned char* dati = nullptr;
    int n = 0;
    verifica(X509_PUBKEY_get0_param(nullptr, &dati, &n, nullptr, chiave) == 1, "X509_PUBKEY_get0_param");
    // The bytes just obtained belong to `chiave`, and X509_PUBKEY_set0_param frees them as it
    // takes the new ones. Passing them straight back would leave a dangling pointer, hence the
    // copy, which the key then owns.
    auto* copia = static_cast<unsigned char*>(OPENSSL_memdup(dati, static_cast<std::size_t>(n)));
    verifica(copia != nullptr &&
                 X509_PUBKEY_set0_param(chiave, OBJ_nid2obj(NID_dsa), V_ASN1_UNDEF, nullptr, copia, n) == 1,
             "X509_PUBKEY_set0_param");
}

// Issued by `emittente`, or self-signed when it is null.
Certificato crea(const OpzioniCertificato& o, const Certificato* emittente) {
    Certificato c;
    c.chiave = chiave_di(o.chiave);
    c.cert = possiedi<X509, X509_free>(X509_new(), "X509_new");
    X509* x = c.cert.get();
    verifica(X509_set_version(x, X509_VERSION_3) == 1, "X509_set_version");

    BIGNUM* numero = nullptr;
    // The serial is hexadecimal: "CA" becomes 202. Text with no leading hex digit fails here.
    verifica(BN_hex2bn(&numero, o.seriale_hex.c_str()) != 0, "BN_hex2bn");
    ASN1_INTEGER* seriale = BN_to_ASN1_INTEGER(numero, nullptr);
    BN_free(numero);
    verifica(seriale != nullptr && X509_set_serialNumber(x, seriale) == 1, "X509_set_serialNumber");
    // The certificate holds its own copy of the serial.
    ASN1_INTEGER_free(seriale);

    X509_NAME* soggetto = X509_get_subject_name(x);
    if (!o.senza_cn) aggiungi_campo(soggetto, "CN", o.cn);
    for (const auto& [campo, valore] : o.altri_campi) aggiungi_campo(soggetto, campo, valore);
    // A self-signed certificate takes its issuer name from its own subject, so the subject's
    // fields have to be complete by this point.
    X509* firmatario = emittente ? emittente->cert.get() : x;
    verifica(X509_set_issuer_name(x, X509_get_subject_name(firmatario)) == 1, "X509_set_issuer_name");

    verifica(ASN1_TIME_set_string(X509_getm_notBefore(x), "20200101000000Z") == 1, "notBefore");
    imposta_tempo(X509_getm_notAfter(x), o.scadenza);
    verifica(X509_set_pubkey(x, c.chiave.get()) == 1, "X509_set_pubkey");
    // Changes only the public key inside the certificate; the key in `c.chiave` keeps its
    // parameters and can still sign.
    if (o.senza_parametri_dsa) togli_parametri(X509_get_X509_PUBKEY(x));

    aggiungi_estensione(x, firmatario, NID_subject_key_identifier, "hash");
    // Only self-signed certificates are marked as authorities.
    if (!emittente) aggiungi_estensione(x, x, NID_basic_constraints, "critical,CA:TRUE");
    if (o.marca_temporale) aggiungi_estensione(x, firmatario, NID_ext_key_usage, "critical,timeStamping");
    EVP_PKEY* chiave_firma = emittente ? emittente->chiave.get() : c.chiave.get();
    // Signing comes last because the signature covers all the fields and extensions set above.
    // X509_sign returns the signature's length, hence the comparison with zero.
    verifica(X509_sign(x, chiave_firma, EVP_sha256()) > 0, "X509_sign");
    return c;
}

}  // namespace

// Built at first use and kept for the whole run, so certificates issued at different moments chain
// to the same root. It calls crea directly: certificato falls back on this function and would
// re-enter the static's initialisation.
const Certificato& autorita() {
    static const Certificato ca = [] {
        OpzioniCertificato o;
        o.cn = "ZoMirel CA di prova";
        o.seriale_hex = "CA";
        o.scadenza = "20401231235959Z";
        o.altri_campi = {{"O", "ZoMirel Prove"}, {"C", "IT"}};
        return crea(o, nullptr);
    }();
    return ca;
}

Certificato certificato(const OpzioniCertificato& o) {
    return crea(o, o.emittente ? &*o.emittente : &autorita());
}

Byte der(const Certificato& c) {
    unsigned char* dati = nullptr;
    // With a null output pointer OpenSSL allocates the buffer itself; it is copied and then
    // released with OPENSSL_free.
    const int n = i2d_X509(c.cert.get(), &dati);
    verifica(n > 0, "i2d_X509");
    Byte out(dati, dati + n);
    OPENSSL_free(dati);
    return out;
}

Byte firma(const Byte& documento, const OpzioniFirma& o) {
    const std::vector<Certificato> firmatari = o.firmatari.empty() ? std::vector{certificato()} : o.firmatari;
    // CMS_PARTIAL leaves the structure open, so signers and certificates can be added before
    // anything is signed. CMS_BINARY keeps OpenSSL from converting line endings, which would alter
    // the signed bytes.
    unsigned int flag = CMS_BINARY | CMS_PARTIAL;
    if (o.detached) flag |= CMS_DETACHED;
    if (o.streaming) flag |= CMS_STREAM;
    Bio ingresso = bio_di(documento);
    Cms cms(CMS_sign(nullptr, nullptr, nullptr, o.streaming ? nullptr : ingresso.get(), flag), &CMS_ContentInfo_free);
    verifica(cms != nullptr, "CMS_sign");

    unsigned int flag_firmatario = flag;
    if (o.keyid) flag_firmatario |= CMS_USE_KEYID;
    if (o.senza_certificati) flag_firmatario |= CMS_NOCERTS;
    if (o.senza_attributi) flag_firmatario |= CMS_NOATTR;
    // Keeps the signer's key context available, so the padding can still be changed between adding
    // the signer and signing.
    if (o.pss) flag_firmatario |= CMS_KEY_PARAM;
    for (const Certificato& f : firmatari) {
        CMS_SignerInfo* si = CMS_add1_signer(cms.get(), f.cert.get(), f.chiave.get(),
                                             o.impronta ? o.impronta : EVP_sha256(), flag_firmatario);
        verifica(si != nullptr, "CMS_add1_signer");
        // Other key types have no PSS padding, so in a mixed list only the RSA signers are
        // switched.
        if (o.pss && EVP_PKEY_is_a(f.chiave.get(), "RSA")) {
            verifica(EVP_PKEY_CTX_set_rsa_padding(CMS_SignerInfo_get0_pkey_ctx(si), RSA_PKCS1_PSS_PADDING) == 1,
                     "EVP_PKEY_CTX_set_rsa_padding");
        }
    }
    for (const Certificato& extra : o.certificati_extra) {
        verifica(CMS_add1_cert(cms.get(), extra.cert.get()) == 1, "CMS_add1_cert");
    }

    Bio uscita = bio_memoria();
    if (o.streaming) {
        // Writes indefinite lengths and the content in chunks as it signs.
        verifica(i2d_CMS_bio_stream(uscita.get(), cms.get(), ingresso.get(), flag) == 1, "i2d_CMS_bio_stream");
    } else {
        // Reads the document, computes the digests and signs; encoding before this step would
        // write an unfinished envelope.
        verifica(CMS_final(cms.get(), ingresso.get(), nullptr, flag) == 1, "CMS_final");
        verifica(i2d_CMS_bio(uscita.get(), cms.get()) == 1, "i2d_CMS_bio");
    }
    return contenuto_bio(uscita.get());
}

Byte firma_alterata(const Byte& documento, const OpzioniFirma& o) {
    Byte busta = firma(documento, o);
    // The first match is taken, so the document should be long enough not to turn up by chance in
    // the bytes before it. A detached envelope does not contain the document and ends in an
    // exception, as can a streamed one that splits it into chunks.
    const auto inizio = std::search(busta.begin(), busta.end(), documento.begin(), documento.end());
    verifica(!documento.empty() && inizio != busta.end(), "documento nella busta");
    // Flips the lowest bit of the middle byte, index 2 in a document of 5. No length changes, so
    // the envelope still parses, but the content no longer matches what was signed.
    inizio[static_cast<std::ptrdiff_t>(documento.size() / 2)] ^= 0x01;
    return busta;
}

Byte cifra(const Byte& documento) {
    static const Certificato destinatario = [] {
        OpzioniCertificato o;
        o.cn = "Destinatario";
        return certificato(o);
    }();
    STACK_OF(X509)* destinatari = sk_X509_new_null();
    verifica(destinatari != nullptr && sk_X509_push(destinatari, destinatario.cert.get()) > 0, "sk_X509_push");
    Bio ingresso = bio_di(documento);
    Cms cms(CMS_encrypt(destinatari, ingresso.get(), EVP_aes_128_cbc(), CMS_BINARY), &CMS_ContentInfo_free);
    // Frees the list alone; the certificate in it still belongs to `destinatario`, which later
    // calls use again.
    sk_X509_free(destinatari);
    verifica(cms != nullptr, "CMS_encrypt");
    Bio uscita = bio_memoria();
    verifica(i2d_CMS_bio(uscita.get(), cms.get()) == 1, "i2d_CMS_bio");
    return contenuto_bio(uscita.get());
}

Byte attributo(std::string_view oid_puntato, std::initializer_list<Byte> valori) {
    Byte insieme;
    for (const Byte& v : valori) insieme.insert(insieme.end(), v.begin(), v.end());
    // An attribute is a SEQUENCE of its type and a SET of values. The values are joined as given,
    // without sorting, and none at all gives an empty SET.
    return seq({oid(oid_puntato), tlv(0x31, insieme)});
}

Byte attributo_tipo(std::string_view oid_puntato) {
    return attributo("1.2.840.113549.1.9.3", {oid(oid_puntato)});
}

// The messageDigest attribute. `md` has to match the digest the signer declares, unless a mismatch
// is what the case is about.
Byte attributo_impronta(const Byte& dati, const EVP_MD* md) {
    unsigned char impronta[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    verifica(EVP_Digest(dati.data(), dati.size(), impronta, &n, md, nullptr) == 1, "EVP_Digest");
    return attributo("1.2.840.113549.1.9.4", {ottetti(Byte(impronta, impronta + n))});
}

namespace {

Byte firma_con(EVP_PKEY* chiave, const EVP_MD* md, const Byte& dati) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    const bool eddsa = EVP_PKEY_is_a(chiave, "ED25519") || EVP_PKEY_is_a(chiave, "ED448");
    std::size_t n = 0;
    // Ed25519 and Ed448 do their own hashing, so OpenSSL requires a null digest for them, and they
    // work only through the one-shot EVP_DigestSign. The call without an output buffer just asks
    // for the size.
    verifica(ctx && EVP_DigestSignInit(ctx.get(), nullptr, eddsa ? nullptr : md, nullptr, chiave) == 1 &&
                 EVP_DigestSign(ctx.get(), nullptr, &n, dati.data(), dati.size()) == 1,
             "EVP_DigestSignInit");
    Byte out(n);
    verifica(EVP_DigestSign(ctx.get(), out.data(), &n, dati.data(), dati.size()) == 1, "EVP_DigestSign");
    // The first size is an upper bound. A P-256 signature is DER with two integers of varying
    // length, up to 72 bytes and often 70 or 71, so the spare bytes are cut.
    out.resize(n);
    return out;
}

Byte nome_der(const X509_NAME* nome) {
    unsigned char* dati = nullptr;
    const int n = i2d_X509_NAME(nome, &dati);
    verifica(n > 0, "i2d_X509_NAME");
    Byte out(dati, dati + n);
    OPENSSL_free(dati);
    return out;
}

Byte contenuto_di(const Byte& elemento) {
    // The header of a definite-length element: tag, then short or long length.
    const std::size_t lunghezza = elemento[1] < 0x80 ? 0 : elemento[1] & 0x7F;
    return Byte(elemento.begin() + 2 + static_cast<std::ptrdiff_t>(lunghezza), elemento.end());
}

}  // namespace

// Builds a SignerInfo that names its signer by issuer and serial. `dati` is signed only when there
// are no signed attributes; otherwise the attributes are signed, and the caller must have put the
// content's digest among them. The two OIDs are written as given and do not affect the
// computation, so a case can declare algorithms that differ from those used.
Byte signer_info(const OpzioniFirmatario& o, const Byte& dati) {
    X509* cert = o.firmatario.cert.get();
    const Byte emittente = o.emittente ? *o.emittente : nome_der(X509_get_issuer_name(cert));
    unsigned char* seriale = nullptr;
    const int n = i2d_ASN1_INTEGER(X509_get0_serialNumber(cert), &seriale);
    verifica(n > 0, "i2d_ASN1_INTEGER");
    const Byte sid = seq({emittente, Byte(seriale, seriale + n)});
    OPENSSL_free(seriale);
    std::vector<Byte> attributi = o.attributi;
    std::sort(attributi.begin(), attributi.end());  // DER orders a SET OF by encoding
    Byte insieme;
    for (const Byte& a : attributi) insieme.insert(insieme.end(), a.begin(), a.end());
    // Signed attributes are signed under the SET tag 0x31 but stored under 0xA0, as CMS
    // prescribes. Signing the stored form would give a value that verifiers reject.
    const Byte firmati = attributi.empty() ? dati : tlv(0x31, insieme);
    const Byte valore = firma_con(o.firmatario.chiave.get(), o.impronta, firmati);
    Byte non_firmati;
    // Unsigned attributes stay in the caller's order and outside the signature, so adding them
    // leaves the signature valid.
    for (const Byte& a : o.non_firmati) non_firmati.insert(non_firmati.end(), a.begin(), a.end());
    return seq({intero(1), sid, seq({oid(o.oid_impronta)}), attributi.empty() ? Byte{} : tlv(0xA0, insieme),
                seq({oid(o.oid_firma)}), ottetti(valore), o.non_firmati.empty() ? Byte{} : tlv(0xA1, non_firmati)});
}

Byte valore_firma(const Byte& signer_info) {
    // SignerInfo fields: version, sid, digestAlgorithm, [0]?, signatureAlgorithm, signature.
    Byte resto = contenuto_di(signer_info);
    // Drops one field at a time from the front until the OCTET STRING comes up. Only top-level
    // tags are examined, so octet strings nested in earlier fields are passed over whole.
    for (int campo = 0;; ++campo) {
        const std::size_t lunghezza_lunga = resto[1] < 0x80 ? 0 : resto[1] & 0x7F;
        std::size_t n = resto[1] < 0x80 ? resto[1] : 0;
        // Length bytes are joined from the most significant: 82 01 0A gives 1, then 266, so the
        // element takes 2 + 2 + 266 = 270 bytes. A short 04 40 takes 66.
        for (std::size_t i = 0; i < lunghezza_lunga; ++i) n = n << 8 | resto[2 + i];
        const std::size_t tutto = 2 + lunghezza_lunga + n;
        if (resto[0] == 0x04)
            return Byte(resto.begin() + static_cast<std::ptrdiff_t>(tutto - n),
                        resto.begin() + static_cast<std::ptrdiff_t>(tutto));
        resto.erase(resto.begin(), resto.begin() + static_cast<std::ptrdiff_t>(tutto));
        verifica(campo < 8 && !resto.empty(), "valore_firma");
    }
}

// Assembles a SignedData from finished parts and checks nothing, so signers may contradict the
// document or lack a certificate. Both lists keep the caller's order; without certificates their
// field is left out, while the signers' SET is written even when empty.
Byte busta_a_mano(const Byte& documento, const std::vector<Certificato>& certificati,
                  const std::vector<Byte>& signer_infos) {
    Byte insieme, firmatari;
    for (const Certificato& c : certificati) {
        const Byte d = der(c);
        insieme.insert(insieme.end(), d.begin(), d.end());
    }
    for (const Byte& s : signer_infos) firmatari.insert(firmatari.end(), s.begin(), s.end());
    // The digests the signers here use, for verifiers that prepare them
    // from this list (OpenSSL's does).
    const Byte algoritmi = set({seq({oid("2.16.840.1.101.3.4.2.1")}), seq({oid("2.16.840.1.101.3.4.2.3")}),
                                seq({oid("2.16.840.1.101.3.4.2.8")})});
    const Byte encap = seq({oid("1.2.840.113549.1.7.1"), esplicito(0, ottetti(documento))});
    const Byte certificati_campo = insieme.empty() ? Byte{} : tlv(0xA0, insieme);
    return content_info("1.2.840.113549.1.7.2",
                        seq({intero(1), algoritmi, encap, certificati_campo, tlv(0x31, firmatari)}));
}

const Certificato& autorita_marche() {
    static const Certificato tsa = [] {
        OpzioniCertificato o;
        o.cn = "ZoMirel TSA di prova";
        o.seriale_hex = "7A";
        // OpenSSL refuses a timestamp signer whose certificate lacks the critical timeStamping
        // usage.
        o.marca_temporale = true;
        return certificato(o);
    }();
    return tsa;
}

namespace {

// 12/03/2024 10:15:00 UTC.
int ora_della_marca(TS_RESP_CTX*, void*, long* secondi, long* micro) {
    *secondi = 1710238500;
    *micro = 0;
    // Nonzero tells OpenSSL that the time is available; zero would turn the request into a
    // failure.
    return 1;
}

}  // namespace

// Produces a timestamp token by playing both sides: it writes a request, then has OpenSSL answer
// it as the authority. The parts in `dati` are hashed as one run of bytes, so their order matters
// and their boundaries do not.
Byte marca_temporale(const std::vector<Byte>& dati) {
    Byte tutti;
    for (const Byte& d : dati) tutti.insert(tutti.end(), d.begin(), d.end());
    unsigned char impronta[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    verifica(EVP_Digest(tutti.data(), tutti.size(), impronta, &n, EVP_sha256(), nullptr) == 1, "EVP_Digest");

    std::unique_ptr<TS_REQ, decltype(&TS_REQ_free)> richiesta(TS_REQ_new(), &TS_REQ_free);
    std::unique_ptr<TS_MSG_IMPRINT, decltype(&TS_MSG_IMPRINT_free)> msg(TS_MSG_IMPRINT_new(), &TS_MSG_IMPRINT_free);
    std::unique_ptr<X509_ALGOR, decltype(&X509_ALGOR_free)> algoritmo(X509_ALGOR_new(), &X509_ALGOR_free);
    // The setters for the imprint and its algorithm copy what they receive, so each local object
    // is still freed by its own owner. The certificate request makes the token carry the
    // authority's certificate.
    verifica(richiesta && msg && algoritmo &&
                 X509_ALGOR_set0(algoritmo.get(), OBJ_nid2obj(NID_sha256), V_ASN1_NULL, nullptr) == 1 &&
                 TS_MSG_IMPRINT_set_algo(msg.get(), algoritmo.get()) == 1 &&
                 TS_MSG_IMPRINT_set_msg(msg.get(), impronta, static_cast<int>(n)) == 1 &&
                 TS_REQ_set_version(richiesta.get(), 1) == 1 &&
                 TS_REQ_set_msg_imprint(richiesta.get(), msg.get()) == 1 &&
                 TS_REQ_set_cert_req(richiesta.get(), 1) == 1,
             "TS_REQ");
    Bio richiesta_der = bio_memoria();
    verifica(i2d_TS_REQ_bio(richiesta_der.get(), richiesta.get()) == 1, "i2d_TS_REQ_bio");

    std::unique_ptr<TS_RESP_CTX, decltype(&TS_RESP_CTX_free)> ctx(TS_RESP_CTX_new(), &TS_RESP_CTX_free);
    std::unique_ptr<ASN1_OBJECT, decltype(&ASN1_OBJECT_free)> politica(OBJ_txt2obj("1.3.6.1.4.1.99999.1", 1),
                                                                       &ASN1_OBJECT_free);
    // The request names no policy, so the default one applies. SHA-256 has to be registered as
    // accepted, or the answer would be a rejection.
    verifica(ctx && politica && TS_RESP_CTX_set_signer_cert(ctx.get(), autorita_marche().cert.get()) == 1 &&
                 TS_RESP_CTX_set_signer_key(ctx.get(), autorita_marche().chiave.get()) == 1 &&
                 TS_RESP_CTX_set_def_policy(ctx.get(), politica.get()) == 1 &&
                 TS_RESP_CTX_add_md(ctx.get(), EVP_sha256()) == 1,
             "TS_RESP_CTX");
    TS_RESP_CTX_set_time_cb(ctx.get(), ora_della_marca, nullptr);
    std::unique_ptr<TS_RESP, decltype(&TS_RESP_free)> risposta(TS_RESP_create_response(ctx.get(), richiesta_der.get()),
                                                               &TS_RESP_free);
    // A rejected request still yields a response object, only without a token, so both are
    // checked.
    verifica(risposta && TS_RESP_get_token(risposta.get()) != nullptr, "TS_RESP_create_response");
    unsigned char* token = nullptr;
    const int lunghezza = i2d_PKCS7(TS_RESP_get_token(risposta.get()), &token);
    verifica(lunghezza > 0, "i2d_PKCS7");
    Byte out(token, token + lunghezza);
    OPENSSL_free(token);
    return out;
}

Byte time_stamped_data_marcato(const Byte& contenuto, const std::vector<Byte>& marche) {
    Byte prove;
    for (const Byte& m : marche) {
        // Each token sits in a SEQUENCE of its own, in the order given, inside the [0] evidence
        // field.
        const Byte voce = seq({m});
        prove.insert(prove.end(), voce.begin(), voce.end());
    }
    return content_info("1.2.840.113549.1.9.16.1.31", seq({intero(1), ottetti(contenuto), tlv(0xA0, prove)}));
}

// Eva signs the document, Anna countersigns Eva's signature value, and a timestamp covers that
// same value. The flags break one of the two links at a time or both, leaving Eva's own signature
// valid.
Byte firma_controfirmata(const Byte& documento, bool rompi_controfirma, bool rompi_marca) {
    OpzioniCertificato o_eva;
    o_eva.chiave = TipoChiave::ED25519;
    o_eva.cn = "Eva Edwards";
    o_eva.seriale_hex = "0D";
    OpzioniCertificato o_anna;
    o_anna.cn = "Anna Bianchi";
    o_anna.seriale_hex = "0C";
    const Certificato eva = certificato(o_eva), anna = certificato(o_anna);
    OpzioniFirmatario o{eva};
    o.attributi = {attributo_tipo(), attributo_impronta(documento, EVP_sha512())};
    o.oid_impronta = "2.16.840.1.101.3.4.2.3";
    o.oid_firma = "1.3.101.112";
    // Both unsigned attributes need the signature value before they can exist, so the SignerInfo
    // is built once without them and again at the end. Ed25519 is deterministic and the signed
    // attributes do not change, so the second signature equals this one. An ECDSA key would give a
    // different value and detach both.
    const Byte valore = valore_firma(signer_info(o, documento));
    Byte contro_dati = valore, marca_dati = valore;
    // Changes the data before it is signed or stamped, so the result is well formed and correctly
    // signed but refers to bytes that are not Eva's signature.
    if (rompi_controfirma) contro_dati[0] ^= 0x01;
    if (rompi_marca) marca_dati[0] ^= 0x01;
    OpzioniFirmatario contro{anna};
    contro.attributi = {attributo_impronta(contro_dati)};
    o.non_firmati = {attributo("1.2.840.113549.1.9.6", {signer_info(contro, contro_dati)}),
                     attributo("1.2.840.113549.1.9.16.2.14", {marca_temporale({marca_dati})})};
    return busta_a_mano(documento, {eva, anna, autorita_marche()}, {signer_info(o, documento)});
}

std::string base64_a_righe(const Byte& der, std::size_t colonne, std::string_view fine_riga) {
    std::string testo(4 * ((der.size() + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(testo.data()), der.data(), static_cast<int>(der.size()));
    testo.resize(static_cast<std::size_t>(n));
    // Zero columns means a single line. The added 1 keeps the step above zero even for empty text,
    // which yields no lines at all. With 64 columns, 100 bytes give 136 characters in lines of 64,
    // 64 and 8, the last one also followed by `fine_riga`.
    if (colonne == 0) colonne = testo.size() + 1;
    std::string out;
    for (std::size_t i = 0; i < testo.size(); i += colonne) {
        out += testo.substr(i, colonne);
        out += fine_riga;
    }
    return out;
}

std::string pem(const Byte& der, std::string_view etichetta) {
    const std::string nome(etichetta);
    // The label goes into both markers unchecked, so a case can use one that does not fit the
    // content.
    return "-----BEGIN " + nome + "-----\n" + base64_a_righe(der, 64, "\n") + "-----END " + nome + "-----\n";
}

}  // namespace zomirel::prova
