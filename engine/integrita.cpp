#include "engine/integrita.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include <openssl/err.h>

#include "engine/algoritmi.h"
#include "engine/certificati.h"
#include "engine/cms.h"
#include "engine/marche.h"

namespace zomirel {

namespace {

using ber::contesto;
using ber::Elemento;
using ber::Lettore;
using certificati::Certificato;
using Ora = std::chrono::system_clock::time_point;

// RFC 5652 11.1, 11.2 and 11.4; RFC 3161 appendix A.
constexpr std::array<std::uint8_t, 9> OID_CONTENT_TYPE{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x03};
constexpr std::array<std::uint8_t, 9> OID_MESSAGE_DIGEST{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x04};
constexpr std::array<std::uint8_t, 9> OID_COUNTERSIGNATURE{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x06};
constexpr std::array<std::uint8_t, 11> OID_SIGNATURE_TIME_STAMP{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D,
                                                                0x01, 0x09, 0x10, 0x02, 0x0E};

const char* const IMPRONTA_DIVERSA = "l'impronta indicata nella firma non corrisponde al documento";
const char* const IMPRONTA_CONTROFIRMA_DIVERSA = "l'impronta indicata nella controfirma non corrisponde alla firma";
const char* const FIRMA_DIVERSA = "firma non corrispondente";
const char* const TIPO_DIVERSO = "tipo di contenuto diverso";
const char* const SENZA_CERTIFICATO = "certificato assente";
const char* const NON_SUPPORTATO = "algoritmo non supportato";
const char* const CERTIFICATO_DANNEGGIATO = "certificato danneggiato";
const char* const PARAMETRI_EREDITATI = "parametri DSA ereditati";
const char* const CHIAVE_RIFIUTATA = "chiave non utilizzabile";
const char* const FIRMA_ILLEGGIBILE = "firma illeggibile";
const char* const ATTRIBUTI_NON_VALIDI = "attributi firmati non validi";
const char* const NESSUN_FIRMATARIO = "nessun firmatario leggibile";
const char* const TROPPE_FIRME = "troppe firme";
const char* const MARCA_ILLEGGIBILE = "marca temporale illeggibile";
const char* const MARCATI_DIVERSI = "impronta dei dati marcati diversa";
const char* const ALTRO_CERTIFICATO =
    "attenzione: la busta contiene un altro certificato con lo stesso numero di serie";

Integrita integra() {
    return {StatoIntegrita::INTEGRA, {}};
}
Integrita alterata(const char* motivo) {
    return {StatoIntegrita::ALTERATA, motivo};
}
Integrita non_verificabile(const char* motivo) {
    return {StatoIntegrita::NON_VERIFICABILE, motivo};
}

// The signature checks a level may still make, within those left to the
// file (VERIFICHE_PER_LIVELLO, VERIFICHE_PER_FILE).
class Bilancio {
public:
    explicit Bilancio(std::size_t& del_file) : del_file_(del_file) {}

    bool prendi() {
        if (rimaste_ == 0 || del_file_ == 0) return false;
        --rimaste_;
        --del_file_;
        return true;
    }

private:
    std::size_t rimaste_ = VERIFICHE_PER_LIVELLO;
    std::size_t& del_file_;
};

// What the signatures over one content share: the certificates that may
// be theirs, the content with its type, and its digests computed so far,
// one per algorithm.
struct Firmati {
    const std::vector<Certificato>& certificati;
    Span contenuto;
    std::optional<Span> tipo_contenuto;  // absent for countersignatures, which have none
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> impronte{};

