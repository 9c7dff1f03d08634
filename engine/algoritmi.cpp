/*
 * Turns the OIDs of a signed message into OpenSSL digests and key families, then checks one
 * signature with them. firma_di classifies the signature and impronta_della_firma picks the digest
 * it is made over. calcola can produce that digest for verifica_impronta, while verifica_eddsa
 * takes the signed bytes directly. Both checks end in verdetto, which reads the outcome partly
 * from OpenSSL's per-thread error queue, the one state these functions share.
 */
#include "engine/algoritmi.h"

#include <array>

#include <openssl/dsaerr.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/rsa.h>

#include "engine/cms.h"

namespace zomirel::algoritmi {

namespace {

using ber::contesto;
using ber::Elemento;
using ber::Lettore;

// 1.2.840.113549.1.1.8 (RFC 4055 2.2).
constexpr std::array<std::uint8_t, 9> OID_MGF1{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x08};

// Deleter for unique_ptr, like the two context ones below: the object is freed on every return
// path, early ones included.
struct LiberaOggetto {
    void operator()(ASN1_OBJECT* o) const { ASN1_OBJECT_free(o); }
};
struct LiberaContesto {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Decodes the whole element, tag and length included, because d2i_ASN1_OBJECT expects the header.
// An OID that does not decode and one OpenSSL has no number for both give NID_undef.
int nid_di(const Elemento& oid) {
    const unsigned char* p = oid.intero.data();
    const std::unique_ptr<ASN1_OBJECT, LiberaOggetto> oggetto(d2i_ASN1_OBJECT(nullptr, &p,
                                                                              static_cast<long>(oid.intero.size())));
    return oggetto ? OBJ_obj2nid(oggetto.get()) : NID_undef;
}

// The key algorithm of a signature OID. OpenSSL 3.0 does not pair the
// SHA-3 variants of ECDSA and DSA with their keys, so they are named here.
int nid_chiave(int nid) {
    switch (nid) {
        case NID_ecdsa_with_SHA3_224:
        case NID_ecdsa_with_SHA3_256:
        case NID_ecdsa_with_SHA3_384:
        case NID_ecdsa_with_SHA3_512: return NID_X9_62_id_ecPublicKey;
        case NID_dsa_with_SHA3_224:
        case NID_dsa_with_SHA3_256:
        case NID_dsa_with_SHA3_384:
        case NID_dsa_with_SHA3_512: return NID_dsa;
        default: break;
    }
    // ecdsa-with-SHA256 yields the EC key NID here. An OID with no pairing, such as plain
    // rsaEncryption, is returned as it came, so firma_di can switch on either form.
    int chiave = NID_undef;
    return OBJ_find_sigid_algs(nid, nullptr, &chiave) == 1 ? chiave : nid;
}

// A HashAlgorithm, AlgorithmIdentifier SEQUENCE { OID, parameters }.
bool leggi_algoritmo_impronta(Lettore& campi, Impronta& out) {
    Lettore algoritmo;
    Elemento oid;
    if (!campi.leggi(ber::SEQUENCE, algoritmo) || !algoritmo.leggi(ber::OID, oid)) return false;
    // What follows the OID in the SEQUENCE is not read, so NULL and absent parameters are treated
    // alike. A digest that cannot be fetched fails here.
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
    // The top bit is the sign in an INTEGER, so negatives are refused. Three bytes cap the value
    // at 0x7FFFFF, which keeps the shifts below and the later cast to int in range.
    if (cifre.empty() || cifre.size() > 3 || (cifre[0] & 0x80) != 0) return false;
    // Cleared first because the caller's default (20 for the salt) is still in it and would be
    // shifted into the result. Bytes 01 00 then give 1, then 1 << 8 | 0 = 256.
    out = 0;
    for (std::uint8_t c : cifre) out = out << 8 | c;
    return true;
}

// MaskGenAlgorithm: mgf1 with its HashAlgorithm as parameters.
bool leggi_maschera_pss(Lettore& campi, Impronta& out) {
    Lettore esplicito, algoritmo;
    Elemento oid;
    // OID_MGF1 holds content bytes only, so it is compared with contenuto, not intero. The digest
    // is then read from the same SEQUENCE, right after the OID.
    return campi.leggi(contesto(1, true), esplicito) && esplicito.leggi(ber::SEQUENCE, algoritmo) &&
           algoritmo.leggi(ber::OID, oid) && cms::stesso_oid(oid.contenuto, OID_MGF1) &&
           leggi_algoritmo_impronta(algoritmo, out);
}

// RFC 4055 3.1: RSASSA-PSS-params ::= SEQUENCE { hashAlgorithm [0] DEFAULT
// sha1, maskGenAlgorithm [1] DEFAULT mgf1SHA1, saltLength [2] DEFAULT 20,
// trailerField [3] DEFAULT 1 }, each field EXPLICIT.
bool leggi_parametri_pss(Span parametri, Firma& out) {
    Lettore lettore(parametri);
    Lettore campi;
    if (!lettore.leggi(ber::SEQUENCE, campi)) return false;
    // Fields are tried once each, in tag order. One that is repeated, out of order or unknown
    // stays unread and fails the vuoto() test at the end. An empty SEQUENCE is valid and takes all
    // four defaults.
    if (campi.inizia_con(contesto(0, true)) && !leggi_impronta_pss(campi, out.impronta_pss)) return false;
    if (campi.inizia_con(contesto(1, true)) && !leggi_maschera_pss(campi, out.maschera_pss)) return false;
    if (campi.inizia_con(contesto(2, true)) && !leggi_numero_pss(campi, 2, out.sale_pss)) return false;
    long coda = 1;
    if (campi.inizia_con(contesto(3, true)) && !leggi_numero_pss(campi, 3, coda)) return false;
    // Null means the field was absent: a digest that was named but not available has already
    // returned false, so it is never replaced by SHA-1.
    if (!out.impronta_pss) out.impronta_pss.reset(EVP_MD_fetch(nullptr, "SHA1", nullptr));
    if (!out.maschera_pss) out.maschera_pss.reset(EVP_MD_fetch(nullptr, "SHA1", nullptr));
    return coda == 1 && campi.vuoto() && out.impronta_pss && out.maschera_pss;
}

// Reasons with which OpenSSL refuses a key before computing anything.
bool chiave_rifiutata(unsigned long errore) {
    // Reason codes are numbered separately in each library, so a reason means something only once
    // the library is known.
    const int libreria = ERR_GET_LIB(errore);
    const int motivo = ERR_GET_REASON(errore);
    if (libreria == ERR_LIB_RSA) return motivo == RSA_R_MODULUS_TOO_LARGE || motivo == RSA_R_BAD_E_VALUE;
    if (libreria == ERR_LIB_DSA) {
        return motivo == DSA_R_MODULUS_TOO_LARGE || motivo == DSA_R_BAD_Q_VALUE || motivo == DSA_R_MISSING_PARAMETERS ||
               motivo == DSA_R_INVALID_PARAMETERS;
    }
    return false;
}

// Empties the error queue; true when one of its errors refused the key.
bool svuota_errori() {
    // The loop does not stop at the first match: the queue must be drained, or a leftover error
    // would be counted against the next key checked.
    bool rifiutata = false;
    while (const unsigned long errore = ERR_get_error()) rifiutata = rifiutata || chiave_rifiutata(errore);
    return rifiutata;
}

struct LiberaContestoChiave {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

bool prepara(EVP_PKEY_CTX* contesto, const Firma& firma, const EVP_MD* md) {
    // The order matters: the context accepts these settings only after verify_init, and the MGF1
    // digest and salt length only once PSS padding is set. Plain RSA keeps OpenSSL's default PKCS
    // #1 v1.5 padding.
    if (EVP_PKEY_verify_init(contesto) != 1 || EVP_PKEY_CTX_set_signature_md(contesto, md) != 1) return false;
    return firma.famiglia != Famiglia::PSS ||
           (EVP_PKEY_CTX_set_rsa_padding(contesto, RSA_PKCS1_PSS_PADDING) == 1 &&
            EVP_PKEY_CTX_set_rsa_mgf1_md(contesto, firma.maschera_pss.get()) == 1 &&
            EVP_PKEY_CTX_set_rsa_pss_saltlen(contesto, static_cast<int>(firma.sale_pss)) == 1);
}

Verdetto verdetto(bool corrisponde) {
    // The caller's check has already run as the argument, so its errors are in the queue by now.
    // It is drained on success too. Any other failure, a setup step included, comes out as
    // DIVERSA.
    const bool rifiutata = svuota_errori();
    if (corrisponde) return Verdetto::CORRISPONDE;
    return rifiutata ? Verdetto::CHIAVE_RIFIUTATA : Verdetto::DIVERSA;
}

}  // namespace

Impronta impronta_di(const Elemento& oid) {
    const int nid = nid_di(oid);
    // This lookup only supplies a name; the fetch below obtains the provider's implementation,
    // with a reference that Impronta releases. ecdsa-with-SHA256 is no digest itself, so its
    // paired digest, SHA-256, is looked up instead. A failed fetch is an ordinary outcome, hence
    // the queue is cleared.
    const EVP_MD* md = EVP_get_digestbynid(nid);
    int nid_impronta = NID_undef;
    if (md == nullptr && OBJ_find_sigid_algs(nid, &nid_impronta, nullptr) == 1) md = EVP_get_digestbynid(nid_impronta);
    Impronta out(md ? EVP_MD_fetch(nullptr, EVP_MD_get0_name(md), nullptr) : nullptr);
    ERR_clear_error();
    return out;
}

// `md` must not be null: its flags are read before anything is checked. An empty `parti` gives the
// digest of no bytes.
std::vector<std::uint8_t> calcola(const EVP_MD* md, const std::vector<Span>& parti) {
    const std::unique_ptr<EVP_MD_CTX, LiberaContesto> contesto(EVP_MD_CTX_new());
    // OpenSSL 3.0 gives SHAKE128 and SHAKE256 half the lengths CMS uses.
    const bool xof = (EVP_MD_get_flags(md) & EVP_MD_FLAG_XOF) != 0;
    // A reported size of 16 becomes 32 bytes for SHAKE128, and 32 becomes 64 for SHAKE256. Other
    // digests get the largest buffer and are cut to the written length below, 32 for SHA-256.
    std::vector<std::uint8_t> out(xof ? 2 * static_cast<std::size_t>(EVP_MD_get_size(md)) : EVP_MAX_MD_SIZE);
    unsigned int lunghezza = 0;
    bool calcolata = contesto && EVP_DigestInit_ex(contesto.get(), md, nullptr) == 1;
    for (const Span parte : parti) {
        calcolata = calcolata && EVP_DigestUpdate(contesto.get(), parte.data(), parte.size()) == 1;
    }
    // The XOF call takes the wanted length as input, while the ordinary one reports what it wrote
    // in `lunghezza`.
    calcolata = calcolata && (xof ? EVP_DigestFinalXOF(contesto.get(), out.data(), out.size()) == 1
                                  : EVP_DigestFinal_ex(contesto.get(), out.data(), &lunghezza) == 1);
    ERR_clear_error();
    if (!calcolata) return {};
    if (!xof) out.resize(lunghezza);
    return out;
}

std::optional<Firma> firma_di(const Elemento& oid, Span parametri) {
    const int nid = nid_di(oid);
    Firma out;
    // PSS comes first because the switch below has no case for it, and it alone uses `parametri`.
    if (nid == NID_rsassaPss) {
        out.famiglia = Famiglia::PSS;
        if (!leggi_parametri_pss(parametri, out)) return std::nullopt;
        return out;
    }
    // Only the key family is kept: ecdsa-with-SHA256 and ecdsa-with-SHA512 give the same Firma,
    // and the digest is the `md` passed at verification.
    switch (nid_chiave(nid)) {
        case NID_rsaEncryption: out.famiglia = Famiglia::RSA; break;
        case NID_X9_62_id_ecPublicKey: out.famiglia = Famiglia::EC; break;
        case NID_dsa: out.famiglia = Famiglia::DSA; break;
        case NID_ED25519: out.famiglia = Famiglia::ED25519; break;
        case NID_ED448: out.famiglia = Famiglia::ED448; break;
        default: return std::nullopt;
    }
    return out;
}

bool chiave_adatta(const EVP_PKEY* chiave, Famiglia famiglia) {
    switch (famiglia) {
        case Famiglia::RSA: return EVP_PKEY_is_a(chiave, "RSA");
        // An ordinary RSA key may make PSS signatures, but an RSA-PSS key is restricted to them,
        // so the RSA case does not accept it.
        case Famiglia::PSS: return EVP_PKEY_is_a(chiave, "RSA") || EVP_PKEY_is_a(chiave, "RSA-PSS");
        case Famiglia::EC: return EVP_PKEY_is_a(chiave, "EC");
        case Famiglia::DSA: return EVP_PKEY_is_a(chiave, "DSA");
        case Famiglia::ED25519: return EVP_PKEY_is_a(chiave, "ED25519");
        case Famiglia::ED448: return EVP_PKEY_is_a(chiave, "ED448");
    }
    return false;
}

// The pointer is borrowed from `firma` or from the caller; it must not be freed or outlive its
// owner.
const EVP_MD* impronta_della_firma(const Firma& firma, const EVP_MD* md) {
    switch (firma.famiglia) {
        case Famiglia::ED25519:
        case Famiglia::ED448: return nullptr;
        case Famiglia::PSS: return firma.impronta_pss.get();
        default: return md;
    }
}

Verdetto verifica_impronta(EVP_PKEY* chiave, const Firma& firma, const EVP_MD* md, Span valore, Span impronta) {
    const std::unique_ptr<EVP_PKEY_CTX, LiberaContestoChiave> contesto(EVP_PKEY_CTX_new(chiave, nullptr));
    // `impronta` must have been computed with this same digest. EVP_PKEY_verify can also return
    // negative values, so only 1 counts as a match.
    return verdetto(contesto && prepara(contesto.get(), firma, impronta_della_firma(firma, md)) &&
                    EVP_PKEY_verify(contesto.get(), valore.data(), valore.size(), impronta.data(), impronta.size()) ==
                        1);
}

Verdetto verifica_eddsa(EVP_PKEY* chiave, Span valore, Span firmati) {
    const std::unique_ptr<EVP_MD_CTX, LiberaContesto> contesto(EVP_MD_CTX_new());
    // EdDSA takes no digest, hence the null type, and OpenSSL verifies it in one call without
    // updates, so `firmati` must hold all the signed bytes contiguously.
    return verdetto(contesto && EVP_DigestVerifyInit(contesto.get(), nullptr, nullptr, nullptr, chiave) == 1 &&
                    EVP_DigestVerify(contesto.get(), valore.data(), valore.size(), firmati.data(), firmati.size()) ==
                        1);
}

}  // namespace zomirel::algoritmi
