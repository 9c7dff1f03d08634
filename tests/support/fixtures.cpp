#include "tests/support/fixtures.h"

#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/cms.h>
#include <openssl/dsa.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

namespace zomirel::prova {
namespace {

void verifica(bool riuscito, const char* passo) {
    if (!riuscito) {
        char motivo[256];
        ERR_error_string_n(ERR_get_error(), motivo, sizeof motivo);
        throw std::runtime_error(std::string("fixture: ") + passo + ": " + motivo);
    }
}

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
    Bio b(BIO_new_mem_buf(dati.data(), static_cast<int>(dati.size())), &BIO_free);
    verifica(b != nullptr, "BIO_new_mem_buf");
    return b;
}

Byte contenuto_bio(BIO* b) {
    char* dati = nullptr;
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
        case TipoChiave::EC: break;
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
    verifica(ASN1_STRING_set(t, testo.data(), static_cast<int>(testo.size())) == 1, "ASN1_STRING_set");
    t->type = testo.size() == 13 ? V_ASN1_UTCTIME : V_ASN1_GENERALIZEDTIME;
}

void aggiungi_estensione(X509* cert, X509* emittente, int nid, const char* valore) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, emittente, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, valore);
    verifica(ext != nullptr, "X509V3_EXT_conf_nid");
    const int aggiunta = X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
    verifica(aggiunta == 1, "X509_add_ext");
}

void aggiungi_campo(X509_NAME* nome, const std::string& campo, const std::string& valore) {
    verifica(X509_NAME_add_entry_by_txt(nome, campo.c_str(), MBSTRING_UTF8,
                                        reinterpret_cast<const unsigned char*>(valore.data()),
                                        static_cast<int>(valore.size()), -1, 0) == 1,
             "X509_NAME_add_entry_by_txt");
}

// Issued by `emittente`, or self-signed when it is null.
Certificato crea(const OpzioniCertificato& o, const Certificato* emittente) {
    Certificato c;
    c.chiave = chiave_di(o.chiave);
    c.cert = possiedi<X509, X509_free>(X509_new(), "X509_new");
    X509* x = c.cert.get();
    verifica(X509_set_version(x, X509_VERSION_3) == 1, "X509_set_version");

    BIGNUM* numero = nullptr;
    verifica(BN_hex2bn(&numero, o.seriale_hex.c_str()) != 0, "BN_hex2bn");
    ASN1_INTEGER* seriale = BN_to_ASN1_INTEGER(numero, nullptr);
    BN_free(numero);
    verifica(seriale != nullptr && X509_set_serialNumber(x, seriale) == 1, "X509_set_serialNumber");
    ASN1_INTEGER_free(seriale);

    X509_NAME* soggetto = X509_get_subject_name(x);
    if (!o.senza_cn) aggiungi_campo(soggetto, "CN", o.cn);
    for (const auto& [campo, valore] : o.altri_campi) aggiungi_campo(soggetto, campo, valore);
    X509* firmatario = emittente ? emittente->cert.get() : x;
    verifica(X509_set_issuer_name(x, X509_get_subject_name(firmatario)) == 1, "X509_set_issuer_name");

    verifica(ASN1_TIME_set_string(X509_getm_notBefore(x), "20200101000000Z") == 1, "notBefore");
    imposta_tempo(X509_getm_notAfter(x), o.scadenza);
    verifica(X509_set_pubkey(x, c.chiave.get()) == 1, "X509_set_pubkey");

    aggiungi_estensione(x, firmatario, NID_subject_key_identifier, "hash");
    if (!emittente) aggiungi_estensione(x, x, NID_basic_constraints, "critical,CA:TRUE");
    EVP_PKEY* chiave_firma = emittente ? emittente->chiave.get() : c.chiave.get();
    verifica(X509_sign(x, chiave_firma, EVP_sha256()) > 0, "X509_sign");
    return c;
}

}  // namespace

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

Certificato certificato(const OpzioniCertificato& o) { return crea(o, o.emittente ? &*o.emittente : &autorita()); }

Byte der(const Certificato& c) {
    unsigned char* dati = nullptr;
    const int n = i2d_X509(c.cert.get(), &dati);
    verifica(n > 0, "i2d_X509");
    Byte out(dati, dati + n);
    OPENSSL_free(dati);
    return out;
}

Byte firma(const Byte& documento, const OpzioniFirma& o) {
    const std::vector<Certificato> firmatari = o.firmatari.empty() ? std::vector{certificato()} : o.firmatari;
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
    if (o.pss) flag_firmatario |= CMS_KEY_PARAM;
    for (const Certificato& f : firmatari) {
        CMS_SignerInfo* si = CMS_add1_signer(cms.get(), f.cert.get(), f.chiave.get(),
                                             o.impronta ? o.impronta : EVP_sha256(), flag_firmatario);
        verifica(si != nullptr, "CMS_add1_signer");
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
        verifica(CMS_final(cms.get(), ingresso.get(), nullptr, flag) == 1, "CMS_final");
        verifica(i2d_CMS_bio(uscita.get(), cms.get()) == 1, "i2d_CMS_bio");
    }
    return contenuto_bio(uscita.get());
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
    sk_X509_free(destinatari);
    verifica(cms != nullptr, "CMS_encrypt");
    Bio uscita = bio_memoria();
    verifica(i2d_CMS_bio(uscita.get(), cms.get()) == 1, "i2d_CMS_bio");
    return contenuto_bio(uscita.get());
}

std::string base64_a_righe(const Byte& der, std::size_t colonne, std::string_view fine_riga) {
    std::string testo(4 * ((der.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(testo.data()), der.data(), static_cast<int>(der.size()));
    testo.resize(static_cast<std::size_t>(n));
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
    return "-----BEGIN " + nome + "-----\n" + base64_a_righe(der, 64, "\n") + "-----END " + nome + "-----\n";
}

}  // namespace zomirel::prova