    const std::vector<std::uint8_t>& impronta(const EVP_MD* md) {
        const std::string nome = EVP_MD_get0_name(md);
        const auto trovata =
            std::find_if(impronte.begin(), impronte.end(), [&](const auto& i) { return i.first == nome; });
        if (trovata != impronte.end()) return trovata->second;
        impronte.emplace_back(nome, algoritmi::calcola(md, {contenuto}));
        return impronte.back().second;
    }
};

// What the check of a level needs besides its bytes.
struct Contesto {
    Bilancio& bilancio;
    Ora ora;
    int livello;
};

// RFC 5652 5.3: SignerInfo ::= SEQUENCE { version, sid, digestAlgorithm,
// signedAttrs [0] IMPLICIT OPTIONAL, signatureAlgorithm, signature,
// unsignedAttrs [1] IMPLICIT OPTIONAL }.
struct Firmatario {
    certificati::Identificativo id;
    Elemento algoritmo_impronta;        // digestAlgorithm's OID
    std::optional<Elemento> attributi;  // signedAttrs
    Elemento algoritmo_firma;           // signatureAlgorithm's OID
    Span parametri_firma;               // what follows that OID
    Bytes firma;
    std::optional<Elemento> non_firmati;  // unsignedAttrs
};

std::optional<Firmatario> leggi_firmatario(const Elemento& signer_info, const Bytes& origine) {
    if (signer_info.tag != ber::SEQUENCE) return std::nullopt;
    Lettore campi(signer_info.contenuto);
    Lettore impronta, algoritmo;
    Elemento versione, attributi, firma, non_firmati;
    Firmatario out;
    if (!campi.leggi(ber::INTEGER, versione) || !certificati::leggi_identificativo(campi, out.id) ||
        !campi.leggi(ber::SEQUENCE, impronta) || !impronta.leggi(ber::OID, out.algoritmo_impronta)) {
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
    if (campi.inizia_con(contesto(1, true)) && campi.leggi(contesto(1, true), non_firmati))
        out.non_firmati = non_firmati;
    return out;
}

// The content-type and message-digest attributes (RFC 5652 11.1, 11.2):
// each once with one value, and no content type on a countersignature
// (11.4). False when the attributes break these rules or cannot be read.
struct AttributiFirmati {
    std::optional<Span> tipo_contenuto;
    Span impronta;
};

bool leggi_attributi(const Elemento& attributi, bool controfirma, AttributiFirmati& out) {
    Lettore voci(attributi.contenuto);
    int tipi = 0, impronte = 0;
    while (!voci.vuoto()) {
        Lettore attributo, valori;
        Elemento tipo, valore;
        if (!voci.leggi(ber::SEQUENCE, attributo) || !attributo.leggi(ber::OID, tipo) ||
            !attributo.leggi(ber::SET, valori)) {
            return false;
        }
        if (cms::stesso_oid(tipo.contenuto, OID_CONTENT_TYPE)) {
            if (++tipi > 1 || !valori.leggi(ber::OID, valore) || !valori.vuoto()) return false;
            out.tipo_contenuto = valore.contenuto;
        } else if (cms::stesso_oid(tipo.contenuto, OID_MESSAGE_DIGEST)) {
            if (++impronte > 1 || !valori.leggi(ber::OCTET_STRING, valore) || !valori.vuoto()) return false;
            out.impronta = valore.contenuto;
        }
    }
    return impronte == 1 && tipi == (controfirma ? 0 : 1);
}

Integrita esito_della_firma(algoritmi::Verdetto verdetto) {
    switch (verdetto) {
        case algoritmi::Verdetto::CORRISPONDE: return integra();
        case algoritmi::Verdetto::CHIAVE_RIFIUTATA: return non_verificabile(CHIAVE_RIFIUTATA);
        case algoritmi::Verdetto::DIVERSA: break;
    }
    return alterata(FIRMA_DIVERSA);
}

// The signature over the content itself, whose digest the level computes
// once for all its signers; EdDSA reads the content for each.
Integrita firma_sul_contenuto(const Firmatario& f, Firmati& firmati, EVP_PKEY* chiave, const algoritmi::Firma& firma,
                              const EVP_MD* md) {
    const EVP_MD* della_firma = algoritmi::impronta_della_firma(firma, md);
    if (della_firma == nullptr)
        return esito_della_firma(algoritmi::verifica_eddsa(chiave, f.firma.vista, firmati.contenuto));
    const std::vector<std::uint8_t>& impronta = firmati.impronta(della_firma);
    if (impronta.empty()) return non_verificabile(NON_SUPPORTATO);
    return esito_della_firma(algoritmi::verifica_impronta(chiave, firma, md, f.firma.vista, impronta));
}

// RFC 5652 5.4: with signed attributes the signature covers their DER
// with the SET OF tag in place of [0] IMPLICIT. The header is written anew
// with a definite length, for writers that stream it with an indefinite one.
Integrita firma_sugli_attributi(const Firmatario& f, EVP_PKEY* chiave, const algoritmi::Firma& firma,
                                const EVP_MD* md) {
    const std::vector<std::uint8_t> dati = cms::codifica_tlv(0x31, f.attributi->contenuto);
    const EVP_MD* della_firma = algoritmi::impronta_della_firma(firma, md);
    if (della_firma == nullptr) return esito_della_firma(algoritmi::verifica_eddsa(chiave, f.firma.vista, dati));
    const std::vector<std::uint8_t> impronta = algoritmi::calcola(della_firma, {dati});
    if (impronta.empty()) return non_verificabile(NON_SUPPORTATO);
    return esito_della_firma(algoritmi::verifica_impronta(chiave, firma, md, f.firma.vista, impronta));
}

// RFC 5652 5.6 for one signer and one candidate certificate, in the order
// algorithms, certificate, key, signed attributes, content digest, signature.
Integrita controlla(const Firmatario& f, Firmati& firmati, const Certificato* certificato) {
    const algoritmi::Impronta md = algoritmi::impronta_di(f.algoritmo_impronta);
    const std::optional<algoritmi::Firma> firma = algoritmi::firma_di(f.algoritmo_firma, f.parametri_firma);
    if (md == nullptr || !firma) return non_verificabile(NON_SUPPORTATO);
    if (certificato == nullptr) return non_verificabile(SENZA_CERTIFICATO);
    const certificati::Chiave chiave = certificati::chiave_di(*certificato, firmati.certificati);
    if (chiave.stato == certificati::StatoChiave::PARAMETRI_EREDITATI) return non_verificabile(PARAMETRI_EREDITATI);
    if (chiave.stato == certificati::StatoChiave::DANNEGGIATA) return non_verificabile(CERTIFICATO_DANNEGGIATO);
    if (!algoritmi::chiave_adatta(chiave.chiave.get(), firma->famiglia)) return alterata(FIRMA_DIVERSA);
    if (!f.attributi) return firma_sul_contenuto(f, firmati, chiave.chiave.get(), *firma, md.get());
    AttributiFirmati attributi;
    if (!leggi_attributi(*f.attributi, !firmati.tipo_contenuto, attributi))
        return non_verificabile(ATTRIBUTI_NON_VALIDI);
    if (firmati.tipo_contenuto && !cms::stesso_oid(*attributi.tipo_contenuto, *firmati.tipo_contenuto)) {
        return alterata(TIPO_DIVERSO);
    }
    const std::vector<std::uint8_t>& impronta = firmati.impronta(md.get());
    if (impronta.empty()) return non_verificabile(NON_SUPPORTATO);
    if (!std::ranges::equal(impronta, attributi.impronta)) {
        return alterata(firmati.tipo_contenuto ? IMPRONTA_DIVERSA : IMPRONTA_CONTROFIRMA_DIVERSA);
    }
    return firma_sugli_attributi(f, chiave.chiave.get(), *firma, md.get());
}

InfoFirma verifica_firmatario(const Firmatario& f, Firmati& firmati, Contesto& c);

// A signer's record with its answer, named after `certificato`.
InfoFirma record(const Certificato* certificato, Integrita integrita, const Contesto& c) {
    InfoFirma out = certificato ? firmatario_da_certificato(certificato->intero, c.ora) : firmatario_sconosciuto();
    integrita.livello = c.livello;
    out.integrita = std::move(integrita);
    return out;
}

// The worst answer of a token's signers: altered before not checkable.
Integrita peggiore(const std::vector<InfoFirma>& firme) {
    for (StatoIntegrita stato : {StatoIntegrita::ALTERATA, StatoIntegrita::NON_VERIFICABILE}) {
        const auto trovata =
            std::find_if(firme.begin(), firme.end(), [&](const InfoFirma& f) { return f.integrita->stato == stato; });
        if (trovata != firme.end()) return *trovata->integrita;
    }
    return integra();
}

std::vector<InfoFirma> verifica_signed_data(const Bytes& busta, Span contenuto, Contesto& c);

// A time-stamp token against the data it stamps (RFC 3161 2.4.2): the
// messageImprint first, as a changed document shows there even when the
// authority's certificate is missing, then the token's own signers.
MarcaTemporale verifica_marca(const Bytes& dati, const std::vector<Span>& marcati, Contesto& c) {
    MarcaTemporale out{{}, "Sconosciuto", {StatoIntegrita::NON_VERIFICABILE, MARCA_ILLEGGIBILE, c.livello}};
    const std::optional<marche::Token> token = marche::leggi_token(dati);
    if (!token) return out;
    out.data = token->data;
    const algoritmi::Impronta md = algoritmi::impronta_di(token->algoritmo);
    if (!c.bilancio.prendi()) {
        out.integrita = non_verificabile(TROPPE_FIRME);
    } else if (md == nullptr) {
        out.integrita = non_verificabile(NON_SUPPORTATO);
    } else if (!std::ranges::equal(algoritmi::calcola(md.get(), marcati), token->impronta)) {
        out.integrita = alterata(MARCATI_DIVERSI);
    } else {
        const std::vector<InfoFirma> firme = verifica_signed_data(token->busta, token->tst_info.vista, c);
        out.ente = firme.front().nome;
        out.integrita = peggiore(firme);
    }
    out.integrita.livello = c.livello;
    return out;
}

// The countersignatures and signature time-stamps among the unsigned
// attributes, both over the signature's value (RFC 5652 11.4, RFC 3161
// appendix A). Each takes from the level's checks, which also bounds how
// deep countersignatures of countersignatures go.
void verifica_non_firmati(const Firmatario& f, const std::vector<Certificato>& certificati, Contesto& c,
                          InfoFirma& out) {
    if (!f.non_firmati) return;
    Firmati firma{certificati, f.firma.vista, std::nullopt};
    Lettore voci(f.non_firmati->contenuto);
    while (!voci.vuoto()) {
        Lettore attributo, valori;
        Elemento tipo, valore;
        if (!voci.leggi(ber::SEQUENCE, attributo) || !attributo.leggi(ber::OID, tipo) ||
            !attributo.leggi(ber::SET, valori)) {
            return;
        }
        const bool controfirma = cms::stesso_oid(tipo.contenuto, OID_COUNTERSIGNATURE);
        const bool marca = cms::stesso_oid(tipo.contenuto, OID_SIGNATURE_TIME_STAMP);
        while ((controfirma || marca) && !valori.vuoto() && valori.leggi_elemento(valore)) {
            if (marca) {
                out.marche.push_back(verifica_marca(f.firma.parte(valore.intero), {f.firma.vista}, c));
                continue;
            }
            const std::optional<Firmatario> contro = leggi_firmatario(valore, f.firma);
            out.controfirme.push_back(contro ? verifica_firmatario(*contro, firma, c)
                                             : record(nullptr, non_verificabile(FIRMA_ILLEGGIBILE), c));
        }
    }
}

// One signer: checked with the first certificate that its identifier
// names, or, when that one does not verify, with the next ones, since
// anyone may add certificates to an envelope; named after the one used.
InfoFirma verifica_firmatario(const Firmatario& f, Firmati& firmati, Contesto& c) {
    const std::vector<const Certificato*> candidati = certificati::corrispondenti(f.id, firmati.certificati);
    const Certificato* usato = candidati.empty() ? nullptr : candidati.front();
    Integrita esito = non_verificabile(TROPPE_FIRME);
    if (c.bilancio.prendi()) esito = controlla(f, firmati, usato);
    for (std::size_t i = 1; esito.stato == StatoIntegrita::ALTERATA && i < candidati.size() && c.bilancio.prendi();
         ++i) {
        Integrita altro = controlla(f, firmati, candidati[i]);
        if (altro.stato != StatoIntegrita::INTEGRA) continue;
        esito = std::move(altro);
        usato = candidati[i];
    }
    const Certificato* per_seriale = certificati::per_seriale(f.id, firmati.certificati);
    if (per_seriale != nullptr && per_seriale != usato) esito.avviso = ALTRO_CERTIFICATO;
    InfoFirma out = record(usato, std::move(esito), c);
    if (out.integrita->motivo != TROPPE_FIRME) verifica_non_firmati(f, firmati.certificati, c, out);
    return out;
}

// Every SignerInfo of the SignedData ContentInfo `busta` against
// `contenuto`; one "nessun firmatario leggibile" record when none can be read.
std::vector<InfoFirma> verifica_signed_data(const Bytes& busta, Span contenuto, Contesto& c) {
    std::vector<InfoFirma> out;
    cms::SignedData dati;
    if (cms::leggi_firmatari_di(busta.vista, dati)) {
        const std::vector<Certificato> certificati = certificati::leggi(dati.certificati);
        Firmati firmati{certificati, contenuto, dati.tipo_contenuto};
        Lettore signer_infos(*dati.signer_infos);
        Elemento signer_info;
        while (!signer_infos.vuoto() && signer_infos.leggi_elemento(signer_info)) {
            const std::optional<Firmatario> f = leggi_firmatario(signer_info, busta);
            out.push_back(f ? verifica_firmatario(*f, firmati, c)
                            : record(nullptr, non_verificabile(FIRMA_ILLEGGIBILE), c));
        }
    }
    if (out.empty()) out.push_back(record(nullptr, non_verificabile(NESSUN_FIRMATARIO), c));
    return out;
}

// The tokens of a TimeStampedData; one "marca temporale illeggibile"
// answer when it holds none.
void verifica_dati_marcati(const BustaAttraversata& tsd, Contesto& c, std::vector<MarcaTemporale>& out) {
    const std::vector<marche::Prova> prove = marche::prove_di(tsd.busta, tsd.contenuto);
    for (const marche::Prova& prova : prove) out.push_back(verifica_marca(prova.token, prova.marcati, c));
    if (prove.empty()) out.push_back(verifica_marca(Bytes{}, {}, c));
}

void verifica_buste(const BusteAttraversate& buste, Ora ora, FirmeVerificate& out) {
    int livello = 0;
    std::size_t rimaste = VERIFICHE_PER_FILE;
    Bilancio del_file(rimaste);  // the file's own time-stamps share one
    for (const BustaAttraversata& b : buste) {
        if (b.tipo == BustaAttraversata::Tipo::FIRMATA) {
            Bilancio bilancio(rimaste);
            Contesto c{bilancio, ora, ++livello};
            std::vector<InfoFirma> firme = verifica_signed_data(b.busta, b.contenuto.vista, c);
            std::move(firme.begin(), firme.end(), std::back_inserter(out.firme));
            continue;
        }
        Contesto c{del_file, ora, livello};
        if (b.tipo == BustaAttraversata::Tipo::DATI_MARCATI) {
            verifica_dati_marcati(b, c, out.marche);
        } else {
            out.marche.push_back(verifica_marca(b.busta, {b.contenuto.vista}, c));
        }
    }
}

void conta(const Integrita& integrita, ConteggioIntegrita& conteggio) {
    switch (integrita.stato) {
        case StatoIntegrita::INTEGRA: ++conteggio.integre; break;
        case StatoIntegrita::ALTERATA: ++conteggio.alterate; break;
        case StatoIntegrita::NON_VERIFICABILE: ++conteggio.non_verificabili; break;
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

FirmeVerificate firme_verificate(const BusteAttraversate& buste) {
    return firme_verificate(buste, std::chrono::system_clock::now());
}

FirmeVerificate firme_verificate(const BusteAttraversate& buste, Ora ora) {
    FirmeVerificate out;
    try {
        verifica_buste(buste, ora, out);
    } catch (...) {
        // Out of memory half-way: the signatures not reached get no answer.
    }
    // A refused signature or key may leave OpenSSL's reasons queued on this
    // thread; they are answered here and must not reach a later caller.
    ERR_clear_error();
    return out;
}

FirmeVerificate verifica_firme(Span data) {
    BusteAttraversate buste;
    if (!_estrai_contenuto(Bytes::di(data), 0, &buste).ok()) return {};
    return firme_verificate(buste);
}

void conta_integrita(const std::vector<InfoFirma>& firme, const std::vector<MarcaTemporale>& marche,
                     ConteggioIntegrita& conteggio) {
    for (const InfoFirma& firma : firme) {
        if (firma.integrita) conta(*firma.integrita, conteggio);
        conta_integrita(firma.controfirme, firma.marche, conteggio);
    }
    for (const MarcaTemporale& marca : marche) conta(marca.integrita, conteggio);
}

}  // namespace zomirel
