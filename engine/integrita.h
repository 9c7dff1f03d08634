#pragma once
// Whether the signatures of a file still match the bytes they signed
// (RFC 5652 5.4 and 5.6): the document's digest against the
// message-digest attribute, and the signature against the public key of
// the signer's own certificate in the envelope; the same for
// countersignatures (RFC 5652 11.4) and for time-stamp tokens (RFC 3161),
// whose messageImprint is compared with the data they stamp. This is no
// validation: no trust chain, no revocation, no trust list.
#include <chrono>
#include <cstddef>
#include <vector>

#include "engine/busta.h"
#include "engine/bytes.h"
#include "engine/firme.h"
#include "engine/verdetti.h"

namespace zomirel {

// The signatures checked on one envelope level (its signers with their
// countersignatures and signature time-stamps, and the signers of those
// time-stamps), and in a whole file, all levels and the file's own
// time-stamps together. Past these, signatures are answered "non
// verificabile (troppe firme)": a file cannot make a batch spend minutes
// on it (the costliest key OpenSSL accepts takes some 18 ms a signature,
// bench/misura_verifica). Real envelopes carry a few.
inline constexpr std::size_t VERIFICHE_PER_LIVELLO = 32;
inline constexpr std::size_t VERIFICHE_PER_FILE = 64;

// The answers for a whole file.
struct FirmeVerificate {
    // The signers of each envelope passed through, outermost first, each
    // with its `integrita`, named after the certificate the check used.
    // A level without a readable signer has one "Sconosciuto" record.
    std::vector<InfoFirma> firme;
    // The file's own time-stamps: those of a .tsd's document and the one
    // beside the envelope of an .m7m container.
    std::vector<MarcaTemporale> marche;

    bool operator==(const FirmeVerificate&) const = default;
};

// The check of each envelope passed through on the way to a document, at
// the time `ora` for the certificates' expiry. These functions may run on
// several threads at once.
FirmeVerificate firme_verificate(const BusteAttraversate& buste);
FirmeVerificate firme_verificate(const BusteAttraversate& buste, std::chrono::system_clock::time_point ora);

// The same for a whole signed file (DER, base64 or PEM, MIME container or
// time-stamped file). Empty when the document cannot be extracted.
FirmeVerificate verifica_firme(Span data);

// How many answers of each kind, countersignatures and time-stamps included.
struct ConteggioIntegrita {
    std::size_t integre = 0;
    std::size_t alterate = 0;
    std::size_t non_verificabili = 0;
};

void conta_integrita(const std::vector<InfoFirma>& firme, const std::vector<MarcaTemporale>& marche,
                     ConteggioIntegrita& conteggio);

}  // namespace zomirel
