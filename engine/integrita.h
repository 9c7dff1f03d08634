#pragma once
// Whether the signers of an envelope still match the bytes they signed
// (RFC 5652 5.4 and 5.6): the document's digest against the messageDigest
// attribute, and the signature against the public key of the signer's own
// certificate in the envelope. This is no validation: no trust chain, no
// revocation, no trust list.
#include <string>
#include <string_view>
#include <vector>

#include "engine/busta.h"
#include "engine/bytes.h"

namespace zomirel {

struct InfoFirma;

enum class StatoIntegrita { INTEGRA, ALTERATA, NON_VERIFICABILE };

// "integra", "alterata" or "non verificabile".
std::string_view nome_stato_integrita(StatoIntegrita stato);

// The answer for one signer. `motivo` says why it is altered or cannot be
// checked ("impronta del documento diversa", "certificato assente"), empty
// when intact. `livello` is the envelope the signer belongs to: 1 for the
// outermost signed envelope of the file, 2 for the one inside its
// document, and so on.
struct Integrita {
    StatoIntegrita stato = StatoIntegrita::NON_VERIFICABILE;
    std::string motivo;
    int livello = 1;

    bool operator==(const Integrita&) const = default;
};

// Each SignerInfo of the SignedData ContentInfo `busta`, in order, checked
// against `contenuto`, the eContent octets it carries; all at level 1.
// Empty when the envelope has no readable signerInfos.
// These functions may run on several threads at once.
std::vector<Integrita> verifica_integrita(Span busta, Span contenuto);

// The signer records of each envelope passed through, outermost first, each
// with its `integrita`. The records of the first envelope are those that
// estrai_info_firma gives for it.
std::vector<InfoFirma> firme_verificate(const BusteAttraversate& buste);

// The same for a whole signed file (DER, base64 or PEM, MIME container or
// time-stamped file): the envelopes on the way to its document. Empty when
// the document cannot be extracted.
std::vector<InfoFirma> verifica_firme(Span data);

}  // namespace zomirel
