/*
 * Checks the BER reader: single elements, nested and truncated structures, error texts, joined
 * string segments and the canonical form of integers. Inputs are written as hex and turned into
 * bytes by esa, and in_esa turns results back so that a failed comparison is legible. Two tables
 * drive the parameterised tests, while the plain tests cover what a row cannot say, such as a
 * reader obtained from inside another. The byte vectors must outlive the elements read from them,
 * whose contents can be views of the input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ber.h"

namespace zomirel::ber {
namespace {

std::vector<std::uint8_t> esa(const std::string& testo) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < testo.size(); i += 2) {
        // A space moves the index by one instead of two: in "04 02" the space at 2 sets i to 1,
        // the loop makes it 3, and "02" is read next. A lone last digit is ignored.
        if (testo[i] == ' ') {
            --i;
            continue;
        }
        out.push_back(static_cast<std::uint8_t>(std::stoul(testo.substr(i, 2), nullptr, 16)));
    }
    return out;
}

std::string in_esa(Span s) {
    static const char* cifre = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : s) {
        out += cifre[b >> 4];
        out += cifre[b & 15];
    }
    return out;
}

struct CasoElemento {
    const char* nome;
    const char* input;
    bool ok;
    Tag tag;
    const char* contenuto;  // hex of the contents when ok
    std::size_t resto;      // bytes left after the element
};

class ElementoTest : public testing::TestWithParam<CasoElemento> {};

TEST_P(ElementoTest, LeggeOFallisceSenzaMuoversi) {
    const CasoElemento& c = GetParam();
    const auto dati = esa(c.input);
    std::string errore;
    Lettore lettore(dati, &errore);
    Elemento e;
    ASSERT_EQ(lettore.leggi_elemento(e), c.ok) << errore;
    if (c.ok) {
        EXPECT_EQ(e.tag, c.tag);
        EXPECT_EQ(in_esa(e.contenuto), c.contenuto);
        EXPECT_EQ(lettore.resto(), c.resto);
        // The whole element includes its header and, for the indefinite form, its end marker: the
        // row "indefinita" has 8 bytes, of which 7 belong to the element and 1 is left.
        EXPECT_EQ(e.intero.size() + c.resto, dati.size());
    } else {
        // A failed read must leave the reader where it was, so the remainder is still the full
        // input.
        EXPECT_EQ(lettore.resto(), dati.size());
        EXPECT_FALSE(errore.empty());
    }
}

// Contents of an indefinite element exclude its own closing 00 00 but keep those of its children,
// as "indefinita_annidata" shows. In "tag_alto" the bytes 81 01 carry seven bits each, so the
// number is 1 * 128 + 1 = 129. A padded length is accepted with four length bytes but refused with
// nine, even though its value is only 1. Test names come from `nome`, so each must be unique and a
// valid identifier.
INSTANTIATE_TEST_SUITE_P(
    Casi, ElementoTest,
    testing::Values(CasoElemento{"breve", "04 02 AA BB", true, OCTET_STRING, "AABB", 0},
                    CasoElemento{"con_resto", "02 01 05 FF", true, INTEGER, "05", 1},
                    CasoElemento{"lunga", "04 81 02 AA BB", true, OCTET_STRING, "AABB", 0},
                    CasoElemento{"lunga_non_minima", "04 84 00 00 00 01 AA", true, OCTET_STRING, "AA", 0},
                    CasoElemento{"indefinita", "30 80 02 01 01 00 00 05", true, SEQUENCE, "020101", 1},
                    CasoElemento{"indefinita_annidata", "30 80 30 80 02 01 01 00 00 00 00", true, SEQUENCE,
                                 "30800201010000", 0},
                    CasoElemento{"tag_alto", "9F 81 01 01 AA", true, CONTESTO | 129, "AA", 0},
                    CasoElemento{"vuoto", "", false, 0, "", 0},
                    CasoElemento{"troncato", "04 05 AA BB", false, 0, "", 0},
                    CasoElemento{"lunghezza_2_alla_63", "04 88 80 00 00 00 00 00 00 00 AA", false, 0, "", 0},
                    CasoElemento{"lunghezza_troppe_cifre", "04 89 00 00 00 00 00 00 00 00 01 AA", false, 0, "", 0},
                    CasoElemento{"lunghezza_riservata", "04 FF", false, 0, "", 0},
                    CasoElemento{"indefinita_senza_fine", "30 80 02 01 01", false, 0, "", 0},
                    CasoElemento{"indefinita_primitiva", "04 80 AA 00 00", false, 0, "", 0},
                    CasoElemento{"figlio_troncato", "30 80 02 05 01 00 00", false, 0, "", 0},
                    CasoElemento{"tag_alto_troncato", "9F 81", false, 0, "", 0}),
    [](const testing::TestParamInfo<CasoElemento>& info) { return std::string(info.param.nome); });

TEST(Lettore, IndefiniteAnnidateOltreIlLimiteFalliscono) {
    std::vector<std::uint8_t> dati;
    // Every opening has its matching end marker, so the structure is well formed and depth is the
    // one thing left to refuse. The message is checked to prove that this was the reason.
    for (int i = 0; i < 200; ++i) dati.insert(dati.end(), {0x30, 0x80});
    for (int i = 0; i < 200; ++i) dati.insert(dati.end(), {0x00, 0x00});
    std::string errore;
    Lettore lettore(dati, &errore);
    Elemento e;
    EXPECT_FALSE(lettore.leggi_elemento(e));
    EXPECT_NE(errore.find("annidamento troppo profondo"), std::string::npos);
}

TEST(Lettore, OgniTroncamentoDiUnaStrutturaFallisce) {
    const auto dati = esa("30 80 06 03 2A 03 04 A0 80 24 80 04 01 41 04 02 42 43 00 00 00 00 00 00");
    Elemento e;
    ASSERT_TRUE(Lettore(dati).leggi_elemento(e));
    // The last two bytes close the outer sequence, so even the longest prefix, 23 of 24 bytes,
    // lacks a complete end marker.
    for (std::size_t n = 0; n < dati.size(); ++n) {
        Lettore troncato(Span(dati).first(n));
        EXPECT_FALSE(troncato.leggi_elemento(e)) << "lunghezza " << n;
    }
}

TEST(Lettore, LeggiConTagSbagliatoDiceCosaAspettavaEDove) {
    const auto dati = esa("30 03 04 01 AA");
    std::string errore;
    Lettore lettore(dati, &errore);
    Lettore sequenza;
    ASSERT_TRUE(lettore.leggi(SEQUENCE, sequenza));
    Elemento e;
    // The inner reader reports into the string given to the outer one, and counts positions from
    // the start of the whole input: the unexpected 04 is at byte 2, not byte 0. The three bytes
    // stay unread, so a caller can try another tag.
    EXPECT_FALSE(sequenza.leggi(INTEGER, e));
    EXPECT_EQ(errore, "atteso INTEGER, trovato il byte 0x04 (byte 2)");
    EXPECT_EQ(sequenza.resto(), 3u);
}

TEST(Lettore, IlPrimoErroreResta) {
    const auto dati = esa("02 01 01");
    std::string errore;
    Lettore lettore(dati, &errore);
    Elemento e;
    EXPECT_FALSE(lettore.leggi(OID, e));
    // A second failure returns false like the first but must not replace its message, which names
    // the original cause.
    EXPECT_FALSE(lettore.fallisci("altro"));
    EXPECT_EQ(errore, "atteso OBJECT IDENTIFIER, trovato il byte 0x02 (byte 0)");
}

struct CasoOttetti {
    const char* nome;
    const char* input;
    bool ok;
    const char* ottetti;
    bool vista;  // a primitive string is a view of the input, not a copy
};

class OttettiTest : public testing::TestWithParam<CasoOttetti> {};

TEST_P(OttettiTest, UnisceISegmenti) {
    const CasoOttetti& c = GetParam();
    const auto dati = esa(c.input);
    Elemento e;
    ASSERT_TRUE(Lettore(dati).leggi_elemento(e));
    Bytes out;
    ASSERT_EQ(ottetti(e, out, Bytes::di(dati)), c.ok);
    if (!c.ok) return;
    EXPECT_EQ(in_esa(out.vista), c.ottetti);
    // Joining segments needs memory of its own, while a primitive string borrows the input. The
    // empty constructed string still counts as owned, so ownership tells the two apart even when
    // there are no bytes.
    EXPECT_EQ(out.memoria == nullptr, c.vista);
}

// Tag 24 is 04 with the constructed bit 20 added. Segments may themselves be constructed, but a
// child that is not an octet string makes the whole join fail.
INSTANTIATE_TEST_SUITE_P(
    Casi, OttettiTest,
    testing::Values(CasoOttetti{"primitiva", "04 03 41 42 43", true, "414243", true},
                    CasoOttetti{"costruita", "24 06 04 01 41 04 01 42", true, "4142", false},
                    CasoOttetti{"costruita_indefinita", "24 80 04 01 41 04 01 42 00 00", true, "4142", false},
                    CasoOttetti{"segmenti_annidati", "24 08 24 03 04 01 41 04 01 42", true, "4142", false},
                    CasoOttetti{"costruita_vuota", "24 00", true, "", false},
                    CasoOttetti{"segmento_estraneo", "24 03 02 01 41", false, "", false},
                    CasoOttetti{"non_stringa", "02 01 41", false, "", false}),
    [](const testing::TestParamInfo<CasoOttetti>& info) { return std::string(info.param.nome); });

// A leading byte goes only if the sign survives without it. 00 80 is 128 and keeps its zero,
// because 80 alone means -128; FF 7F is -129 and keeps its FF, because 7F alone is 127.
TEST(InteroCanonico, NumeriUgualiConfrontanoUguali) {
    EXPECT_EQ(intero_canonico(esa("00 00 7F")), esa("7F"));
    EXPECT_EQ(intero_canonico(esa("00 80")), esa("00 80"));
    EXPECT_EQ(intero_canonico(esa("FF FF 80")), esa("80"));
    EXPECT_EQ(intero_canonico(esa("FF 7F")), esa("FF 7F"));
    EXPECT_EQ(intero_canonico(esa("00")), esa("00"));
    EXPECT_TRUE(intero_canonico({}).empty());
}

}  // namespace
}  // namespace zomirel::ber
