/*
 * Turns the certificate set of a signed envelope into views, picks the certificates that a signer
 * identifier names, and decodes their public keys with OpenSSL. Reading the set and the identifier
 * comes first; matching then returns pointers into the set, and a matched certificate goes back in
 * together with the set to get its key. The views need the envelope's bytes to stay alive, and the
 * pointers need the set's vector unchanged. Decoded issuer names are remembered inside the
 * certificates, decoded keys in a list per thread.
 */
#include "engine/certificati.h"

#include <algorithm>
#include <array>

#include <openssl/err.h>

#include "engine/cms.h"

namespace zomirel::certificati {

namespace {

using ber::contesto;
using ber::Elemento;
using ber::Lettore;

// 2.5.29.14 (RFC 5280 4.2.1.2).
constexpr std::array<std::uint8_t, 3> OID_SUBJECT_KEY_ID{0x55, 0x1D, 0x0E};
// id-dsa, 1.2.840.10040.4.1 (RFC 3279 2.3.2).
constexpr std::array<std::uint8_t, 7> OID_DSA{0x2A, 0x86, 0x48, 0xCE, 0x38, 0x04, 0x01};

// The keyIdentifier of a subjectKeyIdentifier extension, if `estensioni`
// (the contents of extensions [3] EXPLICIT) hold one.
std::optional<Span> identificatore_chiave(const Elemento& estensioni) {
    Lettore esterno(estensioni.contenuto);
    Lettore voci;
    if (!esterno.leggi(ber::SEQUENCE, voci)) return std::nullopt;
    // Each extension is an OID, an optional critical flag and an OCTET STRING. The first match
    // wins, and a malformed entry met before it ends the search without an identifier.
    while (!voci.vuoto()) {
        Lettore voce;
        Elemento tipo, critica, valore, identificatore;
        if (!voci.leggi(ber::SEQUENCE, voce) || !voce.leggi(ber::OID, tipo)) return std::nullopt;
        if (voce.inizia_con(ber::BOOLEAN) && !voce.leggi(ber::BOOLEAN, critica)) return std::nullopt;
        if (!voce.leggi(ber::OCTET_STRING, valore)) return std::nullopt;
        if (!cms::stesso_oid(tipo.contenuto, OID_SUBJECT_KEY_ID)) continue;
        // The extension's value is itself DER, so the key identifier sits in a second OCTET STRING
        // inside the first.
        Lettore dentro(valore.contenuto);
        if (!dentro.leggi(ber::OCTET_STRING, identificatore)) return std::nullopt;
        return identificatore.contenuto;
    }
    return std::nullopt;
}

// TBSCertificate ::= SEQUENCE { version [0] OPTIONAL, serialNumber,
// signature, issuer, validity, subject, subjectPublicKeyInfo,
// issuerUniqueID [1] OPTIONAL, subjectUniqueID [2] OPTIONAL, extensions [3] OPTIONAL }.
std::optional<Certificato> leggi_certificato(const Elemento& voce) {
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
    // Positional initialisation: the order must follow the fields of Certificato. The serial is
    // stored in canonical form, as in Identificativo, so that plain vector equality compares the
    // two.
    Certificato out{voce.intero,   emittente.intero, soggetto.intero, ber::intero_canonico(seriale.contenuto),
                    chiave.intero, std::nullopt};
    // The optional tail is read tolerantly: an unreadable element ends the loop but keeps the
    // certificate, at worst without a key identifier. The unique IDs [1] and [2] are stepped over.
    while (!tbs.vuoto() && tbs.leggi_elemento(e)) {
        if (e.tag == contesto(3, true)) out.identificatore = identificatore_chiave(e);
    }
    return out;
}

struct LiberaNome {
    void operator()(X509_NAME* n) const { X509_NAME_free(n); }
};

std::shared_ptr<X509_NAME> decodifica_nome(Span nome) {
    // d2i_X509_NAME advances the pointer it is given, hence the local copy. A failed decode gives
    // null and leaves entries in OpenSSL's error queue, which is emptied so that a later call does
    // not report them.
    const unsigned char* p = nome.data();
    std::shared_ptr<X509_NAME> out(d2i_X509_NAME(nullptr, &p, static_cast<long>(nome.size())), LiberaNome{});
    ERR_clear_error();
    return out;
}

// The issuer of a signer identifier against a certificate's, decoding
// each side at most once.
bool stesso_emittente(Span emittente, std::shared_ptr<X509_NAME>& decodificato, const Certificato& c) {
    // Identical bytes settle most of the work without OpenSSL. Otherwise the signer's decoded name
    // is kept in the caller's variable and the certificate's in its mutable field, which is
    // written without a lock even through a const reference, so one set must not be compared from
    // two threads at once.
    if (std::ranges::equal(emittente, c.emittente)) return true;
    if (!decodificato) decodificato = decodifica_nome(emittente);
    if (!c.emittente_decodificato) c.emittente_decodificato = decodifica_nome(c.emittente);
    return decodificato && c.emittente_decodificato &&
           X509_NAME_cmp(decodificato.get(), c.emittente_decodificato.get()) == 0;
}

// SubjectPublicKeyInfo ::= SEQUENCE { algorithm SEQUENCE { OID, parameters
// OPTIONAL }, subjectPublicKey BIT STRING }: the parts a DSA key needs.
struct PartiChiave {
    Elemento oid;
    Span parametri;  // empty when absent
    Elemento chiave;
};

bool leggi_parti(Span spki, PartiChiave& out) {
    Lettore lettore(spki);
    Lettore campi, algoritmo;
    if (!lettore.leggi(ber::SEQUENCE, campi) || !campi.leggi(ber::SEQUENCE, algoritmo) ||
        !algoritmo.leggi(ber::OID, out.oid) || !campi.leggi(ber::BIT_STRING, out.chiave)) {
        return false;
    }
    // What remains after the OID is the parameters element with its header, ready to be copied
    // behind another OID by chiave_di.
    out.parametri = algoritmo.dati();
    return true;
}

// The public key of a SubjectPublicKeyInfo, null when OpenSSL cannot
// decode it. The same signers come back file after file, and decoding a key
// through OpenSSL's decoders costs more than verifying with it, so each
// thread keeps the last keys it decoded, the latest first.
std::shared_ptr<EVP_PKEY> decodifica_chiave(Span spki) {
    constexpr std::size_t RICORDATE = 16;
    struct Ricordata {
        std::vector<std::uint8_t> spki;
        std::shared_ptr<EVP_PKEY> chiave;
    };
    // One list per thread needs no lock. It is kept in order of use, so the entry at the back is
    // the one unused for longest.
    thread_local std::vector<Ricordata> ricordate;
    const auto trovata = std::find_if(ricordate.begin(), ricordate.end(),
                                      [&](const Ricordata& r) { return std::ranges::equal(r.spki, spki); });
    if (trovata != ricordate.end()) {
        // Brings the hit to the front and shifts those before it by one: a hit on c in a, b, c, d
        // gives c, a, b, d. Afterwards `trovata` refers to another entry, so the result is taken
        // from front().
        std::rotate(ricordate.begin(), trovata, trovata + 1);
        return ricordate.front().chiave;
    }
    const unsigned char* p = spki.data();
    std::shared_ptr<EVP_PKEY> chiave(d2i_PUBKEY(nullptr, &p, static_cast<long>(spki.size())), EVP_PKEY_free);
    ERR_clear_error();
    // Failures are not remembered, so a damaged key is decoded again each time and takes no place
    // in the list.
    if (!chiave) return chiave;
    if (ricordate.size() == RICORDATE) ricordate.pop_back();
    // The bytes are copied because `spki` may view a temporary, as it does for the key rebuilt in
    // chiave_di. An evicted key lives on while a caller still shares it.
    ricordate.insert(ricordate.begin(), {std::vector<std::uint8_t>(spki.begin(), spki.end()), chiave});
    return chiave;
}

// The domain parameters of the DSA key of the certificate whose subject is
// `emittente`, when the set holds one that has them.
std::optional<Span> parametri_dell_emittente(Span emittente, const std::vector<Certificato>& insieme) {
    for (const Certificato& c : insieme) {
        PartiChiave parti;
        // Looks one level up only: a matching issuer whose own parameters are absent is passed
        // over, not followed to its issuer. That also passes over a self-issued certificate asking
        // for itself.
        if (!stesso_nome(c.soggetto, emittente) || !leggi_parti(c.chiave_pubblica, parti) ||
            !cms::stesso_oid(parti.oid.contenuto, OID_DSA) || parti.parametri.empty()) {
            continue;
        }
        return parti.parametri;
    }
    return std::nullopt;
}

}  // namespace

std::vector<Certificato> leggi(const std::optional<Span>& certificati) {
    std::vector<Certificato> out;
    if (!certificati) return out;
    Lettore voci(*certificati);
    Elemento voce;
    // An element that cannot be read ends the list, since the start of the next one is unknown; a
    // readable element that is no usable certificate is merely skipped.
    while (!voci.vuoto() && voci.leggi_elemento(voce)) {
        if (voce.tag != ber::SEQUENCE) continue;
        if (std::optional<Certificato> c = leggi_certificato(voce)) out.push_back(std::move(*c));
    }
    return out;
}

bool leggi_identificativo(Lettore& campi, Identificativo& out) {
    // On success exactly one form is filled in, given a fresh `out`: the key identifier, or issuer
    // and serial together. The matching functions choose by whether `identificatore` is set.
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
    out.emittente = emittente.intero;
    out.seriale = ber::intero_canonico(seriale.contenuto);
    return true;
}

std::vector<const Certificato*> corrispondenti(const Identificativo& id, const std::vector<Certificato>& insieme) {
    std::vector<const Certificato*> out;
    std::shared_ptr<X509_NAME> emittente;
    for (const Certificato& c : insieme) {
        // Without a key identifier the issuer is dereferenced unchecked, so `id` must come from a
        // successful leggi_identificativo. The serial is compared first, which limits name
        // decoding to certificates that share it.
        const bool trovato = id.identificatore
                                 ? c.identificatore && std::ranges::equal(*c.identificatore, *id.identificatore)
                                 : c.seriale == id.seriale && stesso_emittente(*id.emittente, emittente, c);
        if (trovato) out.push_back(&c);
    }
    return out;
}

const Certificato* per_seriale(const Identificativo& id, const std::vector<Certificato>& insieme) {
    if (id.identificatore) return nullptr;
    const auto trovato =
        std::find_if(insieme.rbegin(), insieme.rend(), [&](const Certificato& c) { return c.seriale == id.seriale; });
    return trovato == insieme.rend() ? nullptr : &*trovato;
}

bool stesso_nome(Span a, Span b) {
    if (std::ranges::equal(a, b)) return true;
    const std::shared_ptr<X509_NAME> primo = decodifica_nome(a), secondo = decodifica_nome(b);
    return primo && secondo && X509_NAME_cmp(primo.get(), secondo.get()) == 0;
}

Chiave chiave_di(const Certificato& certificato, const std::vector<Certificato>& insieme) {
    PartiChiave parti;
    if (leggi_parti(certificato.chiave_pubblica, parti) && cms::stesso_oid(parti.oid.contenuto, OID_DSA) &&
        parti.parametri.empty()) {
        const std::optional<Span> parametri = parametri_dell_emittente(certificato.emittente, insieme);
        if (!parametri) return {StatoChiave::PARAMETRI_EREDITATI, nullptr};
        // Rebuilds the SubjectPublicKeyInfo with the issuer's parameters: OID and parameters are
        // wrapped in one SEQUENCE (0x30), the original BIT STRING is appended, and the whole is
        // wrapped again. OpenSSL then decodes it like a key that carried its parameters from the
        // start.
        std::vector<std::uint8_t> algoritmo(parti.oid.intero.begin(), parti.oid.intero.end());
        algoritmo.insert(algoritmo.end(), parametri->begin(), parametri->end());
        std::vector<std::uint8_t> campi = cms::codifica_tlv(0x30, algoritmo);
        campi.insert(campi.end(), parti.chiave.intero.begin(), parti.chiave.intero.end());
        std::shared_ptr<EVP_PKEY> chiave = decodifica_chiave(cms::codifica_tlv(0x30, campi));
        return {chiave ? StatoChiave::LETTA : StatoChiave::DANNEGGIATA, chiave};
    }
    std::shared_ptr<EVP_PKEY> chiave = decodifica_chiave(certificato.chiave_pubblica);
    return {chiave ? StatoChiave::LETTA : StatoChiave::DANNEGGIATA, chiave};
}

}  // namespace zomirel::certificati
