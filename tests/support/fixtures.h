#pragma once
// Real envelopes for tests, made with OpenSSL: certificates issued by one
// test CA, SignedData attached, detached or streamed as BER, EnvelopedData,
// and their PEM and base64 text forms.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "tests/support/der.h"

namespace zomirel::prova {

struct Certificato {
    std::shared_ptr<X509> cert;
    std::shared_ptr<EVP_PKEY> chiave;
};

// The key of a certificate's subject.
enum class TipoChiave { EC, RSA, DSA, ED25519, ED448 };

struct OpzioniCertificato {
    TipoChiave chiave = TipoChiave::EC;  // EC: a new P-256 key; RSA, DSA: one key per process
    std::string cn = "Mario Rossi";
    std::string seriale_hex = "01";            // any length
    std::string scadenza = "20301231235959Z";  // notAfter: GeneralizedTime, or UTCTime "YYMMDDHHMMSSZ"
    std::vector<std::pair<std::string, std::string>> altri_campi{};  // extra subject fields after CN, {"O","Studio"}
    bool senza_cn = false;
    std::optional<Certificato> emittente{};  // absent: the test CA
    bool marca_temporale = false;            // a time-stamping authority's (critical extendedKeyUsage)
    bool senza_parametri_dsa = false;        // a DSA key that inherits its parameters (RFC 3279 2.3.2)
};

// A certificate with a key of the given type, issued by the test CA (made once per
// process) unless another issuer is given. A `scadenza` that OpenSSL
// rejects as a time is stored as it is, so tests can carry times outside
// the calendar. Every builder here throws std::runtime_error when OpenSSL
// fails, which fails the calling test.
Certificato certificato(const OpzioniCertificato& o = {});
// The test CA itself.
const Certificato& autorita();
// The DER encoding of a certificate, for hand-assembled envelopes.
Byte der(const Certificato& c);

struct OpzioniFirma {
    std::vector<Certificato> firmatari{};  // empty: one default signer
    bool detached = false;
    bool streaming = false;  // BER: indefinite lengths and a constructed eContent
    bool senza_certificati = false;
    bool keyid = false;                // sid as subjectKeyIdentifier
    bool pss = false;                  // RSA signers sign with RSASSA-PSS instead of PKCS #1 v1.5
    bool senza_attributi = false;      // no signed attributes: the signature covers the document
    const EVP_MD* impronta = nullptr;  // digest of every signer; null: SHA-256
    std::vector<Certificato> certificati_extra{};
};

// SignedData ContentInfo with `documento` attached (unless detached).
// OpenSSL writes certificates and SignerInfos as DER SETs, sorted by their
// encoding, and ECDSA signatures vary in length from one call to the next:
// tests that depend on either order assemble the envelope by hand
// (signed_data, signer_info_seriale, der).
Byte firma(const Byte& documento, const OpzioniFirma& o = {});
// The same envelope with one bit of its attached document changed after
// signing (`o` without streaming, so that the document is in one piece):
// the document still comes out, and the check calls it altered.
Byte firma_alterata(const Byte& documento, const OpzioniFirma& o = {});
// EnvelopedData ContentInfo for the default certificate.
Byte cifra(const Byte& documento);

// --- hand-made signers, for what OpenSSL would not write -------------------

// A signed attribute: SEQUENCE { OID, SET { valori... } }.
Byte attributo(std::string_view oid_puntato, std::initializer_list<Byte> valori);
// content-type with this OID, and message-digest of `dati` with `md`.
Byte attributo_tipo(std::string_view oid_puntato = "1.2.840.113549.1.7.1");
Byte attributo_impronta(const Byte& dati, const EVP_MD* md = EVP_sha256());

struct OpzioniFirmatario {
    Certificato firmatario;
    std::optional<Byte> emittente{};  // the sid's issuer Name; absent: the certificate's own
    const EVP_MD* impronta = EVP_sha256();
    std::string oid_impronta = "2.16.840.1.101.3.4.2.1";
    std::string oid_firma = "1.2.840.10045.4.3.2";  // ecdsa-with-SHA256
    // Signed attributes, whole; none: the signature covers the data itself.
    std::vector<Byte> attributi{};
    std::vector<Byte> non_firmati{};  // unsigned attributes, whole
};

// A SignerInfo over `dati` (the content, or the parent's signature value
// for a countersignature), signed with the certificate's key: over the
// DER SET of the attributes when there are some, over `dati` otherwise.
Byte signer_info(const OpzioniFirmatario& o, const Byte& dati);
// The content octets of its signature field.
Byte valore_firma(const Byte& signer_info);
// A SignedData of `documento` (eContentType id-data, digestAlgorithms
// SHA-256, SHA-512 and SHA3-256) with these certificates and SignerInfos,
// in this order.
Byte busta_a_mano(const Byte& documento, const std::vector<Certificato>& certificati,
                  const std::vector<Byte>& signer_infos);

// A TimeStampToken (RFC 3161) over the concatenation of `dati`, with
// SHA-256, by a test authority, at 12/03/2024 10:15:00 UTC.
Byte marca_temporale(const std::vector<Byte>& dati);
// The authority's certificate, "ZoMirel TSA di prova".
const Certificato& autorita_marche();
// An RFC 5544 TimeStampedData of `contenuto` with these tokens.
Byte time_stamped_data_marcato(const Byte& contenuto, const std::vector<Byte>& marche);

// A SignedData of `documento` whose Ed25519 signer "Eva Edwards" (its
// signature is the same at every signing) carries a countersignature by
// "Anna Bianchi" and a signature time-stamp, both over its signature
// value; `rompi_…` makes one of them cover that value with a bit changed.
Byte firma_controfirmata(const Byte& documento, bool rompi_controfirma, bool rompi_marca);

// PEM armour "-----BEGIN <etichetta>-----", lines of 64, LF.
std::string pem(const Byte& der, std::string_view etichetta = "CMS");
// Base64 in lines of `colonne` characters (0: all on one line), each line,
// the last too, followed by `fine_riga`.
std::string base64_a_righe(const Byte& der, std::size_t colonne, std::string_view fine_riga);

}  // namespace zomirel::prova
