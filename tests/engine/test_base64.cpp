#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/base64.h"
#include "tests/support/der.h"
#include "tests/support/fixtures.h"

namespace zomirel {
namespace {

using prova::Byte;

Byte decodifica(const Byte& input) {
    const Bytes out = _forse_base64(Bytes::di(input));
    return Byte(out.vista.begin(), out.vista.end());
}

// The pre-pass handed back its very input: same view, same owner, no copy.
void resta_com_e(const Bytes& input) {
    const Bytes out = _forse_base64(input);
    EXPECT_EQ(out.vista.data(), input.vista.data());
    EXPECT_EQ(out.vista.size(), input.vista.size());
    EXPECT_EQ(out.memoria, input.memoria);
}

Byte busta() {
    return prova::firma(prova::bytes("Il documento firmato."));
}

TEST(Base64, OgniFormaDiTestoDaLaStessaBusta) {
    const Byte der = busta();
    const std::string una_riga = prova::base64_a_righe(der, 0, "");
    struct Caso {
        const char* nome;
        std::string testo;
    } casi[] = {
        {"una_riga", una_riga},
        {"righe_64_crlf", prova::base64_a_righe(der, 64, "\r\n")},
        {"righe_76_lf", prova::base64_a_righe(der, 76, "\n")},
        {"righe_solo_cr", prova::base64_a_righe(der, 64, "\r")},
        {"pem", prova::pem(der)},
        {"pem_pkcs7_tra_spazi", "\r\n\t " + prova::pem(der, "PKCS7") + "\n\n  \r\n"},
        {"armatura_rientrata",
         "  -----BEGIN CMS-----\r\n" + prova::base64_a_righe(der, 64, "\r\n") + "\t-----END CMS-----\r\n"},
        {"a_capo_vt", prova::base64_a_righe(der, 16, "\v")},
        {"a_capo_ff", prova::base64_a_righe(der, 20, "\f")},
        {"separatori_ascii", una_riga.substr(0, 8) + "\x1c" + una_riga.substr(8, 8) + "\x1d" + una_riga.substr(16, 8) +
                                 "\x1e" + una_riga.substr(24)},
        {"spazi_e_tab_dentro", una_riga.substr(0, 5) + " \t " + una_riga.substr(5, 7) + "\t" + una_riga.substr(12)},
        {"bordi_0x1f", "\x1f " + una_riga + "\x1f"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(decodifica(prova::bytes(c.testo)), der);
    }
}

// Base64 text in lines ending in `fine_riga`, as the pre-pass reads it.
Byte a_righe(const Byte& dati, std::string_view fine_riga) {
    return prova::bytes(prova::base64_a_righe(dati, 64, fine_riga));
}

TEST(Base64, UnaBustaCodificataDueOTreVolte) {
    const Byte der = busta();
    struct Caso {
        const char* nome;
        Byte testo;
    } casi[] = {
        {"due_volte_lf", a_righe(a_righe(der, "\n"), "\n")},
        {"due_volte_crlf", a_righe(a_righe(der, "\r\n"), "\r\n")},
        {"due_volte_pem_fuori", prova::bytes(prova::pem(a_righe(der, "\r\n")))},
        {"due_volte_pem_dentro", a_righe(prova::bytes(prova::pem(der)), "\r\n")},
        {"tre_volte_lf", a_righe(a_righe(a_righe(der, "\n"), "\n"), "\n")},
        {"tre_volte_crlf", a_righe(a_righe(a_righe(der, "\r\n"), "\r\n"), "\r\n")},
        {"tre_volte_misto", prova::bytes(prova::pem(a_righe(a_righe(der, "\n"), "\r\n")))},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(decodifica(c.testo), der);
    }
}

// Without an envelope at most three passes down, the later passes (which
// decode in place) leave no trace: the result is the first decoding.
TEST(Base64, SenzaBustaEntroTrePassaggiVieneIlPrimo) {
    const Byte pdf = prova::bytes("%PDF-1.7 nessuna busta");
    Byte lungo = a_righe(Byte(200000, 0x5a), "\n");  // the second pass fails past its first blocks
    lungo.push_back('!');
    const Byte quattro_volte = a_righe(a_righe(a_righe(busta(), "\n"), "\n"), "\n");
    struct Caso {
        const char* nome;
        Byte primo;  // what the first pass gives
    } casi[] = {
        {"quattro_volte", quattro_volte},
        {"due_volte_senza_busta", a_righe(pdf, "\r\n")},
        {"tre_volte_senza_busta", a_righe(a_righe(pdf, "\n"), "\n")},
        {"seconda_decodifica_interrotta", lungo},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(decodifica(a_righe(c.primo, "\r\n")), c.primo);
    }
}

TEST(Base64, GruppiCompletiEPad) {
    struct Caso {
        std::string testo;
        std::string atteso;
    } casi[] = {
        {"QUJD", "ABC"},  // four plain letters: three bytes, garbage or not
        {"QUI=", "AB"},           {"QQ==", "A"},
        {"QUJD QQ==", "ABCA"},    {"QQ=\r\n=", "A"},  // the pad may be split by a line break
        {"+/+/", "\xfb\xff\xbf"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.testo);
        EXPECT_EQ(decodifica(prova::bytes(c.testo)), prova::bytes(c.atteso));
    }
}

TEST(Base64, TestoNonBase64RestaComE) {
    const char* const casi[] = {
        "QUJDRA",                                     // incomplete group
        "QUJ",                                        //
        "QU=D",                                       // pad inside the last group
        "QQ==QUJD",                                   // pad inside the text
        "Q===",                                       // three pads
        "QUJD!",                                      // a character outside the alphabet
        "QUJD\x1fQUJD",                               // 0x1F inside is no whitespace to drop
        "QUJD-----",                                  // dashes that do not begin a line
        "",                                           //
        " \r\n\t\v ",                                 // nothing left after trimming
        "-----BEGIN CMS-----\n-----END CMS-----\n",   // armour only
        "QUJD\xc3\xa8",                               // a byte from 0x80 up
        "-----BEGIN \xe8-----\nQUJD\n-----END-----",  // even inside an armour line
        "%PDF-1.7",
    };
    for (const char* testo : casi) {
        SCOPED_TRACE(testo);
        const Byte input = prova::bytes(testo);
        resta_com_e(Bytes::di(input));
    }
}

TEST(Base64, UnaBustaDerTornaIndietroSenzaCopia) {
    const Byte der = busta();
    resta_com_e(Bytes::di(der));
    // Bytes the engine owns keep their owner.
    resta_com_e(Bytes::possedute(der));
}

// Large texts are decoded a block at a time; the blocks must join seamlessly,
// with the pad falling exactly at the end of a block too.
TEST(Base64, TestiGrandiADistanzaDiBlocco) {
    for (std::size_t n : {49151u, 49152u, 49153u, 300000u}) {
        SCOPED_TRACE(n);
        Byte dati(n);
        for (std::size_t i = 0; i < n; ++i) dati[i] = static_cast<std::uint8_t>(i * 7919 >> 3);
        EXPECT_EQ(decodifica(prova::bytes(prova::base64_a_righe(dati, 0, ""))), dati);
        EXPECT_EQ(decodifica(prova::bytes(prova::pem(dati))), dati);
    }
}

}  // namespace
}  // namespace zomirel
