// Signer details: names, expiry and verdict of the signers of an envelope.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "engine/firme.h"
#include "tests/support/der.h"
#include "tests/support/fixtures.h"
#include "tests/support/sistema_prova.h"

namespace zomirel {
namespace {

using namespace prova;
using namespace std::chrono;
using namespace std::chrono_literals;

// A fixed "now", 1 March 2026 at 09:00 UTC, so that the verdicts do not change with the day the
// tests run.
const system_clock::time_point ADESSO = sys_days{2026y / 3 / 1} + 9h;

// One line per record, "nome | verdict | scade", so failures read plainly.
std::string descrivi(const std::vector<InfoFirma>& firmatari) {
    // No records give an empty string, which is how the tests below state that an envelope has no
    // signers.
    std::string out;
    for (const InfoFirma& f : firmatari) {
        // The verdict has three states: no value when the expiry is unknown, true while the
        // certificate is valid, false once it has expired.
        const char* verdetto = !f.valida ? "-" : *f.valida ? "valida" : "scaduta";
        out += (out.empty() ? "" : "\n") + f.nome + " | " + verdetto + " | " + f.scade;
    }
    return out;
}

std::string firmatari_di(const Byte& busta, system_clock::time_point ora = ADESSO) {
    return descrivi(estrai_info_firma(Span(busta), ora));
}

// OpenSSL sorts the SignerInfos it writes: where the order is not the
// point, compare the records sorted.
std::string firmatari_in_ordine(const Byte& busta) {
    std::vector<InfoFirma> firmatari = estrai_info_firma(Span(busta), ADESSO);
    std::sort(firmatari.begin(), firmatari.end(), [](const auto& a, const auto& b) { return a.nome < b.nome; });
    return descrivi(firmatari);
}

// The default expiry is the last second of 2030, so a test that does not care about dates gets
// "valida | 31/12/2030" at ADESSO. The serial matters more: it is what ties a signer to its
// certificate.
Certificato con(std::string cn, std::string seriale_hex, std::string scadenza = "20301231235959Z") {
    OpzioniCertificato o;
    o.cn = std::move(cn);
    o.seriale_hex = std::move(seriale_hex);
    o.scadenza = std::move(scadenza);
    return certificato(o);
}

Byte documento() {
    return bytes("%PDF-1.7 contratto");
}

TEST(Firme, BustaFirmataDaUnoInOgniCodifica) {
    // The lambda is called on the spot, so the envelope can be const although its options are
    // filled in step by step.
    const Byte der_busta = firma(documento(), [] {
        OpzioniFirma o;
        o.firmatari = {con("Mario Rossi", "1A2B", "20301231235959Z")};
        return o;
    }());
    OpzioniFirma in_streaming;
    in_streaming.firmatari = {con("Mario Rossi", "1A2B", "20301231235959Z")};
    in_streaming.streaming = true;
    // One signer, with the same details, in five wrappings: DER, BER with indefinite lengths,
    // base64 on one line or folded with CRLF, and PEM. Each must give the same record.
    const struct {
        const char* nome;
        Byte busta;
    } casi[] = {
        {"DER", der_busta},
        {"BER in streaming", firma(documento(), in_streaming)},
        {"base64 su una riga", bytes(base64_a_righe(der_busta, 0, ""))},
        {"base64 a 64 colonne CRLF", bytes(base64_a_righe(der_busta, 64, "\r\n"))},
        {"PEM", bytes(pem(der_busta))},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(firmatari_di(c.busta), "Mario Rossi | valida | 31/12/2030");
    }
}

TEST(Firme, SoloIFirmatariDellaBustaEsterna) {
    OpzioniFirma interna, esterna;
    interna.firmatari = {con("Firmatario Interno", "11")};
    esterna.firmatari = {con("Firmatario Esterno", "22")};
    // The inner envelope is the signed content of the outer one; its signer must not be mixed with
    // those of the outer.
    const Byte due_volte = firma(firma(documento(), interna), esterna);
    EXPECT_EQ(firmatari_di(due_volte), "Firmatario Esterno | valida | 31/12/2030");
}

// The verdict compares now with notAfter, the boundary included, and the
// date is the UTC one whatever the time's own form.
TEST(Firme, ScadenzaEVerdetto) {
    // Noon UTC on 15 June 2030, the instant that the first cases write as notAfter.
    const sys_seconds fine_giugno = sys_days{2030y / 6 / 15} + 12h;
    // notAfter counts whole seconds, so 999 ms past it is still valid and one full second is not.
    // With offset -0130, 23:30 on 31 December is 01:00 UTC on 1 January, hence 01/01/2031. A text
    // that is no date, such as one with month 13, gives no verdict and is shown as it stands, with
    // unprintable characters replaced by a question mark.
    const struct {
        const char* scadenza;
        system_clock::time_point ora;
        const char* atteso;
    } casi[] = {
        {"20300615120000Z", fine_giugno, "valida | 15/06/2030"},
        {"20300615120000Z", fine_giugno + 999ms, "valida | 15/06/2030"},
        {"20300615120000Z", fine_giugno + 1s, "scaduta | 15/06/2030"},
        {"20300615120000Z", fine_giugno - 1s, "valida | 15/06/2030"},
        {"300615120000Z", fine_giugno + 1s, "scaduta | 15/06/2030"},   // UTCTime
        {"491231235959Z", ADESSO, "valida | 31/12/2049"},              // UTCTime years 00-49 are 20xx
        {"500101000000Z", ADESSO, "scaduta | 01/01/1950"},             // and 50-99 are 19xx
        {"20300615120000", fine_giugno + 1s, "scaduta | 15/06/2030"},  // no zone: UTC
        {"20301231233000-0130", ADESSO, "valida | 01/01/2031"},        // an offset moves the UTC date
        {"20301341000000Z", ADESSO, "- | 20301341000000Z"},            // no calendar date: the text
        {"2030\x01", ADESSO, "- | 2030?"},                             // printable characters only
        {"", ADESSO, "- | ?"},                                         // no text at all: unknown
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.scadenza);
        OpzioniFirma o;
        o.firmatari = {con("Anna Bianchi", "05", c.scadenza)};
        EXPECT_EQ(firmatari_di(firma(documento(), o), c.ora), std::string("Anna Bianchi | ") + c.atteso);
    }
}

TEST(Firme, DataUtcQualunqueFusoOrario) {
    OpzioniFirma o;
    // Half an hour before midnight UTC, so that a conversion to local time in the zones east of
    // UTC would already show 1 January 2031.
    o.firmatari = {con("Anna Bianchi", "05", "20301231233000Z")};
    const Byte busta = firma(documento(), o);
    const char* prima = std::getenv("TZ");
    // The value is copied because the pointer from getenv may stop being valid once the
    // environment changes; afterwards prima serves only to tell unset from set.
    const std::string tz_originale = prima ? prima : "";
    // POSIX zones count the other way round: XYZ-14 is 14 hours ahead of UTC and ABC+12 is 12
    // hours behind. Together they catch both a date printed in local time and one read as local
    // time.
    for (const char* tz : {"UTC", "CET-1CEST,M3.5.0,M10.5.0/3", "XYZ-14", "ABC+12"}) {
        SCOPED_TRACE(tz);
        prova::imposta_ambiente("TZ", tz);
        // Makes the C library take up the new TZ; the change to the environment alone need not
        // reach its time functions.
        tzset();
        EXPECT_EQ(firmatari_di(busta), "Anna Bianchi | valida | 31/12/2030");
    }
    // A null value stands for a variable that was absent, which differs from one set to an empty
    // string.
    prova::imposta_ambiente("TZ", prima ? tz_originale.c_str() : nullptr);
    tzset();
}

TEST(Firme, OraCorrentePresaDaSola) {
    OpzioniFirma scaduta, futura;
    scaduta.firmatari = {con("Vecchio", "01", "20000101000000Z")};
    futura.firmatari = {con("Nuovo", "02", "99991231235959Z")};
    // The time argument is left out, so the real clock decides. An expiry in 2000 and one in 9999
    // keep the result the same whenever the test runs.
    EXPECT_EQ(descrivi(estrai_info_firma(Span(firma(documento(), scaduta)))), "Vecchio | scaduta | 01/01/2000");
    EXPECT_EQ(descrivi(estrai_info_firma(Span(firma(documento(), futura)))), "Nuovo | valida | 31/12/9999");
}

TEST(Firme, FirmatariSenzaCertificato) {
    const Certificato anna = con("Anna Bianchi", "0A");
    const Certificato luca = con("Luca Verdi", "0B");

    OpzioniFirma senza;
    senza.firmatari = {anna, luca};
    // The SignerInfos stay while the certificates go: each signer still gets a record, with no
    // name, verdict or date to put in it.
    senza.senza_certificati = true;
    EXPECT_EQ(firmatari_di(firma(documento(), senza)), "Sconosciuto | - | ?\nSconosciuto | - | ?");

    // Only Luca's certificate travels with the envelope.
    OpzioniFirma uno_solo = senza;
    uno_solo.certificati_extra = {luca};
    EXPECT_EQ(firmatari_in_ordine(firma(documento(), uno_solo)),
              "Luca Verdi | valida | 31/12/2030\nSconosciuto | - | ?");

    // subjectKeyIdentifier names no serial number, even with the certificate present.
    OpzioniFirma keyid;
    // Without a serial number in the SignerInfo there is nothing to look up, so the certificate in
    // the envelope does not help.
    keyid.firmatari = {anna};
    keyid.keyid = true;
    EXPECT_EQ(firmatari_di(firma(documento(), keyid)), "Sconosciuto | - | ?");
}

// Hand-assembled envelopes keep certificates and SignerInfos in the order
// given, which OpenSSL would sort.
TEST(Firme, MappaDeiCertificatiPerNumeroDiSerie) {
    const Certificato altra_ca = con("Altra CA", "CB");
    // This certificate shares serial 07 with the first one but has another issuer. The cases below
    // show that the serial alone decides, and that of two equal serials the later certificate
    // wins.
    OpzioniCertificato di_altra_ca;
    di_altra_ca.cn = "Secondo";
    di_altra_ca.seriale_hex = "07";
    di_altra_ca.scadenza = "20200101000000Z";
    di_altra_ca.emittente = altra_ca;
    const Byte primo = der(con("Primo", "07"));
    const Byte secondo = der(certificato(di_altra_ca));
    const Byte terzo = der(con("Terzo", "08"));
    const Byte attributo = tlv(0xA1, seq({intero(1)}));                          // v1AttrCert [1]
    const Byte sconosciuto = tlv(0xA3, seq({oid("1.2.3.4"), ottetti({0x01})}));  // other [3]

    // A serial of 00 07 finds certificate 07, because leading zeros do not count. Records follow
    // the SignerInfos, not the certificates, so 08, 09, 07 gives Terzo, an unknown and Primo.
    // Entries that are not certificates are skipped. A SignerInfo holding only a version yields an
    // unknown and the next is still read, whereas a SEQUENCE that announces five bytes and has one
    // yields no records at all.
    const struct {
        const char* nome;
        Byte certificati;
        Byte signer_infos;
        const char* atteso;
    } casi[] = {
        {"stesso seriale: vince il secondo", unisci({primo, secondo}), signer_info_seriale({0x07}),
         "Secondo | scaduta | 01/01/2020"},
        {"stesso seriale: vince il primo se viene dopo", unisci({secondo, primo}), signer_info_seriale({0x07}),
         "Primo | valida | 31/12/2030"},
        {"seriale non minimo nel sid", unisci({primo}), signer_info_seriale({0x00, 0x07}),
         "Primo | valida | 31/12/2030"},
        {"due firmatari nell'ordine delle SignerInfo", unisci({primo, terzo}),
         unisci({signer_info_seriale({0x08}), signer_info_seriale({0x09}), signer_info_seriale({0x07})}),
         "Terzo | valida | 31/12/2030\nSconosciuto | - | ?\nPrimo | valida | 31/12/2030"},
        {"certificati di attributo e di altro formato saltati", unisci({attributo, sconosciuto, terzo}),
         signer_info_seriale({0x08}), "Terzo | valida | 31/12/2030"},
        {"voce che non è un certificato saltata", unisci({seq({intero(1)}), terzo}), signer_info_seriale({0x08}),
         "Terzo | valida | 31/12/2030"},
        {"nessun campo certificates",
         {},
         unisci({signer_info_seriale({0x07}), signer_info_seriale({0x08})}),
         "Sconosciuto | - | ?\nSconosciuto | - | ?"},
        {"sid keyid", unisci({primo}), signer_info_keyid({0x01, 0x02}), "Sconosciuto | - | ?"},
        {"sid illeggibile", unisci({primo}), unisci({seq({intero(1)}), signer_info_seriale({0x07})}),
         "Sconosciuto | - | ?\nPrimo | valida | 31/12/2030"},
        {"signerInfos illeggibile", unisci({primo}), Byte{0x30, 0x05, 0x02}, ""},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(firmatari_di(signed_data(ottetti(documento()), c.certificati, c.signer_infos)), c.atteso);
    }
}

TEST(Firme, SerialiLunghiConfrontatiPerIntero) {
    // 100 KB serial number: a leading 0x7F keeps it positive and minimal.
    std::string hex = "7F";
    for (int i = 0; i < 100000; ++i) hex += "A5";
    Byte seriale{0x7F};
    // The same 100001 bytes as the hexadecimal text: one 7F, then 100000 times A5.
    seriale.insert(seriale.end(), 100000, 0xA5);
    Byte quasi = seriale;
    // Differs from the certificate's serial in the last byte alone, so a comparison that stopped
    // early or worked on a shortened serial would find the wrong match.
    quasi.back() = 0xA4;

    const Byte certificati = der(con("Seriale Lungo", hex));
    EXPECT_EQ(firmatari_di(signed_data(ottetti(documento()), certificati, signer_info_seriale(seriale))),
              "Seriale Lungo | valida | 31/12/2030");
    EXPECT_EQ(firmatari_di(signed_data(ottetti(documento()), certificati, signer_info_seriale(quasi))),
              "Sconosciuto | - | ?");
}

TEST(Firme, CertificatoDanneggiatoEscluso) {
    const Certificato anna = con("Anna Bianchi", "0A");
    const Certificato luca = con("Luca Verdi", "0B");
    OpzioniFirma o;
    o.firmatari = {anna, luca};
    Byte busta = firma(documento(), o);

    // Retag Anna's tbsCertificate in place: the envelope still parses, the
    // certificate no longer decodes.
    const Byte cert_anna = der(anna);
    // The certificate's DER is embedded unchanged in the envelope, so its bytes can be searched
    // for and altered in place.
    const auto dove = std::search(busta.begin(), busta.end(), cert_anna.begin(), cert_anna.end());
    ASSERT_NE(dove, busta.end());
    // A certificate of this size opens with a four-byte header, a tag and a three-byte length, so
    // offset 4 is the tag of tbsCertificate. The check makes sure of that before the byte is
    // changed.
    ASSERT_EQ(dove[4], 0x30);
    // 0x31 is the tag of a SET. No length changes, so everything around the certificate still adds
    // up; Anna's signer remains but finds no certificate, while Luca's is untouched.
    dove[4] = 0x31;
    EXPECT_EQ(firmatari_in_ordine(busta), "Luca Verdi | valida | 31/12/2030\nSconosciuto | - | ?");
}

TEST(Firme, NessunFirmatarioFuoriDaSignedData) {
    const Byte firmato = firma(documento());
    const Byte mime =
        bytes("MIME-Version: 1.0\r\nContent-Type: application/pkcs7-mime\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
              base64_a_righe(firmato, 64, "\r\n"));
    Byte troncata(firmato.begin(), firmato.begin() + static_cast<long>(firmato.size() / 2));
    Byte annidata_a_fondo;
    // Opens 200 SEQUENCEs of indefinite length, one inside the other, and closes none: deep
    // nesting must end in an empty answer, not in a crash.
    for (int i = 0; i < 200; ++i) annidata_a_fondo.insert(annidata_a_fondo.end(), {0x30, 0x80});

    // The timestamp and the MIME container both carry a signed envelope, yet its signers are not
    // reported: only data that is itself a SignedData, in one of its encodings, counts. The last
    // two cases have the right content type, the one with nothing after it and the other with a
    // SEQUENCE holding a lone octet string.
    const struct {
        const char* nome;
        Byte dati;
    } casi[] = {
        {"marca temporale di una busta firmata", time_stamped_data(firmato)},
        {"EnvelopedData", cifra(documento())},
        {"contenitore MIME", mime},
        {"vuoto", {}},
        {"testo", bytes("non sono una busta")},
        {"base64 di testo", bytes("Y2lhbw==")},
        {"busta troncata", troncata},
        {"SEQUENCE indefinite annidate", annidata_a_fondo},
        {"ContentInfo senza contenuto", seq({oid("1.2.840.113549.1.7.2")})},
        {"SignedData illeggibile", content_info("1.2.840.113549.1.7.2", seq({ottetti({0x01})}))},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(firmatari_di(c.dati), "");
    }
}

TEST(NomeFirmatario, DalSoggetto) {
    // A commonName wins wherever it stands in the subject. Without one, all the fields are listed
    // in their order as "O=Studio Rossi, C=IT", with the dotted number for a type that has no
    // short name. An empty subject gives "Sconosciuto".
    const struct {
        const char* nome;
        bool senza_cn;
        std::string cn;
        std::vector<std::pair<std::string, std::string>> altri;
        const char* atteso;
    } casi[] = {
        {"commonName", false, "Mario Rossi", {{"O", "Studio"}, {"C", "IT"}}, "Mario Rossi"},
        {"non ASCII in UTF-8", false, "Niccolò Ćirić", {}, "Niccolò Ćirić"},
        {"commonName dopo altri campi", true, "", {{"O", "Studio"}, {"CN", "Luca Verdi"}}, "Luca Verdi"},
        {"senza commonName", true, "", {{"O", "Studio Rossi"}, {"C", "IT"}}, "O=Studio Rossi, C=IT"},
        {"tipo senza nome breve", true, "", {{"1.2.3.4", "x"}, {"L", "Città"}}, "1.2.3.4=x, L=Città"},
        {"soggetto vuoto", true, "", {}, "Sconosciuto"},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.nome);
        OpzioniCertificato o;
        // Leaves out the commonName that the fixture would write, so that one can be placed after
        // other fields through altri_campi.
        o.senza_cn = c.senza_cn;
        o.cn = c.cn;
        o.altri_campi = c.altri;
        // The subject belongs to the certificate, and the temporary holding it lasts until the end
        // of this expression, after the name has been read.
        EXPECT_EQ(_cn(X509_get_subject_name(certificato(o).cert.get())), c.atteso);
    }
}

