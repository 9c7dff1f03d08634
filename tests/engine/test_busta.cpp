/*
 * Checks which document comes out of a signed envelope, or which message explains why none does.
 * The helper esito folds both outcomes into one string, so tables and loops compare a single
 * value. Inputs are either structures assembled piece by piece, which allow malformed variants, or
 * envelopes from prova::firma and prova::cifra. The remaining tests cover what text alone cannot
 * show: that a document is not copied, and that unwrapping of nested envelopes stops at a bound.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/busta.h"
#include "tests/support/der.h"
#include "tests/support/fixtures.h"

namespace zomirel {
namespace {

using prova::Byte;

const char* const OID_DATA = "1.2.840.113549.1.7.1";
const char* const OID_ENVELOPED = "1.2.840.113549.1.7.3";

std::string testo(const Bytes& b) {
    return std::string(b.vista.begin(), b.vista.end());
}

// The document, or the error's message prefixed with "!".
std::string esito(const Byte& input) {
    const Esito<Bytes> e = estrai_contenuto(input);
    return e.ok() ? testo(e.valore()) : "!" + e.errore();
}

// Wraps the bytes as one primitive octet string, with no segments. Applied to its own result, it
// gives nested envelopes.
Byte signed_data_di(const Byte& documento) {
    return prova::signed_data(prova::ottetti(documento));
}

struct Caso {
    const char* nome;
    Byte input;
    // The "!" keeps a failure from matching a document with the same text, so no expected document
    // here may begin with it.
    std::string atteso;  // document, or "!" + message
};

class BustaTest : public testing::TestWithParam<Caso> {};

TEST_P(BustaTest, EstraeODiceCosaNonVa) {
    EXPECT_EQ(esito(GetParam().input), GetParam().atteso);
}

// Failures of the outermost envelope are errors, but once one layer is open an inner failure is
// not: "interna_detached" gives back the inner envelope's own bytes as the document. Base64 is
// likewise undone only on the outside, so a PEM text found inside stays text. A time stamp may
// hold an envelope, which is opened in turn, or a plain document, which is returned as it is; with
// just a URI or with empty content there is nothing to extract.
INSTANTIATE_TEST_SUITE_P(
    Strutture, BustaTest,
    testing::Values(
        Caso{"der", signed_data_di(prova::bytes("contratto")), "contratto"},
        Caso{"firmato_due_volte", signed_data_di(signed_data_di(prova::bytes("pdf"))), "pdf"},
        Caso{"contenuto_a_segmenti",
             prova::signed_data(prova::ottetti_a_segmenti({prova::bytes("con"), prova::bytes("tratto")}, true)),
             "contratto"},
        Caso{"byte_dopo_la_busta", prova::unisci({signed_data_di(prova::bytes("doc")), {0x0A}}), "doc"},
        Caso{"detached", prova::signed_data(std::nullopt), "!Firma detached: nessun documento da estrarre"},
        Caso{"contenuto_vuoto", prova::signed_data(prova::ottetti({})), "!Contenuto vuoto o non valido"},
        Caso{"segmenti_vuoti", prova::signed_data(prova::ottetti_a_segmenti({{}, {}}, false)),
             "!Contenuto vuoto o non valido"},
        Caso{"segmento_estraneo", prova::signed_data(prova::tlv(0x24, prova::intero(5))),
             "!Contenuto non leggibile in questo file"},
        Caso{"econtent_non_stringa", prova::signed_data(prova::intero(5)), "!Contenuto non leggibile in questo file"},
        Caso{"enveloped", prova::content_info(OID_ENVELOPED, prova::seq({prova::intero(0)})),
             "!Non è una busta CAdES valida"},
        Caso{"data", prova::content_info(OID_DATA, prova::ottetti(prova::bytes("x"))), "!Non è una busta CAdES valida"},
        Caso{"interna_detached", signed_data_di(prova::signed_data(std::nullopt)),
             testo(Bytes::di(prova::signed_data(std::nullopt)))},
        Caso{"interna_base64_resta_testo", signed_data_di(prova::bytes(prova::pem(signed_data_di(prova::bytes("x"))))),
             prova::pem(signed_data_di(prova::bytes("x")))},
        Caso{"marca_con_signed_data", prova::time_stamped_data(signed_data_di(prova::bytes("tsd"))), "tsd"},
        Caso{"marca_con_documento", prova::time_stamped_data(prova::bytes("testo")), "testo"},
        Caso{"marca_con_uri", prova::time_stamped_data(std::nullopt, "http://esempio.it/doc"),
             "!Marca temporale senza documento incorporato"},
        Caso{"marca_vuota", prova::time_stamped_data(Byte{}), "!Marca temporale senza documento incorporato"},
        Caso{"marca_illeggibile", prova::content_info("1.2.840.113549.1.9.16.1.31", prova::seq({prova::bytes("")})),
             "!Marca temporale non leggibile"}),
    [](const testing::TestParamInfo<Caso>& info) { return std::string(info.param.nome); });

TEST(Busta, GliErroriDelDecodificatoreDiconoCosaHaTrovato) {
    EXPECT_EQ(esito({}), "!Busta non leggibile: il file è vuoto");
    EXPECT_EQ(esito(prova::bytes("%PDF-1.7")),
              "!Busta non leggibile (ContentInfo): atteso SEQUENCE, trovato il byte 0x25 (byte 0)");
    // Four base64 letters decode to three bytes of garbage.
    EXPECT_EQ(esito(prova::bytes("QUJD")),
              "!Busta non leggibile (ContentInfo): atteso SEQUENCE, trovato il byte 0x41 (byte 0)");
    // An incomplete group is no base64: the text itself reaches the decoder.
    EXPECT_EQ(esito(prova::bytes("QUJDRA")),
              "!Busta non leggibile (ContentInfo): atteso SEQUENCE, trovato il byte 0x51 (byte 0)");
    // No envelope within three decodings (an envelope encoded four times,
    // base64 of base64 of "PDF-1.7"): the decoder gets what the first
    // decoding gave, as for any text encoded once.
    Byte quattro_volte = signed_data_di(prova::bytes("documento"));
    // The first byte shows how many decodings were kept. An envelope starts with 0x30, which
    // encodes to 'M', then 'T', then 'V', then 'V' again. One decoding of four leaves three
    // encodings, hence 'V', 0x56; keeping the second decoding would have shown 'T', 0x54.
    for (int i = 0; i < 4; ++i) quattro_volte = prova::bytes(prova::base64_a_righe(quattro_volte, 64, "\n"));
    EXPECT_EQ(esito(quattro_volte),
              "!Busta non leggibile (ContentInfo): atteso SEQUENCE, trovato il byte 0x56 (byte 0)");
    // The expected 0x55 is the 'U' that opens the literal, so the inner text must arrive still
    // encoded.
    EXPECT_EQ(esito(prova::bytes(prova::base64_a_righe(prova::bytes("UERGLTEuNw=="), 0, ""))),
              "!Busta non leggibile (ContentInfo): atteso SEQUENCE, trovato il byte 0x55 (byte 0)");
    Byte troncato = signed_data_di(prova::bytes("documento"));
    // The header still declares the old length, three bytes more than remain. Only the start of
    // the message is compared, leaving its ending free to change.
    troncato.resize(troncato.size() - 3);
    EXPECT_EQ(esito(troncato).rfind("!Busta non leggibile (ContentInfo): la lunghezza dichiarata", 0), 0u);
}

TEST(Busta, UnDocumentoPrimitivoNonVieneCopiato) {
    const Byte busta = signed_data_di(prova::bytes("documento"));
    const Esito<Bytes> e = estrai_contenuto(busta);
    ASSERT_TRUE(e.ok());
    EXPECT_EQ(e.valore().memoria, nullptr);
    // With no owner, the result must lie wholly within `busta`. It follows that the input has to
    // outlive the result.
    EXPECT_GE(e.valore().vista.data(), busta.data());
    EXPECT_LE(e.valore().vista.data() + e.valore().vista.size(), busta.data() + busta.size());
}

TEST(Busta, LeFormeDiTestoDannoLoStessoDocumento) {
    const Byte documento = prova::bytes("Il documento firmato.");
    const Byte der = prova::firma(documento);
    const Byte streaming = prova::firma(documento, {.streaming = true});
    // The last input is encoded twice, as lines of base64 inside PEM armour, so it passes only if
    // the text decoding is repeated.
    for (const Byte& input : {der, streaming, prova::bytes(prova::base64_a_righe(der, 0, "")),
                              prova::bytes(prova::base64_a_righe(der, 64, "\r\n")),
                              prova::bytes(prova::base64_a_righe(streaming, 76, "\n")), prova::bytes(prova::pem(der)),
                              prova::bytes(prova::pem(der, "PKCS7")),
                              prova::bytes(prova::pem(prova::bytes(prova::base64_a_righe(der, 64, "\r\n"))))}) {
        EXPECT_EQ(esito(input), "Il documento firmato.");
    }
}

TEST(Busta, BusteVereDiOpenSsl) {
    const Byte documento = prova::bytes("atto");
    EXPECT_EQ(esito(prova::firma(prova::firma(documento))), "atto");
    // The document is known to the test but not carried by a detached signature, so the error is
    // expected even though signing succeeded.
    EXPECT_EQ(esito(prova::firma(documento, {.detached = true})), "!Firma detached: nessun documento da estrarre");
    EXPECT_EQ(esito(prova::cifra(documento)), "!Non è una busta CAdES valida");
    EXPECT_EQ(esito(prova::time_stamped_data(prova::firma(documento, {.streaming = true}))), "atto");
}

// Headers and blank line must come back unchanged: what an envelope holds is a document, even when
// it looks like a message with parts to open.
TEST(Busta, UnaBustaConUnMessaggioMimeDentroNonEUnContenitoreMime) {
    const std::string messaggio = "MIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\nCiao\r\n";
    EXPECT_EQ(esito(signed_data_di(prova::bytes(messaggio))), messaggio);
    EXPECT_EQ(esito(prova::firma(prova::bytes(messaggio))), messaggio);
}

TEST(Busta, UnAnnidamentoAutosimilareSiFermaAlLimite) {
    Byte busta = prova::bytes("fondo");
    // Each round wraps the previous result, so 2000 layers surround the five bytes of "fondo".
    for (int i = 0; i < 2000; ++i) busta = signed_data_di(busta);
    const Esito<Bytes> e = estrai_contenuto(busta);
    ASSERT_TRUE(e.ok());
    // Past the bound the inner envelope is the document, as for any inner failure.
    EXPECT_GT(e.valore().vista.size(), 5u);
    // Together the two bounds say that some layers were removed but not all: more than the 5 bytes
    // at the bottom, less than the full input.
    EXPECT_LT(e.valore().vista.size(), busta.size());
}

}  // namespace
}  // namespace zomirel
