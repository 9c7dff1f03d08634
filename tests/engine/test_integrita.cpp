// Signature integrity: whether each signer of each envelope level still
// matches the bytes it signed, on envelopes made here and on the corpus,
// where OpenSSL's own verification is the reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/busta.h"
#include "engine/firme.h"
#include "engine/integrita.h"
#include "engine/utf8_percorsi.h"
#include "tests/support/cartella_temporanea.h"
#include "tests/support/file_prova.h"
#include "tests/support/der.h"
#include "tests/support/fixtures.h"
#include "tests/support/sistema_prova.h"

namespace zomirel {
namespace {

using namespace prova;
namespace sfs = std::filesystem;

// The whole answer becomes one line of text that the tables compare: the state, then ": reason"
// and " [notice]" only when those strings are not empty. An intact signature with nothing to
// report gives just "integra", and one with a notice gives "integra [attenzione: ...]".
std::string esito(const Integrita& i) {
    return std::string(nome_stato_integrita(i.stato)) + (i.motivo.empty() ? "" : ": " + i.motivo) +
           (i.avviso.empty() ? "" : " [" + i.avviso + "]");
}

// The separator depends on what `out` already holds, so the callers never track which entry is
// first. A file with no entries keeps an empty string, which is what the detached case expects.
void aggiungi(std::string& out, const std::string& voce) {
    out += (out.empty() ? "" : "; ") + voce;
}

// "livello stato[: motivo]" for a signer, then "controfirma …" and
// "marca …" for what hangs under it.
void descrivi(const InfoFirma& firma, std::string& out) {
    // The optional is tested before the lines below dereference it. A record that comes without an
    // answer shows up as text no table row expects, so the test fails with a readable message.
    if (!firma.integrita) return aggiungi(out, "record senza integrità");
    // The level is written for signers only. Countersignatures and time-stamps follow their signer
    // in the text, so their level is the one of the last number before them.
    aggiungi(out, std::to_string(firma.integrita->livello) + " " + esito(*firma.integrita));
    for (const InfoFirma& contro : firma.controfirme) {
        aggiungi(out, "controfirma di " + contro.nome + " " + esito(*contro.integrita));
    }
    for (const MarcaTemporale& marca : firma.marche) aggiungi(out, "marca " + esito(marca.integrita));
}

// Every answer of a file: its own time-stamps ("marca …"), then each
// signer with what hangs under it, joined by "; ".
std::string esiti(const Byte& file) {
    // The result is held in a local because both loops walk vectors inside it. The file's own
    // time-stamps are written before any signer, and the expected strings depend on that order, as
    // in "marca integra; 1 integra".
    const FirmeVerificate verificate = verifica_firme(Span(file));
    std::string out;
    for (const MarcaTemporale& marca : verificate.marche) aggiungi(out, "marca " + esito(marca.integrita));
    for (const InfoFirma& firma : verificate.firme) descrivi(firma, out);
    return out;
}

// The content that most envelopes here sign. altera_documento finds it again by searching for
// these same bytes, so it works only on envelopes that hold the text in one piece, not on content
// split into segments.
Byte documento() {
    return bytes("%PDF-1.7 contratto firmato");
}

// std::search gives the first occurrence and std::find_end the last. Callers choose by where the
// field sits in the envelope, since the same OID can occur in several places.
std::size_t posizione(const Byte& in, const Byte& cercato, bool ultima = false) {
    const auto trovato = ultima ? std::find_end(in.begin(), in.end(), cercato.begin(), cercato.end())
                                : std::search(in.begin(), in.end(), cercato.begin(), cercato.end());
    // Both searches return in.end() when nothing matches. Throwing here stops a test whose
    // envelope no longer has the expected layout, where going on would change an unrelated byte.
    if (trovato == in.end()) throw std::runtime_error("sequenza non trovata nella busta");
    return static_cast<std::size_t>(trovato - in.begin());
}

// One bit of one byte changed.
Byte altera(Byte busta, std::size_t dove) {
    // The envelope is taken by value, so the caller's copy stays intact and can serve other rows.
    // Flipping a bit keeps the size, so the DER lengths around it still hold; at() throws if the
    // offset is past the end.
    busta.at(dove) ^= 0x01;
    return busta;
}

Byte altera_documento(const Byte& busta) {
    // Offset 3 is the "F" of "%PDF", 0x46, which becomes "G", 0x47. Only content changes, so the
    // envelope still parses and the failure can come only from the digest or the signature.
    return altera(busta, posizione(busta, documento()) + 3);
}

// The last digit of the signingTime of the last signer in the bytes (the
// outer one of a nested envelope): still a valid time, no longer the signed one.
Byte altera_attributi(const Byte& busta) {
    // The search takes the last signingTime because the signer data of an outer envelope comes
    // after the content, and the content is where a nested envelope and its own signingTime sit.
    const Byte signing_time = oid("1.2.840.113549.1.9.5");
    // OID, SET header, UTCTime header, then "YYMMDDHHMMSSZ".
    return altera(busta, posizione(busta, signing_time, true) + signing_time.size() + 2 + 2 + 11);
}

// The EC point of the signer's certificate gets a format byte that does
// not exist, so its public key no longer decodes.
Byte danneggia_certificato(const Byte& busta) {
    // The pattern is a BIT STRING of 0x42 = 66 bytes: one byte for the unused bits, then a 65-byte
    // uncompressed P-256 point that starts with 0x04. Adding 3 lands on that format byte, so the
    // helper needs an envelope whose certificate has a P-256 key.
    const std::size_t punto = posizione(busta, {0x03, 0x42, 0x00, 0x04}) + 3;
    Byte out = busta;
    out[punto] = 0x05;
    return out;
}

// The SignerInfo's digestAlgorithm (the last SHA-256 OID) becomes an OID
// no library knows.
Byte impronta_sconosciuta(const Byte& busta) {
    const Byte sha256 = oid("2.16.840.1.101.3.4.2.1");
    Byte out = busta;
    // The last byte of the OID goes from 0x01 to 0x7F. Being below 0x80 it is still a complete
    // final arc, so the OID stays well formed and is merely unknown; a value with the high bit set
    // would break the encoding instead.
    out[posizione(busta, sha256, true) + sha256.size() - 1] = 0x7F;
    return out;
}

// MD5 becomes MD4 wherever it is named (their OIDs differ in the last
// byte): a digest OpenSSL knows by name but computes only with its legacy
// provider, which is not loaded.
Byte in_md4(const Byte& busta) {
    const Byte md5 = oid("1.2.840.113549.2.5");
    Byte out = busta;
    // Each search restarts one byte after the previous match, so the loop moves forward and ends
    // when no MD5 OID is left. Changing them all keeps the list of digests in the envelope and the
    // signer's own digest in agreement.
    for (auto i = std::search(out.begin(), out.end(), md5.begin(), md5.end()); i != out.end();
         i = std::search(i + 1, out.end(), md5.begin(), md5.end())) {
        i[static_cast<std::ptrdiff_t>(md5.size()) - 1] = 0x04;
    }
    return out;
}

// With the defaults, separate calls give certificates with the same name and serial but different
// keys. The swapped-certificate case relies on this, while the cases with two distinct signers
// pass their own name and serial.
Certificato di_tipo(TipoChiave tipo, std::string cn = "Mario Rossi", std::string seriale = "01") {
    OpzioniCertificato o;
    o.chiave = tipo;
    o.cn = std::move(cn);
    o.seriale_hex = std::move(seriale);
    return certificato(o);
}

// Only the signers are set here and every other option keeps its default, so a caller changes one
// flag on the result and the case differs from the plain signature in that point alone.
OpzioniFirma con_firmatari(std::vector<Certificato> firmatari) {
    OpzioniFirma o;
    o.firmatari = std::move(firmatari);
    return o;
}

// A single-part MIME message: the empty line after the headers marks where the base64 body starts,
// and the body is broken into lines of 76 characters ended by CRLF.
std::string mime_con(const Byte& busta) {
    return "MIME-Version: 1.0\r\nContent-Type: application/pkcs7-mime; name=atto.p7m\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" +
           base64_a_righe(busta, 76, "\r\n");
}

TEST(Integrita, OgniFirmatarioDiOgniLivello) {
    const Certificato mario = di_tipo(TipoChiave::EC);
    OpzioniFirma senza_attributi = con_firmatari({di_tipo(TipoChiave::RSA)});
    // Without signed attributes the signature covers the content directly. A changed document then
    // shows as a signature that does not match, where the same change under signed attributes
    // shows as a wrong message digest.
    senza_attributi.senza_attributi = true;
    OpzioniFirma pss = con_firmatari({di_tipo(TipoChiave::RSA)});
    pss.pss = true;
    OpzioniFirma md5 = con_firmatari({di_tipo(TipoChiave::RSA)});
    md5.impronta = EVP_md5();
    OpzioniFirma keyid;
    keyid.keyid = true;
    OpzioniFirma streaming;
    streaming.streaming = true;
    OpzioniFirma senza_certificati;
    senza_certificati.senza_certificati = true;
    // The envelope carries another certificate with the signer's issuer and serial.
    OpzioniFirma scambiato = con_firmatari({mario});
    scambiato.senza_certificati = true;
    // Looking up the signer by issuer and serial finds this certificate, but its key is not the
    // one that signed. The expected answer is therefore "alterata", not the "certificato assente"
    // of the envelope with no certificates.
    scambiato.certificati_extra = {di_tipo(TipoChiave::EC)};

    const Byte semplice = firma(documento());
    const Byte interna = firma(documento());
    // The rows run from intact envelopes, through altered ones, to those that cannot be checked.
    // In the nested rows level 1 is the outer envelope: signing an inner envelope that is already
    // altered gives "1 integra; 2 alterata", because the outer signer signed the altered bytes.
    const struct {
        const char* nome;
        Byte file;
        std::string atteso;
    } casi[] = {
        {"ECDSA intatta", semplice, "1 integra"},
        {"RSA PKCS #1 v1.5", firma(documento(), con_firmatari({di_tipo(TipoChiave::RSA)})), "1 integra"},
        {"RSA-PSS", firma(documento(), pss), "1 integra"},
        {"DSA", firma(documento(), con_firmatari({di_tipo(TipoChiave::DSA)})), "1 integra"},
        {"senza attributi firmati", firma(documento(), senza_attributi), "1 integra"},
        {"subjectKeyIdentifier", firma(documento(), keyid), "1 integra"},
        {"MD5", firma(documento(), md5), "1 integra"},
        {"BER con contenuto a segmenti", firma(documento(), streaming), "1 integra"},
        {"PEM", bytes(pem(semplice)), "1 integra"},
        {"due firmatari", firma(documento(), con_firmatari({mario, di_tipo(TipoChiave::RSA, "Anna Bianchi", "02")})),
         "1 integra; 1 integra"},
        {"contenitore MIME", bytes(mime_con(semplice)), "1 integra"},
        {"marca temporale senza token leggibile", time_stamped_data(semplice),
         "marca non verificabile: marca temporale illeggibile; 1 integra"},
        {"busta annidata", firma(interna), "1 integra; 2 integra"},

        {"un byte del documento", altera_documento(semplice),
         "1 alterata: l'impronta indicata nella firma non corrisponde al documento"},
        {"un byte del documento senza attributi", altera_documento(firma(documento(), senza_attributi)),
         "1 alterata: firma non corrispondente"},
        {"un byte degli attributi firmati", altera_attributi(semplice), "1 alterata: firma non corrispondente"},
        {"un byte degli attributi, RSA-PSS", altera_attributi(firma(documento(), pss)),
         "1 alterata: firma non corrispondente"},
        {"certificato scambiato", firma(documento(), scambiato), "1 alterata: firma non corrispondente"},
        {"annidata, documento interno alterato prima della firma esterna", firma(altera_documento(interna)),
         "1 integra; 2 alterata: l'impronta indicata nella firma non corrisponde al documento"},
        {"annidata, attributi esterni alterati", altera_attributi(firma(interna)),
         "1 alterata: firma non corrispondente; 2 integra"},

        {"senza certificati", firma(documento(), senza_certificati), "1 non verificabile: certificato assente"},
        {"chiave pubblica illeggibile", danneggia_certificato(semplice), "1 non verificabile: certificato danneggiato"},
        {"algoritmo d'impronta sconosciuto", impronta_sconosciuta(semplice),
         "1 non verificabile: algoritmo non supportato"},
        {"algoritmo d'impronta che OpenSSL non calcola", in_md4(firma(documento(), md5)),
         "1 non verificabile: algoritmo non supportato"},
        {"firma detached: nessun livello",
         firma(documento(),
               [] {
                   OpzioniFirma o;
                   // A detached signature leaves the document out of the envelope, so there is no
                   // content to check against. The expected result is the empty string, meaning no
                   // records at all, rather than an answer that says the check failed.
                   o.detached = true;
                   return o;
               }()),
         ""},
    };
    for (const auto& c : casi) {
        // The trace adds the row's name to a failure message, since all rows share the same
        // assertion line. EXPECT_EQ lets the remaining rows run after one fails.
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(esiti(c.file), c.atteso);
    }
}

// --- hand-made envelopes --------------------------------------------------------

Byte sha256_di(const Byte& dati) {
    // EVP_MAX_MD_SIZE is enough for any digest OpenSSL computes. EVP_Digest writes the real length
    // into `n`, 32 for SHA-256, and only that many bytes are returned.
    unsigned char impronta[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(dati.data(), dati.size(), impronta, &n, EVP_sha256(), nullptr);
    return Byte(impronta, impronta + n);
}

// An empty attribute list is a valid choice: the Ed448 case passes one to get a signature made
// directly over the content. Options not set here, such as the digest and the OIDs, are changed by
// the caller on the returned value.
OpzioniFirmatario firmatario_di(const Certificato& c, std::vector<Byte> attributi) {
    OpzioniFirmatario o{c};
    o.attributi = std::move(attributi);
    return o;
}

// A SignerInfo over the content with the usual content-type and
// message-digest attributes.
Byte signer_info_del_documento(const Certificato& c, const Byte& contenuto = documento()) {
    // The same content goes in twice, once to be hashed into the message-digest attribute and once
    // to signer_info. If the two differed, the envelope would be wrong from the start and no
    // longer a valid base for the altered cases.
    return signer_info(firmatario_di(c, {attributo_tipo(), attributo_impronta(contenuto)}), contenuto);
}

// The issuer of the test CA's certificates written with PrintableString,
// other letter case and doubled spaces, where the certificates use UTF8String.
Byte emittente_stampabile() {
    // Each RDN is a SET with one type and value pair, and 0x13 is the PrintableString tag. The
    // name equals the certificates' issuer only if the comparison ignores the string type, the
    // letter case and repeated spaces; a comparison of raw bytes would find no certificate.
    const auto rdn = [](const char* tipo, const char* valore) {
        return set({seq({oid(tipo), tlv(0x13, bytes(valore))})});
    };
    return seq({rdn("2.5.4.3", "zomirel  CA DI prova"), rdn("2.5.4.10", "ZoMirel Prove"), rdn("2.5.4.6", "IT")});
}

// The last bit of the bytes changed: in a SignerInfo or a token, the
// end of the signature value.
Byte ultimo_bit(Byte dati) {
    // Only the content of the last element changes, so all DER lengths stay right. An ECDSA
    // signature still decodes as two integers after this, which gives "firma non corrispondente"
    // rather than a parsing error.
    dati.back() ^= 0x01;
    return dati;
}

// One bit changed at the first place where `cercato` occurs, at `scarto` into it.
Byte altera_a(const Byte& busta, const Byte& cercato, std::size_t scarto) {
    return altera(busta, posizione(busta, cercato) + scarto);
}

// A certificate with a key OpenSSL refuses: a 16384-bit modulus with a
// 16383-bit exponent. Only its structure matters: nothing checks its own signature.
Byte certificato_chiave_enorme(const Byte& seriale) {
    // The modulus is 2048 bytes of 0xC3, whose top bit is set, so it has 16384 bits. The extra
    // leading 0x00 keeps the INTEGER positive. The exponent starts with 0x7B, whose top bit is
    // clear, so it has 16383 bits and needs no such byte.
    Byte modulo(2049, 0xC3), esponente(2048, 0x5B);
    modulo[0] = 0x00;
    esponente[0] = 0x7B;
    esponente.back() |= 0x01;
    const Byte rsa = seq({oid("1.2.840.113549.1.1.1"), tlv(0x05, {})});
    // The first byte of a BIT STRING counts its unused bits, here none. The SEQUENCE of modulus
    // and exponent has to follow it for the key to decode, so that the refusal comes later, when
    // the key is used.
    Byte chiave{0x00};
    const Byte numeri = seq({intero_grezzo(modulo), intero_grezzo(esponente)});
    chiave.insert(chiave.end(), numeri.begin(), numeri.end());
    const Byte nome = seq({set({seq({oid("2.5.4.3"), tlv(0x0C, bytes("Chiave Enorme"))})})});
    const Byte validita = seq({tlv(0x17, bytes("200101000000Z")), tlv(0x17, bytes("301231235959Z"))});
    // The fields follow the order X.509 prescribes: version, serial, signature algorithm, issuer,
    // validity, subject, public key. The same name serves as issuer and subject.
    const Byte tbs = seq({esplicito(0, intero(2)), intero_grezzo(seriale), seq({oid("1.2.840.113549.1.1.11")}), nome,
                          validita, nome, seq({rsa, tlv(0x03, chiave)})});
    return seq({tbs, seq({oid("1.2.840.113549.1.1.11")}), tlv(0x03, {0x00, 0x00})});
}

Byte busta_chiave_enorme() {
    const Byte certificato = certificato_chiave_enorme({0x42});
    // The issuer name and the serial 0x42 in the SignerInfo must equal those of the certificate.
    // With any difference the answer would be a missing certificate and the key would never be
    // tried.
    const Byte nome = seq({set({seq({oid("2.5.4.3"), tlv(0x0C, bytes("Chiave Enorme"))})})});
    // The signature value is 2048 bytes long, the same length as the modulus, and starts with
    // 0x11, so as a number it is smaller than the modulus. Its form therefore gives no reason to
    // reject it before the key itself is refused.
    const Byte firmatario = seq({intero(1), seq({nome, intero(0x42)}), seq({oid("2.16.840.1.101.3.4.2.1")}),
                                 seq({oid("1.2.840.113549.1.1.1"), tlv(0x05, {})}), ottetti(Byte(2048, 0x11))});
    return signed_data(ottetti(documento()), certificato, firmatario);
}

// `n` signers of `contenuto` with one certificate.
Byte busta_con_firmatari(std::size_t n, const Byte& contenuto = documento()) {
    const Certificato mario = di_tipo(TipoChiave::EC);
    std::vector<Byte> firmatari;
    // Each signer is signed separately but names the same certificate, so one certificate is
    // enough for all `n`. `contenuto` may itself be an envelope, which is how the case with too
    // many signatures in the file builds its three levels.
    for (std::size_t i = 0; i < n; ++i) firmatari.push_back(signer_info_del_documento(mario, contenuto));
    return busta_a_mano(contenuto, {mario}, firmatari);
}

// Uses the same "; " separator as aggiungi, so the repeated text matches what esiti writes for
// that many equal signers. Zero repetitions give an empty string.
std::string ripeti(const std::string& voce, std::size_t volte) {
    std::string out;
    for (std::size_t i = 0; i < volte; ++i) out += (out.empty() ? "" : "; ") + voce;
    return out;
}

// A multipart message with the envelope in the first part and the time-stamp token in the second.
// Each boundary has to start a line, so this counts on base64_a_righe ending its text with the
// given line break.
std::string m7m_con(const Byte& busta, const Byte& marca) {
    return "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"confine\"\r\n\r\n"
           "--confine\r\nContent-Type: application/pkcs7-mime\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           base64_a_righe(busta, 76, "\r\n") +
           "--confine\r\nContent-Type: application/timestamp\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           base64_a_righe(marca, 76, "\r\n") + "--confine--\r\n";
}

TEST(Integrita, CasiDellaSecondaVerifica) {
    const Certificato mario = di_tipo(TipoChiave::EC, "Mario Rossi", "05");
    // The intact base of many rows below. They change one byte of it, so each answer can be traced
    // to that byte.
    const Byte intatta = busta_a_mano(documento(), {mario}, {signer_info_del_documento(mario)});
    const Byte documento_alterato = altera_documento(intatta);

    OpzioniFirmatario stampabile = firmatario_di(mario, {attributo_tipo(), attributo_impronta(documento())});
    // Only the SignerInfo gets this spelling of the issuer. The certificate in the envelope keeps
    // its own, so the signer is found only if the two names are compared by meaning.
    stampabile.emittente = emittente_stampabile();
    // The attribute's digest, the digest used to sign and the two OIDs must all say SHA3-256.
    // Changing only some of them would make an envelope that contradicts itself and no longer
    // tests an intact signature.
    OpzioniFirmatario sha3 = firmatario_di(mario, {attributo_tipo(), attributo_impronta(documento(), EVP_sha3_256())});
    sha3.impronta = EVP_sha3_256();
    sha3.oid_impronta = "2.16.840.1.101.3.4.2.8";
    sha3.oid_firma = "2.16.840.1.101.3.4.3.10";
    const Certificato ed25519 = di_tipo(TipoChiave::ED25519, "Eva Edwards", "0D");
    OpzioniFirmatario edwards =
        firmatario_di(ed25519, {attributo_tipo(), attributo_impronta(documento(), EVP_sha512())});
    // Ed25519 hashes its input internally, so this digest, SHA-512, serves only the message-digest
    // attribute. It has to agree with the EVP_sha512() used to fill that attribute.
    edwards.oid_impronta = "2.16.840.1.101.3.4.2.3";
    edwards.oid_firma = "1.3.101.112";
    const Certificato ed448 = di_tipo(TipoChiave::ED448, "Eva Edwards", "0E");
    // With no signed attributes there is no message digest to compare, and Ed448 signs the content
    // itself. The answer rests on the signature alone.
    OpzioniFirmatario edwards448 = firmatario_di(ed448, {});
    edwards448.oid_impronta = "2.16.840.1.101.3.4.2.12";
    edwards448.oid_firma = "1.3.101.113";

    OpzioniCertificato o_ca_dsa;
    o_ca_dsa.chiave = TipoChiave::DSA;
    o_ca_dsa.cn = "ZoMirel CA DSA";
    o_ca_dsa.seriale_hex = "D5";
    const Certificato ca_dsa = certificato(o_ca_dsa);
    // Starting from the CA's options keeps the DSA key type; name, serial and issuer are then
    // replaced.
    OpzioniCertificato o_diane = o_ca_dsa;
    o_diane.cn = "Diane DSS";
    o_diane.seriale_hex = "D2";
    o_diane.emittente = ca_dsa;
    // The certificate leaves out the DSA domain parameters, so its key is incomplete unless they
    // are taken from the issuer's certificate. The two rows that use it differ only in whether
    // ca_dsa is in the envelope: with it the signature is intact, without it the signature cannot
    // be checked.
    o_diane.senza_parametri_dsa = true;
    const Certificato diane = certificato(o_diane);
    OpzioniFirmatario dsa_ereditato = firmatario_di(diane, {attributo_tipo(), attributo_impronta(documento())});
    dsa_ereditato.oid_firma = "2.16.840.1.101.3.4.3.2";

    // The signature is really made over the attributes given, so it is valid as such. What the
    // rows test is the set of attributes: a missing content-type, a repeated message-digest, or a
    // message-digest with two values.
    const auto con_attributi = [&](std::vector<Byte> attributi) {
        return busta_a_mano(documento(), {mario},
                            {signer_info(firmatario_di(mario, std::move(attributi)), documento())});
    };
    const Byte impronta = attributo_impronta(documento());
    // The eContentType id-data (the first one in the envelope) becomes id-digestedData.
    const Byte id_data = oid("1.2.840.113549.1.7.1");
    Byte ridenominata = intatta;
    // The signed content-type attribute still says id-data, because only the first occurrence is
    // changed. Document and signature both still match, so the answer comes from comparing the two
    // types.
    ridenominata[posizione(intatta, id_data) + id_data.size() - 1] = 0x05;
    // The certificates field [0] (the last [0] with a long length) becomes
    // [5], and the document changes too.
    Byte senza_certificati = documento_alterato;
    // The bytes A0 82 are the tag [0] followed by a length written in two bytes. The signed
    // attributes also use the tag [0], but they are short and have no 0x82, so the last match is
    // the certificates field. The changed document must not turn the answer into "alterata", since
    // no signer can be read.
    senza_certificati[posizione(senza_certificati, {0xA0, 0x82}, true)] = 0xA5;
    Byte signer_infos_sequenza = intatta;
    // The envelope has one certificate and no revocation lists, so the byte right after the
    // certificate is the tag of signerInfos. It goes from SET, 0x31, to SEQUENCE, 0x30, with its
    // length and content unchanged.
    signer_infos_sequenza[posizione(intatta, der(mario)) + der(mario).size()] = 0x30;

    const Byte tsd = time_stamped_data_marcato(intatta, {marca_temporale({intatta})});
    // The changed byte lies inside both the data covered by the time-stamp and the document
    // covered by the signature. One change therefore gives two altered answers, one for the
    // time-stamp and one for the signer.
    const Byte tsd_alterato = altera(tsd, posizione(tsd, documento()) + 3);

    // The last two rows use up the limits. In one the outer level has VERIFICHE_PER_LIVELLO
    // signers and the second the rest of VERIFICHE_PER_FILE, so the two signers of the third level
    // are left unchecked. That row needs the rest to be no larger than the limit per level, or the
    // second level would reach that limit first. The other row puts two signers too many on a
    // single level.
    const struct {
        const char* nome;
        Byte file;
        std::string atteso;
    } casi[] = {
        {"emittente in PrintableString, certificato in UTF8String",
         busta_a_mano(documento(), {mario}, {signer_info(stampabile, documento())}), "1 integra"},
        {"eContentType diverso dall'attributo", ridenominata, "1 alterata: tipo di contenuto diverso"},
        {"senza attributo content-type", con_attributi({impronta}), "1 non verificabile: attributi firmati non validi"},
        {"due attributi message-digest", con_attributi({attributo_tipo(), impronta, attributo_impronta(documento())}),
         "1 non verificabile: attributi firmati non validi"},
        {"message-digest con due valori",
         con_attributi({attributo_tipo(), attributo("1.2.840.113549.1.9.4", {ottetti(sha256_di(documento())),
                                                                             ottetti(sha256_di(documento()))})}),
         "1 non verificabile: attributi firmati non validi"},
        {"solo l'attributo message-digest cambiato", altera_a(intatta, sha256_di(documento()), 4),
         "1 alterata: l'impronta indicata nella firma non corrisponde al documento"},
        {"ECDSA con SHA3-256", busta_a_mano(documento(), {mario}, {signer_info(sha3, documento())}), "1 integra"},
        {"Ed25519", busta_a_mano(documento(), {ed25519}, {signer_info(edwards, documento())}), "1 integra"},
        {"Ed448 senza attributi", busta_a_mano(documento(), {ed448}, {signer_info(edwards448, documento())}),
         "1 integra"},
        {"Ed25519, documento alterato",
         altera_documento(busta_a_mano(documento(), {ed25519}, {signer_info(edwards, documento())})),
         "1 alterata: l'impronta indicata nella firma non corrisponde al documento"},
        {"DSA con i parametri del certificato dell'emittente",
         busta_a_mano(documento(), {diane, ca_dsa}, {signer_info(dsa_ereditato, documento())}), "1 integra"},
        {"DSA con parametri ereditati da un emittente assente",
         busta_a_mano(documento(), {diane}, {signer_info(dsa_ereditato, documento())}),
         "1 non verificabile: parametri DSA ereditati"},
        {"chiave che OpenSSL rifiuta", busta_chiave_enorme(), "1 non verificabile: chiave non utilizzabile"},
        {"certificates [5] e documento alterato", senza_certificati, "1 non verificabile: nessun firmatario leggibile"},
        {"signerInfos vuoto", busta_a_mano(documento(), {mario}, {}),
         "1 non verificabile: nessun firmatario leggibile"},
        {"signerInfos come SEQUENCE", signer_infos_sequenza, "1 non verificabile: nessun firmatario leggibile"},
        {"marca temporale intatta", tsd, "marca integra; 1 integra"},
        {"documento non firmato marcato, alterato",
         altera_documento(time_stamped_data_marcato(documento(), {marca_temporale({documento()})})),
         "marca alterata: impronta dei dati marcati diversa"},
        {"documento marcato alterato", tsd_alterato,
         "marca alterata: impronta dei dati marcati diversa; 1 alterata: l'impronta indicata nella firma non "
         "corrisponde al documento"},
        {"controfirma e marca della firma", firma_controfirmata(documento(), false, false),
         "1 integra; controfirma di Anna Bianchi integra; marca integra"},
        {"controfirma su un'altra firma", firma_controfirmata(documento(), true, false),
         "1 integra; controfirma di Anna Bianchi alterata: l'impronta indicata nella controfirma non corrisponde "
         "alla firma; marca integra"},
        {"marca della firma su un'altra firma", firma_controfirmata(documento(), false, true),
         "1 integra; controfirma di Anna Bianchi integra; marca alterata: impronta dei dati marcati diversa"},
        {"m7m con la marca della busta", bytes(m7m_con(intatta, marca_temporale({intatta}))),
         "marca integra; 1 integra"},
        {"m7m con una marca di altri dati", bytes(m7m_con(intatta, marca_temporale({documento()}))),
         "marca alterata: impronta dei dati marcati diversa; 1 integra"},
        {"m7m con la firma della marca alterata", bytes(m7m_con(intatta, ultimo_bit(marca_temporale({intatta})))),
         "marca alterata: firma non corrispondente; 1 integra"},
        {"troppe firme nel file",
         busta_con_firmatari(VERIFICHE_PER_LIVELLO,
                             busta_con_firmatari(VERIFICHE_PER_FILE - VERIFICHE_PER_LIVELLO, busta_con_firmatari(2))),
         ripeti("1 integra", VERIFICHE_PER_LIVELLO) + "; " +
             ripeti("2 integra", VERIFICHE_PER_FILE - VERIFICHE_PER_LIVELLO) + "; " +
             ripeti("3 non verificabile: troppe firme", 2)},
        {"troppe firme", busta_con_firmatari(VERIFICHE_PER_LIVELLO + 2),
         ripeti("1 integra", VERIFICHE_PER_LIVELLO) + "; " + ripeti("1 non verificabile: troppe firme", 2)},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(esiti(c.file), c.atteso);
    }
}

// The name and expiry are those of the certificate the check used, for an
// added certificate with the signer's serial, two signers whose
// certificates share a serial, and a signer found by its key identifier.
TEST(Integrita, NomeDelCertificatoUsato) {
    const Certificato mario = di_tipo(TipoChiave::EC, "Mario Rossi", "05");
    OpzioniCertificato impostore;
    impostore.cn = "Mallory Impostore";
    impostore.seriale_hex = "05";
    // An expiry different from the 31/12/2030 expected for Mario. A record that mixed one
    // certificate's name with the other's date would be noticed.
    impostore.scadenza = "20991231235959Z";
    // A different issuer with the same serial: issuer and serial together still tell the two
    // certificates apart, while the serial alone does not.
    impostore.emittente = di_tipo(TipoChiave::EC, "Altra CA", "AA");
    const Certificato mallory = certificato(impostore);
    const Byte aggiunto = busta_a_mano(documento(), {mario, mallory}, {signer_info_del_documento(mario)});
    // This is the premise of the test: read without verification, the same envelope yields the
    // other certificate's name. Without it, the checks below could pass even if verification never
    // corrected the name.
    ASSERT_EQ(estrai_info_firma(Span(aggiunto))[0].nome, "Mallory Impostore");
    const std::vector<InfoFirma> firme = verifica_firme(Span(aggiunto)).firme;
    ASSERT_EQ(firme.size(), 1u);
    EXPECT_EQ(firme[0].nome, "Mario Rossi");
    EXPECT_EQ(firme[0].scade, "31/12/2030");
    EXPECT_EQ(esiti(aggiunto),
              "1 integra [attenzione: la busta contiene un altro certificato con lo stesso numero di serie]");

    const Certificato anna = certificato(impostore);  // Mallory's issuer, Mario's serial
    // The second signature is spoiled on purpose. The record must still carry the name of the
    // certificate it was checked against, so a failed check does not fall back to another name.
    const Byte due = busta_a_mano(documento(), {mario, anna},
                                  {signer_info_del_documento(mario), ultimo_bit(signer_info_del_documento(anna))});
    const std::vector<InfoFirma> coppia = verifica_firme(Span(due)).firme;
    ASSERT_EQ(coppia.size(), 2u);
    EXPECT_EQ(coppia[0].nome, "Mario Rossi");
    EXPECT_EQ(coppia[1].nome, "Mallory Impostore");
    // The notice about the shared serial goes with the intact signature only. The altered one
    // gives its reason and no notice, although its certificate shares the serial too.
    EXPECT_EQ(esiti(due),
              "1 integra [attenzione: la busta contiene un altro certificato con lo stesso numero di serie]; "
              "1 alterata: firma non corrispondente");

    OpzioniFirma keyid;
    // The SignerInfo now holds a key identifier and no issuer or serial, so the name can come only
    // from a certificate found through that identifier.
    keyid.keyid = true;
    const std::vector<InfoFirma> per_chiave = verifica_firme(Span(firma(documento(), keyid))).firme;
    ASSERT_EQ(per_chiave.size(), 1u);
    EXPECT_EQ(per_chiave[0].nome, "Mario Rossi");
    EXPECT_EQ(per_chiave[0].valida, true);
}

// The records of the first level are those of estrai_info_firma, with the
// answer added; inner levels follow with their own signers.
TEST(Integrita, RecordDeiFirmatariPerLivello) {
    OpzioniFirma interna = con_firmatari({di_tipo(TipoChiave::EC, "Anna Bianchi", "0B")});
    // Anna signs the document and Mario signs the resulting envelope. Mario is therefore at level
    // 1 and comes first in the records, with Anna at level 2 after him.
    const Byte busta =
        firma(firma(documento(), interna), con_firmatari({di_tipo(TipoChiave::EC, "Mario Rossi", "0A")}));
    std::vector<InfoFirma> attesi = estrai_info_firma(Span(busta));
    // The plain reading stops at the outer envelope, so it gives one record. Anna's has to be
    // written by hand below, and the assertion also protects the access to attesi[0].
    ASSERT_EQ(attesi.size(), 1u);
    attesi[0].integrita = Integrita{StatoIntegrita::INTEGRA, "", 1};
    InfoFirma anna{"Anna Bianchi", true, "31/12/2030", Integrita{StatoIntegrita::INTEGRA, "", 2}};
    attesi.push_back(anna);
    EXPECT_EQ(verifica_firme(Span(busta)).firme, attesi);
}

// --- corpus ----------------------------------------------------------------------

struct Esito_openssl {
    // True only when the program exits with 0. The error text is kept as well, because the exit
    // code does not tell a refused signature from one that could not be checked.
    bool verificata = false;
    std::string messaggio;
};

// `openssl cms -verify -noverify` on one envelope: the signatures and the
// content digests, no certificate chain.
Esito_openssl verifica_openssl(const CartellaTemporanea& t, Span busta) {
    // The file names are fixed, so each call overwrites the files of the one before. Calls that
    // share a folder must not run at the same time.
    const sfs::path ingresso = t / "busta.der", contenuto = t / "contenuto", errori = t / "errori.txt";
    scrivi(ingresso, Byte(busta.begin(), busta.end()));
    const int codice = esegui_programma({"openssl", "cms", "-verify", "-noverify", "-binary", "-inform", "DER", "-in",
                                         testo_percorso(ingresso), "-out", testo_percorso(contenuto)},
                                        t / "uscita.txt", errori);
    // A negative code means the program did not start. It is kept apart from a failed
    // verification, since a system without openssl would otherwise seem to reject every envelope.
    if (codice < 0) throw std::runtime_error("openssl non avviato");
    return {codice == 0, prova::leggi(errori)};
}

// Each envelope level of each corpus file: OpenSSL verifies it exactly when
// every signer of the level is intact, and where it fails, the reason it
// gives is the kind of answer some signer of the level gets.
TEST(IntegritaCorpus, OgniLivelloConcordaConOpenssl) {
    const char* cartella = std::getenv("ZOMIREL_CORPUS");
    // The corpus is found through an environment variable, and the test is skipped, not failed,
    // when the variable is unset or the folder has no expected.json. The null check comes first
    // because a path cannot be built from a null pointer.
    if (cartella == nullptr || !sfs::exists(sfs::path(cartella) / "expected.json")) {
        GTEST_SKIP() << "ZOMIREL_CORPUS non indicato";
    }
    if (!SHELL_POSIX) {
        GTEST_SKIP() << "openssl non è tra i programmi che questo sistema avvia";
    }
    const sfs::path radice = cartella;
    std::ifstream in(radice / "expected.json");
    const nlohmann::json attesi = nlohmann::json::parse(in);
    CartellaTemporanea t;
    std::size_t livelli = 0;
    for (const auto& atteso : attesi) {
        const std::string nome = atteso["path"];
        const std::vector<std::uint8_t> dati = prova::leggi_byte(radice / nome);
        BusteAttraversate buste;
        // The extraction also fills `buste` with the envelopes it goes through. Files it cannot
        // extract are left out of the comparison.
        if (!_estrai_contenuto(Bytes::di(dati), 0, &buste).ok()) continue;
        for (std::size_t i = 0; i < buste.size(); ++i) {
            if (buste[i].tipo != BustaAttraversata::Tipo::FIRMATA) continue;
            SCOPED_TRACE(nome + ", busta " + std::to_string(i + 1));
            std::vector<Integrita> esiti;
            // The list passed holds this one envelope, so its signers are judged apart from the
            // other levels, just as openssl sees only these bytes.
            for (const InfoFirma& firma : firme_verificate({buste[i]}).firme) esiti.push_back(*firma.integrita);
            const bool tutte_integre =
                !esiti.empty() && std::all_of(esiti.begin(), esiti.end(),
                                              [](const Integrita& e) { return e.stato == StatoIntegrita::INTEGRA; });
            const Esito_openssl openssl = verifica_openssl(t, buste[i].busta.vista);
            std::string descritti;
            for (const Integrita& e : esiti) {
                descritti += std::string(nome_stato_integrita(e.stato)) + " " + e.motivo + "; ";
            }
            EXPECT_EQ(tutte_integre, openssl.verificata) << descritti << "\nopenssl: " << openssl.messaggio;
            if (openssl.verificata) continue;
            // A signature OpenSSL could not check, for want of its certificate
            // or of a key it can decode, is not checkable here either; one it
            // checked and refused is altered.
            const bool indecidibile = openssl.messaggio.find("signer certificate not found") != std::string::npos ||
                                      openssl.messaggio.find("decode error") != std::string::npos ||
                                      openssl.messaggio.find("unsupported") != std::string::npos;
            const StatoIntegrita attesa = indecidibile ? StatoIntegrita::NON_VERIFICABILE : StatoIntegrita::ALTERATA;
            // One signer with the expected state is enough, because openssl gives a single outcome
            // for the whole envelope. With one intact signer and one altered, openssl fails and
            // the altered one satisfies the check.
            EXPECT_TRUE(std::any_of(esiti.begin(), esiti.end(), [&](const Integrita& e) { return e.stato == attesa; }))
                << descritti << "\nopenssl: " << openssl.messaggio;
            ++livelli;
        }
    }
    EXPECT_GT(livelli, 0u);
}

// The time-stamps and countersignatures of the corpus files are all
// intact: .tsd and .m7m tokens, signature time-stamps, countersignatures
// (OpenSSL verifies those files' signers, and each time-stamp names the
// same data its authority was given).
TEST(IntegritaCorpus, MarcheEControfirmeIntegre) {
    // The same skip rule as the comparison with openssl, but without the check on the system,
    // because this test starts no external program.
    const char* cartella = std::getenv("ZOMIREL_CORPUS");
    if (cartella == nullptr || !sfs::exists(sfs::path(cartella) / "expected.json")) {
        GTEST_SKIP() << "ZOMIREL_CORPUS non indicato";
    }
    const sfs::path radice = cartella;
    std::ifstream in(radice / "expected.json");
    std::size_t marche = 0, controfirme = 0;
    // The parsed JSON is a temporary, and the range-for keeps it alive until the loop ends because
    // it is the range expression itself. Calling a member on it here and looping over a returned
    // reference would not give that guarantee in every language standard.
    for (const auto& atteso : nlohmann::json::parse(in)) {
        const std::string nome = atteso["path"];
        SCOPED_TRACE(nome);
        const std::vector<std::uint8_t> dati = prova::leggi_byte(radice / nome);
        const FirmeVerificate verificate = verifica_firme(Span(dati));
        for (const MarcaTemporale& m : verificate.marche) {
            EXPECT_EQ(m.integrita.stato, StatoIntegrita::INTEGRA) << m.integrita.motivo;
            // An intact time-stamp must also give its date, so a token that verifies but whose
            // time could not be read fails here.
            EXPECT_FALSE(m.data.empty());
            ++marche;
        }
        for (const InfoFirma& f : verificate.firme) {
            for (const MarcaTemporale& m : f.marche) {
                EXPECT_EQ(m.integrita.stato, StatoIntegrita::INTEGRA) << m.integrita.motivo;
                // Time-stamps on a signature and those on the whole file add to the same counter,
                // so the minimum below applies to their sum.
                ++marche;
            }
            for (const InfoFirma& c : f.controfirme) {
                EXPECT_EQ(c.integrita->stato, StatoIntegrita::INTEGRA) << c.nome << ": " << c.integrita->motivo;
                ++controfirme;
            }
        }
    }
    // The loops above check nothing when no time-stamp or countersignature is found, so these
    // minimums keep the test from passing on empty results. They are tied to the corpus: removing
    // files from it may require lowering them.
    EXPECT_GE(marche, 8u);
    EXPECT_GE(controfirme, 2u);
}

}  // namespace
}  // namespace zomirel