// Names built entry by entry, with string types and values that a
// certificate tool would refuse to write.
TEST(NomeFirmatario, ValoriEsotici) {
    struct Voce {
        int nid;
        int tipo;
        Byte valore;
    };
    const Voce cn_vuoto{NID_commonName, V_ASN1_UTF8STRING, {}};
    const Voce organizzazione{NID_organizationName, V_ASN1_UTF8STRING, bytes("Studio")};
    // Empty commonNames are passed over in favour of the first with text; if there are only empty
    // ones, the whole subject is listed. In TeletexString the byte F2 is read as Latin-1, and
    // BMPString takes two bytes per character, so both give "Lò". A lone C3 starts a UTF-8
    // character and never ends it: one value that cannot be converted makes the result
    // "Sconosciuto", even where another field is readable.
    const struct {
        const char* nome;
        std::vector<Voce> voci;
        const char* atteso;
    } casi[] = {
        {"primo commonName non vuoto",
         {organizzazione,
          cn_vuoto,
          {NID_commonName, V_ASN1_UTF8STRING, bytes("Anna")},
          {NID_commonName, V_ASN1_UTF8STRING, bytes("Bea")}},
         "Anna"},
        {"solo commonName vuoti", {organizzazione, cn_vuoto}, "O=Studio, CN="},
        {"TeletexString Latin-1", {{NID_commonName, V_ASN1_T61STRING, {'L', 0xF2}}}, "Lò"},
        {"BMPString", {{NID_commonName, V_ASN1_BMPSTRING, {0x00, 'L', 0x00, 0xF2}}}, "Lò"},
        {"UTF8String non valida", {{NID_commonName, V_ASN1_UTF8STRING, {'L', 0xC3}}}, "Sconosciuto"},
        {"valore non convertibile senza commonName",
         {organizzazione, {NID_localityName, V_ASN1_UTF8STRING, {0xFF}}},
         "Sconosciuto"},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.nome);
        // The deleter frees the name even when the ASSERT below leaves the test halfway through
        // the entries.
        std::unique_ptr<X509_NAME, decltype(&X509_NAME_free)> nome(X509_NAME_new(), &X509_NAME_free);
        for (const Voce& v : c.voci) {
            // A V_ASN1 type stores the bytes as given, with no conversion, which is what lets
            // malformed values in. Position -1 appends, and the final 0 opens a new component, so
            // the entries keep the order of the table.
            ASSERT_EQ(X509_NAME_add_entry_by_NID(nome.get(), v.nid, v.tipo, v.valore.data(),
                                                 static_cast<int>(v.valore.size()), -1, 0),
                      1);
        }
        EXPECT_EQ(_cn(nome.get()), c.atteso);
    }
    // A null subject is accepted and treated like an empty one.
    EXPECT_EQ(_cn(nullptr), "Sconosciuto");
}

}  // namespace
}  // namespace zomirel
