#pragma once
// The digest and signature algorithms that a SignerInfo names, and the
// check of one signature with OpenSSL's EVP interface.
#include <memory>
#include <optional>
#include <vector>

#include <openssl/evp.h>

#include "engine/ber.h"

namespace zomirel::algoritmi {

struct LiberaImpronta {
    void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};
using Impronta = std::unique_ptr<EVP_MD, LiberaImpronta>;

// A digest by its OID, fetched from the providers: one that OpenSSL knows
// by name but does not compute (MD4 without the legacy provider) is null.
// A signature OID (sha256WithRSAEncryption) in its place names the digest
// it carries, as some writers put it there.
Impronta impronta_di(const ber::Elemento& oid);

// The digest of the concatenation of `parti`; for SHAKE128 and SHAKE256 the
// output lengths that CMS gives them (RFC 8702 3.1: 256 and 512 bits).
// Empty on failure.
std::vector<std::uint8_t> calcola(const EVP_MD* md, const std::vector<Span>& parti);

enum class Famiglia { RSA, PSS, EC, DSA, ED25519, ED448 };

// How the signature is made: the key family and, for RSASSA-PSS, the
// parameters of RFC 4055 3.1.
struct Firma {
    Famiglia famiglia = Famiglia::RSA;
    Impronta impronta_pss;  // hashAlgorithm of RSASSA-PSS
    Impronta maschera_pss;  // MGF1's digest
    long sale_pss = 20;
};

// The signatureAlgorithm, by itself (rsaEncryption, id-Ed25519) or with a
// digest (ecdsa-with-SHA256, id-ecdsa-with-sha3-256), with `parametri` the
// bytes after its OID; absent when it is none of these.
std::optional<Firma> firma_di(const ber::Elemento& oid, Span parametri);

// True when the key is of the kind the signature algorithm needs.
bool chiave_adatta(const EVP_PKEY* chiave, Famiglia famiglia);

enum class Verdetto { CORRISPONDE, DIVERSA, CHIAVE_RIFIUTATA };

// The digest that the signature itself is made over: RSASSA-PSS's own
// hashAlgorithm, or `md`, the SignerInfo's digestAlgorithm; null for
// EdDSA, which signs the bytes themselves (RFC 8419 3).
const EVP_MD* impronta_della_firma(const Firma& firma, const EVP_MD* md);

// The signature `valore` over `impronta`, the digest of the signed bytes
// by impronta_della_firma, or, for EdDSA, over the signed bytes
// themselves. A key that OpenSSL refuses to use (a modulus or an exponent
// beyond its limits) gives CHIAVE_RIFIUTATA rather than DIVERSA. Leaves
// OpenSSL's error queue empty.
Verdetto verifica_impronta(EVP_PKEY* chiave, const Firma& firma, const EVP_MD* md, Span valore, Span impronta);
Verdetto verifica_eddsa(EVP_PKEY* chiave, Span valore, Span firmati);

}  // namespace zomirel::algoritmi
