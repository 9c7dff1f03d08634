#pragma once
// The certificates of a SignedData, and the one that belongs to a signer:
// found by subjectKeyIdentifier, or by serial number and issuer, with the
// issuer's names compared as RFC 5280 7.1 says.
#include <memory>
#include <optional>
#include <vector>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "engine/ber.h"

namespace zomirel::certificati {

// One Certificate of the set (RFC 5280 4.1), as views into the envelope.
struct Certificato {
    Span intero;                         // the whole Certificate
    Span emittente;                      // issuer Name, whole element
    Span soggetto;                       // subject Name, whole element
    std::vector<std::uint8_t> seriale;   // canonical INTEGER contents
    Span chiave_pubblica;                // SubjectPublicKeyInfo, whole element
    std::optional<Span> identificatore;  // subjectKeyIdentifier octets
    // The issuer decoded by OpenSSL, made when a comparison first needs it.
    mutable std::shared_ptr<X509_NAME> emittente_decodificato{};
};

// The plain Certificates of a CertificateChoices SET (RFC 5652 10.2.2), in
// order; other choices and certificates that cannot be read are left out.
std::vector<Certificato> leggi(const std::optional<Span>& certificati);

// RFC 5652 5.3: sid is issuerAndSerialNumber or subjectKeyIdentifier [0].
struct Identificativo {
    std::optional<Span> emittente;       // issuer Name, whole element
    std::vector<std::uint8_t> seriale;   // with its canonical serial
    std::optional<Span> identificatore;  // or the key identifier
};

// Reads a sid from `campi`; false when it is neither form.
[[nodiscard]] bool leggi_identificativo(ber::Lettore& campi, Identificativo& out);

// The certificates that the identifier names, in set order.
std::vector<const Certificato*> corrispondenti(const Identificativo& id, const std::vector<Certificato>& insieme);

// The one that the signer details would name: the last with the serial
// number, whatever its issuer; null for a key identifier or no match.
const Certificato* per_seriale(const Identificativo& id, const std::vector<Certificato>& insieme);

// Two Names alike by RFC 5280 7.1: the same bytes, or the same canonical
// form (string preparation, case and spaces folded, any string type).
bool stesso_nome(Span a, Span b);

enum class StatoChiave { LETTA, DANNEGGIATA, PARAMETRI_EREDITATI };

struct Chiave {
    StatoChiave stato = StatoChiave::DANNEGGIATA;
    std::shared_ptr<EVP_PKEY> chiave;
};

// The public key of a certificate. A DSA key without domain parameters
// (RFC 3279 2.3.2: inherited from the issuer) takes those of its issuer's
// certificate when the set holds it, and is PARAMETRI_EREDITATI otherwise.
Chiave chiave_di(const Certificato& certificato, const std::vector<Certificato>& insieme);

}  // namespace zomirel::certificati
