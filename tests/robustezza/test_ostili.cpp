// Hostile and damaged signed files, names and links in a batch. Each gives
// its own row, an "ERRORE" with a message or the document it really holds,
// the batch goes on, and nothing but the documents is written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "reports/anteprima_fattura.h"
#include "tests/robustezza/figlio.h"
#include "tests/robustezza/lotto.h"
#include "tests/support/der.h"
#include "tests/support/fixtures.h"

namespace zomirel {
namespace {

namespace sfs = std::filesystem;
using prova::Byte;
using prova::CartellaTemporanea;

// These dotted strings become the content type that prova::content_info and encap_con write. For a
// readable ContentInfo, that type decides how the tool reads the rest: the 200000-arc type further
// down is well formed and is still refused as no CAdES envelope.
const char* const OID_SIGNED_DATA = "1.2.840.113549.1.7.2";
const char* const OID_DATA = "1.2.840.113549.1.7.1";
const char* const OID_TSD = "1.2.840.113549.1.9.16.1.31";
// The same text is expected whether a container is refused for its number of entities or is parsed
// and yields no readable envelope, so these tests cannot tell the two paths apart.
const std::string NESSUNA_BUSTA = "Contenitore MIME senza busta firmata leggibile";

const Byte DOCUMENTO = prova::bytes("%PDF-1.7 il contratto firmato, per intero");

// verifica_in_lotto passes these options because it counts the files in the output folder and
// expects exactly one per extracted row.
OpzioniEstrazione senza_copia() {
    OpzioniEstrazione o;
    o.copia_altri = false;
    return o;
}

// A length field of nine octets: 0x88 and the eight bytes of `n`.
Byte lunghezza_88(std::uint64_t n) {
    // In 0x88 the high bit selects the long form of a length and the low seven bits say that eight
    // length octets follow.
    Byte out{0x88};
    // The most significant octet goes first. For n = 1ull << 63 the shift by 56 gives 0x80 and the
    // other seven give 0x00, so the field is 88 80 00 00 00 00 00 00 00.
    for (int i = 7; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    return out;
}

// `n` is written as declared and is not compared with the size of `seguito`; this is how an
// element can claim 2^63 octets and carry one.
Byte con_lunghezza(std::uint8_t tag, std::uint64_t n, const Byte& seguito) {
    return prova::unisci({{tag}, lunghezza_88(n), seguito});
}

Byte ripeti(const Byte& pezzo, std::size_t volte) {
    Byte out;
    for (std::size_t i = 0; i < volte; ++i) out.insert(out.end(), pezzo.begin(), pezzo.end());
    return out;
}

// A SignedData whose fields after version and digestAlgorithms are given raw.
Byte signed_data_grezza(std::initializer_list<Byte> campi) {
    // Version 1 and an empty digestAlgorithms set are well formed, and the fields are appended
    // without being checked. A false length inside one of them is therefore the only damage, since
    // the SEQUENCE and the ContentInfo are built around the bytes really present.
    Byte corpo = prova::unisci({prova::intero(1), prova::set({})});
    for (const Byte& campo : campi) corpo.insert(corpo.end(), campo.begin(), campo.end());
    return prova::content_info(OID_SIGNED_DATA, prova::tlv(0x30, corpo));
}

// Gives the encapContentInfo for signed_data_grezza: the data type, then the document as an OCTET
// STRING under the explicit tag [0].
Byte encap_con(const Byte& documento) {
    return prova::seq({prova::oid(OID_DATA), prova::esplicito(0, prova::ottetti(documento))});
}

// m7m puts its next boundary directly after this text, so it relies on the last line ending with a
// line break too.
std::string base64(const Byte& dati) {
    return prova::base64_a_righe(dati, 76, "\r\n");
}

// A two-part container as older ".m7m" files are: the envelope, then a token.
std::string m7m(const Byte& busta) {
    return "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"confine\"\r\n\r\n"
           "--confine\r\nContent-Type: application/pkcs7-mime\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           base64(busta) + "--confine\r\nContent-Type: application/timestamp-reply\r\n\r\ntoken\r\n--confine--\r\n";
}

// Every proper prefix of an envelope is written as a file of its own. A
// binary envelope cut anywhere must fail; a text or MIME form may still hold
// the whole envelope (only its armour or its last part was cut), and then it
// must give exactly the document.
TEST(Ostili, BusteTroncateAOgniLunghezza) {
    const Byte der = prova::firma(DOCUMENTO);
    const struct {
        // Also the name of the subfolder the prefixes are written to, and so the start of `rel` in
        // their rows.
        const char* nome;
        Byte busta;
        bool puo_bastare;
    } forme[] = {
        {"der", der, false},
        {"ber", prova::firma(DOCUMENTO, {.streaming = true}), false},
        {"marca", prova::time_stamped_data(der), false},
        {"annidata", prova::firma(der), false},
        {"pem", prova::bytes(prova::pem(der)), true},
        {"base64", prova::bytes(base64(der)), true},
        {"mime", prova::bytes(m7m(der)), true},
    };
    CartellaTemporanea t;
    std::size_t totale = 0;
    for (const auto& forma : forme) {
        // `n` starts at 0, an empty file, and stops one short of the size, so the whole envelope
        // is not among the files. An envelope of 3 bytes would give 0.p7m, 1.p7m and 2.p7m, which
        // is why `totale` grows by the size itself.
        for (std::size_t n = 0; n < forma.busta.size(); ++n) {
            prova::scrivi(t / "in" / forma.nome / (std::to_string(n) + ".p7m"),
                          Byte(forma.busta.begin(), forma.busta.begin() + static_cast<std::ptrdiff_t>(n)));
        }
        totale += forma.busta.size();
    }
    // All the forms go through one run, so a prefix that stopped the batch would leave the total
    // short.
    const RisultatoEstrazione r = prova::riuscito(elabora_cartella(t / "in"));
    ASSERT_EQ(r.totale, totale);
    // Together with the total this rules out a third outcome: a cut envelope must not be copied as
    // if it were an ordinary file.
    EXPECT_EQ(r.estratti + r.errori, totale);
    for (const auto& forma : forme) {
        SCOPED_TRACE(forma.nome);
        std::size_t errori = 0;
        for (const RigaRisultato& riga : r.righe) {
            // One result holds the rows of all the forms; the first folder of `rel` tells which
            // form a row belongs to.
            if (!riga.rel.starts_with(std::string(forma.nome) + "/")) continue;
            if (riga.stato == Stato::ERRORE) {
                ++errori;
                EXPECT_FALSE(riga.dettaglio.empty()) << riga.rel;
                EXPECT_FALSE(riga.out_path) << riga.rel;
                continue;
            }
            EXPECT_TRUE(forma.puo_bastare) << riga.rel << " non doveva dare un documento";
            ASSERT_TRUE(riga.out_path) << riga.rel;
            // Compared whole, so a document cut short with its envelope fails here even for the
            // forms that may succeed.
            EXPECT_TRUE(prova::leggi_byte(*riga.out_path) == DOCUMENTO) << riga.rel << " ha dato un documento diverso";
        }
        // Keeps the text forms from passing by extracting nearly everything: more than half of
        // their prefixes must fail. For the binary forms the check on puo_bastare above already
        // demands that all of them do.
        EXPECT_GT(errori, forma.busta.size() / 2);
    }
    // A failed row must leave no partial file behind, so the output holds as many files as there
    // are extracted rows.
    EXPECT_EQ(prova::file_sotto(t / "in/ZoMirel_Estratti").size(), r.estratti);
}

// One input and the row expected for it. For ERRORE only `dettaglio` is compared, otherwise only
// `firme`; a `dettaglio` given with ESTRATTO is not checked.
struct CasoOstile {
    const char* nome;
    Byte contenuto;
    Stato stato;
    std::string dettaglio;  // the message for ERRORE
    // Empty by default, which for an extracted case means that the row must list no signers.
    std::vector<InfoFirma> firme{};
};

// Runs the cases as files of one selection, in order, each followed by a
// good envelope that must still come out.
void verifica_in_lotto(const std::vector<CasoOstile>& casi) {
    CartellaTemporanea t;
    std::vector<sfs::path> selezione;
    const Byte buona = prova::firma(prova::bytes("dopo"));
    for (std::size_t i = 0; i < casi.size(); ++i) {
        // The index keeps the names distinct, so each document gets its own name in the output and
        // no numbered variant appears.
        selezione.push_back(t / ("caso" + std::to_string(i) + ".pdf.p7m"));
        prova::scrivi(selezione.back(), casi[i].contenuto);
        selezione.push_back(t / ("dopo" + std::to_string(i) + ".txt.p7m"));
        prova::scrivi(selezione.back(), buona);
    }
    const RisultatoEstrazione r = prova::riuscito(elabora_files(selezione, senza_copia()));
    // Fatal, because the loop below indexes the rows by position: case i is row 2i and the good
    // envelope after it is row 2i + 1.
    ASSERT_EQ(r.righe.size(), 2 * casi.size());
    std::size_t estratti = 0;
    for (std::size_t i = 0; i < casi.size(); ++i) {
        SCOPED_TRACE(casi[i].nome);
        const RigaRisultato& riga = r.righe[2 * i];
        // Compared through their names so that a failure prints readable states.
        EXPECT_EQ(nome_stato(riga.stato), nome_stato(casi[i].stato)) << riga.dettaglio;
        if (casi[i].stato == Stato::ERRORE) {
            EXPECT_EQ(riga.dettaglio, casi[i].dettaglio);
            EXPECT_FALSE(riga.out_path);
        } else {
            ++estratti;
            EXPECT_EQ(riga.firme, casi[i].firme);
        }
        const RigaRisultato& dopo = r.righe[2 * i + 1];
        EXPECT_EQ(dopo.stato, Stato::ESTRATTO) << dopo.dettaglio;
        if (dopo.out_path) {
            EXPECT_EQ(prova::leggi(*dopo.out_path), "dopo");
        }
    }
    // Each case adds one good envelope to the extracted rows. With the seven MIME cases, of which
    // one is extracted, that makes 1 + 7 = 8 extracted and 7 - 1 = 6 errors in 14 rows.
    EXPECT_EQ(r.estratti, estratti + casi.size());
    EXPECT_EQ(r.errori, casi.size() - estratti);
    // Counts files, not rows: a failed case that left something in the output would make the two
    // differ.
    EXPECT_EQ(prova::file_sotto(t / "ZoMirel_Estratti").size(), r.estratti);
}

TEST(Ostili, LunghezzeEnormiEContenutiSenzaFine) {
    const Byte oid_sd = prova::oid(OID_SIGNED_DATA);
    const Byte ber = prova::firma(DOCUMENTO, {.streaming = true});
    // The streamed envelope ends with the end-of-contents octets of its
    // three outer levels; here they are NULL elements instead.
    Byte ber_senza_fine(ber.begin(), ber.end() - 6);
    for (int i = 0; i < 3; ++i) ber_senza_fine.insert(ber_senza_fine.end(), {0x05, 0x00});
    Byte costruita = prova::ottetti(prova::bytes("x"));
    // Each turn wraps the string in another constructed OCTET STRING with a correct length, so
    // nothing but the depth is out of the ordinary.
    for (int i = 0; i < 1000; ++i) costruita = prova::tlv(0x24, costruita);

    // Prefix for damage found while reading the outer structure. The nesting case ends with byte
    // 128: an indefinite header takes 2 octets, so 64 levels are accepted at offsets 0 to 126 and
    // the 65th, at 64 x 2 = 128, is refused.
    const std::string busta = "Busta non leggibile (ContentInfo): ";
    // The header takes 10 octets, one of tag and nine of length. Adding 2^64-1 to that offset in
    // 64 bits wraps round to 9, which looks like a position inside the data; the length has to be
    // compared with the bytes that remain, not added first.
    const std::string oltre = busta + "la lunghezza dichiarata supera la fine dei dati: file troncato o danneggiato";
    // The byte named is the innermost element left open. The outer header takes 2 octets and the
    // type 11, so the [0] element stands at 13 and a SEQUENCE inside it at 15. The case with 50000
    // NULL elements has no such SEQUENCE, hence 13 there and 15 for the streamed envelope.
    const std::string senza_fine = busta + "lunghezza indefinita senza fine dei contenuti: file troncato o danneggiato";
    // An empty issuer followed by a serial number that declares 2^63 octets and has one. It stands
    // where a SignerInfo names its certificate.
    const Byte serie_smisurata = prova::seq({prova::seq({}), con_lunghezza(0x02, 1ull << 63, {0x01})});
    // What is expected depends on where the damage lies. In the outer structure the message gives
    // the reason and the byte; in the content or the time stamp it is a general one. Damage among
    // the certificates or in a serial number does not stop the extraction, because the document
    // itself can be read: the row then lists no signer, or one that is "Sconosciuto" with no
    // verdict.
    verifica_in_lotto({
        {"2^63 in testa", con_lunghezza(0x30, 1ull << 63, oid_sd), Stato::ERRORE, oltre + " (byte 0)"},
        {"2^64-1 in testa", con_lunghezza(0x30, ~0ull, oid_sd), Stato::ERRORE, oltre + " (byte 0)"},
        {"2^63 nel contenuto", prova::signed_data(con_lunghezza(0x04, 1ull << 63, prova::bytes("x"))), Stato::ERRORE,
         "Contenuto non leggibile in questo file"},
        {"2^63 nei certificati",
         signed_data_grezza({encap_con(DOCUMENTO), con_lunghezza(0xA0, 1ull << 63, {}), prova::set({})}),
         Stato::ESTRATTO, ""},
        {"2^63 nel numero di serie",
         signed_data_grezza({encap_con(DOCUMENTO), prova::set({prova::seq({prova::intero(1), serie_smisurata})})}),
         Stato::ESTRATTO,
         "",
         {{"Sconosciuto", std::nullopt, "?"}}},
        {"2^63 nella marca temporale",
         prova::content_info(OID_TSD, prova::seq({prova::intero(1), con_lunghezza(0x04, 1ull << 63, {0x41})})),
         Stato::ERRORE, "Marca temporale non leggibile"},
        // The message points at the element whose end is missing.
        {"indefinita senza fine dei contenuti", ber_senza_fine, Stato::ERRORE, senza_fine + " (byte 15)"},
        {"indefinita seguita solo da elementi",
         prova::unisci({{0x30, 0x80}, oid_sd, {0xA0, 0x80}, ripeti({0x05, 0x00}, 50000)}), Stato::ERRORE,
         senza_fine + " (byte 13)"},
        {"10000 indefinite annidate", prova::unisci({ripeti({0x30, 0x80}, 10000), ripeti({0x00, 0x00}, 10000)}),
         Stato::ERRORE, busta + "annidamento troppo profondo (byte 128)"},
        {"stringa costruita su 1000 livelli", prova::signed_data(costruita), Stato::ERRORE,
         "Contenuto non leggibile in questo file"},
        {"stringa indefinita su 1000 livelli",
         prova::signed_data(prova::unisci({ripeti({0x24, 0x80}, 1000), prova::ottetti({0x41}),
                                           ripeti({0x00, 0x00}, 1000)})),
         Stato::ERRORE, "Contenuto non leggibile in questo file"},
        {"numero di tag smisurato", prova::unisci({{0x3F}, ripeti({0xFF}, 64), {0x01, 0x00}}), Stato::ERRORE,
         busta + "numero di tag troppo grande: atteso SEQUENCE (byte 0)"},
        {"OID di 200000 archi",
         prova::content_info(
             "1.2." +
                 [] {
                     // Each arc of 123 fits in one octet, so the type takes about 200 KB. The
                     // final "4" keeps the text from ending in a dot. The encoding is valid, so
                     // the refusal concerns the type and names no byte.
                     std::string archi;
                     for (int i = 0; i < 200000; ++i) archi += "123.";
                     return archi + "4";
                 }(),
             prova::ottetti({0x41})),
         Stato::ERRORE, "Non è una busta CAdES valida"},
    });
}

// 200 MB of base64 text in lines of 76, as a mail program stores an
// attachment, that decodes to no envelope. The tool reads it mapped and
// decodes it once: its memory stays well below twice the file.
// Under AddressSanitizer its shadow memory and quarantine count in the peak.
#ifdef __SANITIZE_ADDRESS__
constexpr bool MEMORIA_MISURABILE = false;
#else
// Switches off only the memory bound; the exit code and the message are checked in either build.
constexpr bool MEMORIA_MISURABILE = true;
#endif

TEST(Ostili, TestoBase64Di200MB) {
    CartellaTemporanea t;
    const sfs::path file = t / "grande.pdf.p7m";
    {
        // The stream lives in a block of its own so that it is flushed and closed before the size
        // is taken and the tool reads the file.
        std::ofstream out(file, std::ios::binary);
        // Nineteen groups of four characters make the 76, and the line end brings it to 78 bytes.
        // "QUJD" decodes to "ABC", whose first byte is the 0x41 in the expected message.
        const std::string riga = [] {
            std::string r;
            while (r.size() < 76) r += "QUJD";
            return r + "\r\n";
        }();
        // Whole lines only, so blocks can follow one another without breaking the base64: 13444
        // lines of 78 bytes, 1048632 in all, the first multiple past 1 MiB.
        std::string blocco;
        while (blocco.size() < (1u << 20)) blocco += riga;
        // The loop stops at the first block that reaches 200 MiB (209715200 bytes). That is the
        // 200th, so the file has 209726400 bytes.
        for (std::size_t scritti = 0; scritti < 200u << 20; scritti += blocco.size()) out << blocco;
        ASSERT_TRUE(out.good());
    }
    const std::uintmax_t dimensione = sfs::file_size(file);
    const prova::Esecuzione e = prova::esegui({ZOMIREL_ESTRAI, "--json", file.native()});
    ASSERT_EQ(e.codice, 1) << e.errori;
    const nlohmann::json j = nlohmann::json::parse(e.uscita);
    ASSERT_EQ(j["righe"].size(), 1u);
    EXPECT_EQ(j["righe"][0]["stato"], "ERRORE");
    EXPECT_EQ(j["righe"][0]["dettaglio"],
              "Busta non leggibile (ContentInfo): atteso SEQUENCE, trovato il byte 0x41 (byte 0)");
    if (MEMORIA_MISURABILE) {
        // The peak is in KiB. The mapped file, about 210 MB, and one decoded copy, 57 bytes for
        // each line of 78 or about 153 MB, come to 363 MB against a bound of 419 MB. A second
        // decoded copy would go over it.
        EXPECT_LT(static_cast<std::uintmax_t>(e.memoria_massima_kb) * 1024, 2 * dimensione);
    }
    EXPECT_TRUE(prova::file_sotto(t / "ZoMirel_Estratti").empty());
}

// `in_base64` only adds the header; the caller passes a body that is already encoded.
std::string parte_mime(const std::string& tipo, const std::string& corpo, bool in_base64 = false) {
    return "Content-Type: " + tipo + "\r\n" + (in_base64 ? "Content-Transfer-Encoding: base64\r\n" : "") + "\r\n" +
           corpo + "\r\n";
}

// Leaves out MIME-Version, so that the result can itself be a part of another multipart; the
// callers put that header once, at the very top.
std::string multipart(const std::vector<std::string>& parti, const std::string& confine) {
    std::string m = "Content-Type: multipart/mixed; boundary=\"" + confine + "\"\r\n\r\n";
    for (const std::string& p : parti) m += "--" + confine + "\r\n" + p;
    return m + "--" + confine + "--\r\n";
}

TEST(Ostili, MimeConMoltePartiEAnnidatoInProfondita) {
    const Byte der = prova::firma(DOCUMENTO);
    const std::string firmata = parte_mime("application/pkcs7-mime", base64(der), true);
    // Valid base64 that holds no envelope, with the same headers as `firmata`. Cases in pairs with
    // these two differ only in whether there is something to find.
    const std::string rotta = parte_mime("application/pkcs7-mime", base64(prova::bytes("non una busta")), true);

    // The part that matters comes last, after `quante` plain ones, so it is found only by going
    // through them all.
    const auto molte = [&](std::size_t quante, const std::string& ultima) {
        std::vector<std::string> parti(quante, parte_mime("text/plain", "QUJD"));
        parti.push_back(ultima);
        return "MIME-Version: 1.0\r\n" + multipart(parti, "molte");
    };
    // Built from the inside out: `fondo` ends up in boundary b0 and the outermost container has
    // b999. Each level has a boundary of its own, so a closing line cannot end another level.
    const auto multipart_annidati = [&](const std::string& fondo) {
        std::string m = fondo;
        for (int i = 0; i < 1000; ++i) m = multipart({m}, "b" + std::to_string(i));
        return "MIME-Version: 1.0\r\n" + m;
    };
    // Here the nesting needs no boundaries: the body of each message/rfc822 is the next message,
    // so 1000 header blocks in a row and then `fondo` are 1000 levels.
    const auto messaggi_annidati = [&](const std::string& fondo) {
        std::string m = "MIME-Version: 1.0\r\n";
        for (int i = 0; i < 1000; ++i) m += "Content-Type: message/rfc822\r\n\r\n";
        return m + fondo;
    };
    // A container with far more entities than any signed file has is refused
    // before it is parsed, so that a few bytes per part cannot fill the
    // memory; below that, containers nest as deep as the input says. The
    // signers of a MIME container are not read, so its rows list none.
    verifica_in_lotto({
        {"300 parti, la firmata in fondo", prova::bytes(molte(300, firmata)), Stato::ESTRATTO, ""},
        {"10000 parti, la firmata in fondo", prova::bytes(molte(10000, firmata)), Stato::ERRORE, NESSUNA_BUSTA},
        {"10000 parti senza busta", prova::bytes(molte(10000, rotta)), Stato::ERRORE, NESSUNA_BUSTA},
        {"1000 multipart annidati", prova::bytes(multipart_annidati(firmata)), Stato::ERRORE, NESSUNA_BUSTA},
        {"1000 multipart annidati senza busta", prova::bytes(multipart_annidati(rotta)), Stato::ERRORE, NESSUNA_BUSTA},
        {"1000 messaggi annidati", prova::bytes(messaggi_annidati(firmata)), Stato::ERRORE, NESSUNA_BUSTA},
        {"1000 messaggi annidati senza busta", prova::bytes(messaggi_annidati(rotta)), Stato::ERRORE, NESSUNA_BUSTA},
    });
}

// Replaces the list of signers with this one certificate, so the row must list exactly one signer.
Byte firmato_da(const prova::OpzioniCertificato& c) {
    prova::OpzioniFirma o;
    o.firmatari = {prova::certificato(c)};
    return prova::firma(DOCUMENTO, o);
}

// Expiry far from today, so the verdict does not depend on when the test runs.
TEST(Ostili, CertificatiConSerialiETempiFuoriMisura) {
    // Hexadecimal digits, two per octet: 7F and then 100000 octets of CC. The leading 7F leaves
    // the sign bit clear, so the serial is a positive INTEGER as it stands.
    std::string seriale_100k = "7F";
    seriale_100k.append(200000, 'C');
    // As long as the serial above and with the same first octet, but CD instead of CC after it.
    // Comparing only the length or the start would wrongly match the certificate.
    Byte seriale_diverso{0x7F};
    seriale_diverso.insert(seriale_diverso.end(), 100000, 0xCD);
    const Byte certificato_100k = prova::der(prova::certificato({.cn = "Seriale Lungo", .seriale_hex = seriale_100k}));

    // `valida` has three values: true for an expiry still to come, false for one that has passed,
    // and nullopt for a date that cannot be read. In the last case `scade` is the text of the
    // certificate, not a date in day/month/year form.
    const auto con_scadenza = [](const char* nome, const char* scadenza, std::optional<bool> valida,
                                 const char* scade) {
        return CasoOstile{nome,
                          firmato_da({.cn = "Tempo", .scadenza = scadenza}),
                          Stato::ESTRATTO,
                          "",
                          {{"Tempo", valida, scade}}};
    };
    // Dates are checked against the calendar: 2032 is a leap year and 2031 is not, so 29 February
    // is a date only in the first. An unreadable date is shown as written, with each control
    // character turned into one "?". The last literal is split in two because a hexadecimal escape
    // takes in all the hex digits that follow, and "\x7f1231" would be read as a single escape.
    verifica_in_lotto({
        {"seriale di 100 KB",
         firmato_da({.cn = "Seriale Lungo", .seriale_hex = seriale_100k}),
         Stato::ESTRATTO,
         "",
         {{"Seriale Lungo", true, "31/12/2030"}}},
        {"seriale di 100 KB senza certificato uguale",
         prova::signed_data(prova::ottetti(DOCUMENTO), certificato_100k, prova::signer_info_seriale(seriale_diverso)),
         Stato::ESTRATTO,
         "",
         {{"Sconosciuto", std::nullopt, "?"}}},
        con_scadenza("anno 9999", "99991231235959Z", true, "31/12/9999"),
        con_scadenza("anno 0", "00000101000000Z", false, "01/01/0000"),
        con_scadenza("29 febbraio bisestile", "20320229120000Z", true, "29/02/2032"),
        con_scadenza("mese 13", "20301341000000Z", std::nullopt, "20301341000000Z"),
        con_scadenza("29 febbraio non bisestile", "20310229120000Z", std::nullopt, "20310229120000Z"),
        con_scadenza("31 aprile", "20300431120000Z", std::nullopt, "20300431120000Z"),
        con_scadenza("ore 25", "20301231250000Z", std::nullopt, "20301231250000Z"),
        con_scadenza("lettere", "AAAABBCCDDEEFFZ", std::nullopt, "AAAABBCCDDEEFFZ"),
        con_scadenza("troppo corto", "2030Z", std::nullopt, "2030Z"),
        con_scadenza("caratteri di controllo",
                     "2030\x01\x02\x7f"
                     "1231235959Z",
                     std::nullopt, "2030???1231235959Z"),
    });
}

TEST(Ostili, NomiDiFileOstili) {
    const std::string lungo_firmato = std::string(247, 'l') + ".pdf.p7m";  // 255 bytes
    // `scritto` is the source name without its ".p7m", byte for byte, even where it is not UTF-8.
    // "..p7m" keeps its name although its document is extracted: without the suffix it would be
    // ".", which is the folder itself. The two names that do not end in ".p7m" are copied as they
    // are.
    const struct {
        std::string sorgente;
        std::string scritto;
    } casi[] = {
        {"riga\nnuova.pdf.p7m", "riga\nnuova.pdf"},
        {"\n.p7m", "\n"},
        {"-rf.pdf.p7m", "-rf.pdf"},
        {"--help.txt", "--help.txt"},
        {"non\xff\xfe utf8\xc3.pdf.p7m", "non\xff\xfe utf8\xc3.pdf"},
        {"tab\tand \\ back;rm -rf $(x) `y` *?[.pdf.p7m", "tab\tand \\ back;rm -rf $(x) `y` *?[.pdf"},
        {"..p7m", "..p7m"},
        {"...", "..."},
        {" .p7m", " "},
        {lungo_firmato, std::string(247, 'l') + ".pdf"},
    };
    CartellaTemporanea t;
    for (const auto& c : casi) {
        const sfs::path sorgente = t / "in" / c.sorgente;
        // The content of each file is its own source name, so a document written under the name of
        // another shows up when it is read back.
        if (c.sorgente.ends_with(".p7m")) {
            prova::scrivi(sorgente, prova::firma(prova::bytes(c.sorgente)));
        } else {
            prova::scrivi(sorgente, c.sorgente);
        }
    }
    const RisultatoEstrazione r = prova::riuscito(elabora_cartella(t / "in"));
    auto righe = prova::per_rel(r);
    ASSERT_EQ(righe.size(), std::size(casi)) << prova::descrivi(r);
    for (const auto& c : casi) {
        SCOPED_TRACE(c.sorgente);
        const RigaRisultato& riga = righe[c.sorgente];
        // The list mixes signed and plain files, so a row may be extracted or copied; the path and
        // the content checked below say which file it gave.
        ASSERT_NE(riga.stato, Stato::ERRORE) << riga.dettaglio;
        EXPECT_EQ(riga.out_path, (t / "in/ZoMirel_Estratti" / c.scritto).native());
        EXPECT_EQ(prova::leggi(t / "in/ZoMirel_Estratti" / c.scritto), c.sorgente);
    }
    // The expected names are all different, so one file each and no numbered variants.
    EXPECT_EQ(prova::file_sotto(t / "in/ZoMirel_Estratti").size(), std::size(casi));
}

// A name of 255 bytes already taken in the output: its numbered variants
// would be longer than a name may be, so the stem gives way to the number,
// and nothing already there is touched.
TEST(Ostili, NomeCheNonHaPiuPostoPerIlNumero) {
    // 251 + 4 makes a name of 255 bytes, and the stem below with ".pdf.p7m" is 247 + 8 = 255 as
    // well.
    const std::string copiato = std::string(251, 'c') + ".txt";
    const std::string stem_firmato(247, 'f');
    CartellaTemporanea t;
    prova::scrivi(t / "in" / copiato, "nuovo");
    prova::scrivi(t / "in" / (stem_firmato + ".pdf.p7m"), prova::firma(prova::bytes("nuovo")));
    const sfs::path uscita = t / "in/ZoMirel_Estratti";
    prova::scrivi(uscita / copiato, "vecchio");
    // The document's name has 251 bytes: " (1)" to " (9)" still fit, " (10)" does not.
    prova::scrivi(uscita / (stem_firmato + ".pdf"), "vecchio");
    // 247 for the stem, 4 for " (1)" and 4 for ".pdf" make 255, so these nine variants are all
    // possible names and have to be taken before " (10)" is tried.
    for (int n = 1; n <= 9; ++n) prova::scrivi(uscita / (stem_firmato + " (" + std::to_string(n) + ").pdf"), "vecchio");
    // Taken before the run: these 11 files must keep their content, and the run must add exactly
    // two.
    const std::vector<std::string> prima = prova::file_sotto(uscita);

    const RisultatoEstrazione r = prova::riuscito(elabora_cartella(t / "in"));
    EXPECT_EQ(r.errori, 0u) << prova::descrivi(r);
    auto righe = prova::per_rel(r);
    // The number takes 4 bytes, so the stem goes from 251 to 247: 247 + 4 + 4 = 255.
    const std::string copia = std::string(247, 'c') + " (1).txt";
    // " (10)" takes 5 bytes, one more than " (9)", so the stem gives up one: 246 + 5 + 4 = 255.
    const std::string documento = std::string(246, 'f') + " (10).pdf";
    EXPECT_EQ(righe[copiato].out_path, (uscita / copia).native());
    EXPECT_EQ(righe[stem_firmato + ".pdf.p7m"].out_path, (uscita / documento).native());
    for (const std::string& nuovo : {copia, documento}) EXPECT_EQ(prova::leggi(uscita / nuovo), "nuovo");
    for (const std::string& rel : prima) EXPECT_EQ(prova::leggi(uscita / rel), "vecchio");
    EXPECT_EQ(prova::file_sotto(uscita).size(), prima.size() + 2);
}

// The tool takes a leading dash as an option; after "--" it is a path.
TEST(Ostili, NomeConTrattinoAllaRigaDiComando) {
    CartellaTemporanea t;
    prova::scrivi(t / "-rf.pdf.p7m", prova::firma(DOCUMENTO));
    // The name must reach the tool with its dash in front, so it has to be relative to the working
    // directory. That belongs to the whole process and is put back below; the checks in between
    // are EXPECT, since an ASSERT would return before that.
    const sfs::path prima = sfs::current_path();
    sfs::current_path(t.percorso());
    const prova::Esecuzione rifiutato = prova::esegui({ZOMIREL_ESTRAI, "-rf.pdf.p7m"});
    // 2 stands for a command line that was not accepted, unlike the 1 given when a file fails; the
    // missing output folder shows that no work was begun.
    EXPECT_EQ(rifiutato.codice, 2);
    EXPECT_NE(rifiutato.errori.find("opzione sconosciuta: -rf.pdf.p7m"), std::string::npos) << rifiutato.errori;
    EXPECT_FALSE(sfs::exists(t / "ZoMirel_Estratti"));

    const prova::Esecuzione accettato = prova::esegui({ZOMIREL_ESTRAI, "--", "-rf.pdf.p7m"});
    EXPECT_EQ(accettato.codice, 0) << accettato.errori;
    sfs::current_path(prima);
    EXPECT_TRUE(prova::leggi_byte(t / "ZoMirel_Estratti/-rf.pdf") == DOCUMENTO);
}

// Links are followed for reading only: what they reach is read like any
// file, refused when it is no regular file, and never written.
TEST(Ostili, CollegamentiEFileSpeciali) {
    CartellaTemporanea t;
    prova::scrivi(t / "fuori/firmato.pdf.p7m", prova::firma(DOCUMENTO));
    prova::scrivi(t / "fuori/nota.txt", "nota di fuori");
    prova::scrivi(t / "in/ZoMirel_Estratti/vecchio.pdf", "vecchio");
    sfs::create_symlink(t / "fuori/firmato.pdf.p7m", t / "in/al_firmato.pdf.p7m");
    // A relative target is resolved from the folder that holds the link, here `in`, not from the
    // working directory.
    sfs::create_symlink("../fuori/nota.txt", t / "in/alla_nota.txt");
    sfs::create_symlink(t / "fuori", t / "in/alla_cartella");
    sfs::create_directories(t / "in/sub");
    // Leads back to the root, so a walk that entered linked folders would go round in circles.
    sfs::create_symlink(t / "in", t / "in/sub/alla_radice");
    sfs::create_symlink(t / "in/ZoMirel_Estratti/vecchio.pdf", t / "in/all_uscita.pdf");
    // The devices have no end and a read of them would not finish, so the kind of file has to be
    // checked before its content is read.
    sfs::create_symlink("/dev/zero", t / "in/zero.p7m");
    sfs::create_symlink("/dev/urandom", t / "in/casuale.txt");
    sfs::create_symlink("anello_b.p7m", t / "in/anello_a.p7m");
    sfs::create_symlink("anello_a.p7m", t / "in/anello_b.p7m");
    // Opening a FIFO for reading normally waits for a writer, and there is none here: the run
    // would hang instead of giving a row.
    ASSERT_EQ(::mkfifo((t / "in/coda.p7m").c_str(), 0600), 0);

    const RisultatoEstrazione r = prova::riuscito(elabora_cartella(t / "in"));
    auto righe = prova::per_rel(r);
    // Three links to regular files, two devices, the FIFO and the two links of the ring. The two
    // links to folders give no row at all.
    ASSERT_EQ(righe.size(), 8u) << prova::descrivi(r);
    EXPECT_EQ(righe["al_firmato.pdf.p7m"].stato, Stato::ESTRATTO);
    EXPECT_EQ(righe["alla_nota.txt"].stato, Stato::COPIATO);
    EXPECT_EQ(righe["all_uscita.pdf"].stato, Stato::COPIATO);
    for (const char* rel : {"zero.p7m", "casuale.txt", "coda.p7m"}) {
        EXPECT_EQ(righe[rel].dettaglio,
                  "Lettura non riuscita: " + (t / "in" / rel).native() + ": non è un file ordinario");
    }
    EXPECT_EQ(righe["anello_a.p7m"].dettaglio,
              "Lettura non riuscita: " + (t / "in/anello_a.p7m").native() + ": troppi livelli di collegamenti");
    // The two devices, the FIFO and both links of the ring, each of which is reported by itself.
    EXPECT_EQ(r.errori, 5u);

    const sfs::path uscita = t / "in/ZoMirel_Estratti";
    // The earlier file and the three documents read through links; nothing comes from the linked
    // folders, and the errors leave no file.
    EXPECT_EQ(prova::file_sotto(uscita),
              (std::vector<std::string>{"al_firmato.pdf", "all_uscita.pdf", "alla_nota.txt", "vecchio.pdf"}));
    EXPECT_TRUE(prova::leggi_byte(uscita / "al_firmato.pdf") == DOCUMENTO);
    EXPECT_EQ(prova::leggi(uscita / "alla_nota.txt"), "nota di fuori");
    EXPECT_EQ(prova::leggi(uscita / "all_uscita.pdf"), "vecchio");
    // The output must hold the content itself, not a link that would change or vanish with its
    // target.
    for (const std::string& rel : prova::file_sotto(uscita)) EXPECT_FALSE(sfs::is_symlink(uscita / rel)) << rel;
    EXPECT_EQ(prova::file_sotto(t / "fuori"), (std::vector<std::string>{"firmato.pdf.p7m", "nota.txt"}));
}

// The root is taken as written; the output lands where the link leads, and
// a second run does not read it back.
TEST(Ostili, CartellaDiOrigineCheEUnCollegamento) {
    CartellaTemporanea t;
    prova::scrivi(t / "vera/a.pdf.p7m", prova::firma(DOCUMENTO));
    prova::scrivi(t / "vera/sub/b.txt", "b");
    sfs::create_symlink(t / "vera", t / "collegamento");
    for (int giro = 0; giro < 2; ++giro) {
        SCOPED_TRACE(giro);
        const RisultatoEstrazione r = prova::riuscito(elabora_cartella(t / "collegamento"));
        EXPECT_EQ(r.cartella_origine, (t / "collegamento").native());
        EXPECT_EQ(r.percorso_uscita, (t / "collegamento/ZoMirel_Estratti").native());
        // 2 in the second round as well, although the folder by then holds two results; reading
        // those back would make it 4.
        EXPECT_EQ(r.totale, 2u);
        EXPECT_EQ(r.errori, 0u) << prova::descrivi(r);
    }
    // Two sources and two results for each round. The second round finds the names taken and
    // numbers its own, and the first results stay.
    EXPECT_EQ(prova::file_sotto(t.percorso()),
              (std::vector<std::string>{"vera/ZoMirel_Estratti/a (1).pdf", "vera/ZoMirel_Estratti/a.pdf",
                                        "vera/ZoMirel_Estratti/sub/b (1).txt", "vera/ZoMirel_Estratti/sub/b.txt",
                                        "vera/a.pdf.p7m", "vera/sub/b.txt"}));
}

// One entity of 10 KB referenced 2000 times: 30 KB of invoice would make
// 20 MB of page (and 110 KB, gigabytes). The preview must refuse it or stay small.
TEST(Ostili, FatturaConUnEntitaRipetutaNonSiGonfia) {
    // Three steps up from this source file, through robustezza and tests, lead to the root of the
    // tree that holds the style sheet.
    const sfs::path foglio =
        sfs::path(__FILE__).parent_path().parent_path().parent_path() / "resources/fattura_stile.xsl";
    // 2000 references of 3 characters are 6000 bytes of text, and stand for 2000 x 10000 = 20
    // million characters once expanded.
    std::string riferimenti;
    for (int i = 0; i < 2000; ++i) riferimenti += "&e;";
    CartellaTemporanea t;
    prova::scrivi(t / "fattura.xml",
                  "<!DOCTYPE FatturaElettronica [<!ENTITY e \"" + std::string(10000, 'a') +
                      "\">]>"
                      "<FatturaElettronica><FatturaElettronicaBody><DatiGenerali><DatiGeneraliDocumento><Numero>" +
                      riferimenti +
                      "</Numero></DatiGeneraliDocumento></DatiGenerali></FatturaElettronicaBody></FatturaElettronica>");
    const Esito<std::string> html = trasforma_fattura(t / "fattura.xml", foglio);
    // A refusal passes as it is. If a page is produced it must stay under 1 MiB, about a
    // nineteenth of the expanded text.
    if (html.ok()) {
        EXPECT_LT(html.valore().size(), 1u << 20);
    }
}

}  // namespace
}  // namespace zomirel
