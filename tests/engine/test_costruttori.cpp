// The test builders themselves, where a slip would silently weaken other tests.
#include <gtest/gtest.h>

#include <openssl/cms.h>

#include "tests/support/der.h"
#include "tests/support/fixtures.h"

namespace zomirel::prova {
namespace {

// Compares the output of the DER builders with bytes written out by hand, then has OpenSSL read
// whole envelopes made by them. The small encodings come first, because the envelopes are
// assembled from such pieces. The last tests cover signed envelopes in definite and indefinite
// form and the Base64 text forms.
TEST(CostruttoriDer, LunghezzeInFormaBreveELunga) {
    struct Caso {
        std::size_t n;
        // Tag and length only. Up to 127 the length is one byte; above that, the first byte is
        // 0x80 plus the number of length bytes, so 256 gives 82 01 00.
        Byte intestazione;
    } casi[] = {
        {0, {0x04, 0x00}},
        {127, {0x04, 0x7F}},
        {128, {0x04, 0x81, 0x80}},
        {255, {0x04, 0x81, 0xFF}},
        {256, {0x04, 0x82, 0x01, 0x00}},
        {65536, {0x04, 0x83, 0x01, 0x00, 0x00}},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.n);
        const Byte out = ottetti(Byte(c.n, 0xAB));
        ASSERT_EQ(out.size(), c.intestazione.size() + c.n);
        EXPECT_EQ(Byte(out.begin(), out.begin() + static_cast<long>(c.intestazione.size())), c.intestazione);
    }
}

TEST(CostruttoriDer, OidEInteri) {
    // The first two arcs share one number, 40 times the first plus the second: 1.2 gives 42, or
    // 2A. Larger arcs use seven bits per byte, with the high bit set on all but the last, so 840
    // gives 86 48.
    EXPECT_EQ(oid("1.2.840.113549.1.7.2"), (Byte{0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02}));
    EXPECT_EQ(oid("2.5.4.3"), (Byte{0x06, 0x03, 0x55, 0x04, 0x03}));
    // The first two arcs of joint-iso-itu-t may exceed 127 together.
    EXPECT_EQ(oid("2.999.1"), (Byte{0x06, 0x03, 0x88, 0x37, 0x01}));

    EXPECT_EQ(intero(0), (Byte{0x02, 0x01, 0x00}));
    EXPECT_EQ(intero(127), (Byte{0x02, 0x01, 0x7F}));
    // The leading zero is needed because 80 alone would be read as -128.
    EXPECT_EQ(intero(128), (Byte{0x02, 0x02, 0x00, 0x80}));
    EXPECT_EQ(intero(-1), (Byte{0x02, 0x01, 0xFF}));
    EXPECT_EQ(intero(-129), (Byte{0x02, 0x02, 0xFF, 0x7F}));
}

TEST(CostruttoriDer, StringheSegmentateEIndefinite) {
    // Tag 24 is an octet string made of parts. Its length 7 is the sum of 3 and 4, the two inner
    // strings with their headers.
    EXPECT_EQ(ottetti_a_segmenti({{0x01}, {0x02, 0x03}}, false),
              (Byte{0x24, 0x07, 0x04, 0x01, 0x01, 0x04, 0x02, 0x02, 0x03}));
    // With length byte 80 the end is marked by two zero bytes.
    EXPECT_EQ(ottetti_a_segmenti({{0x01}}, true), (Byte{0x24, 0x80, 0x04, 0x01, 0x01, 0x00, 0x00}));
}

// OpenSSL must read what the hand assembler writes as a SignedData.
TEST(CostruttoriDer, SignedDataLeggibileDaOpenssl) {
    const Byte busta = signed_data(ottetti(bytes("ciao")), der(certificato()), signer_info_seriale({0x01}));
    const unsigned char* p = busta.data();
    CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(busta.size()));
    ASSERT_NE(cms, nullptr);
    // The parser moves p past what it has read, so reaching the end shows that the outer length
    // covers every byte.
    EXPECT_EQ(p, busta.data() + busta.size());
    // The content still belongs to cms, so it must be read before cms is freed.
    ASN1_OCTET_STRING** contenuto = CMS_get0_content(cms);
    ASSERT_TRUE(contenuto != nullptr && *contenuto != nullptr);
    EXPECT_EQ(ASN1_STRING_length(*contenuto), 4);
    CMS_ContentInfo_free(cms);
}

TEST(CostruttoriFixture, FirmaInStreamingEBer) {
    const Byte documento = bytes("documento firmato");
    const Byte der_busta = firma(documento);
    OpzioniFirma in_streaming;
    in_streaming.streaming = true;
    const Byte ber_busta = firma(documento, in_streaming);
    EXPECT_EQ(der_busta[1] & 0x80, 0x80);  // long definite form
    EXPECT_NE(der_busta[1], 0x80);
    EXPECT_EQ(ber_busta[1], 0x80);  // indefinite
    // OpenSSL reads both and finds the same document.
    for (const Byte* b : {&der_busta, &ber_busta}) {
        // A separate pointer is passed because d2i advances it, while b must stay at the start.
        const unsigned char* p = b->data();
        CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(b->size()));
        ASSERT_NE(cms, nullptr);
        ASN1_OCTET_STRING** contenuto = CMS_get0_content(cms);
        ASSERT_TRUE(contenuto != nullptr && *contenuto != nullptr);
        EXPECT_EQ(Byte(ASN1_STRING_get0_data(*contenuto),
                       ASN1_STRING_get0_data(*contenuto) + ASN1_STRING_length(*contenuto)),
                  documento);
        CMS_ContentInfo_free(cms);
    }
}

TEST(CostruttoriFixture, TestiBase64) {
    const Byte dati = bytes("abcdef");  // "YWJjZGVm"
    // A width of 0 means no line breaks.
    EXPECT_EQ(base64_a_righe(dati, 0, ""), "YWJjZGVm");
    // The eight characters split as 3, 3 and 2, and the short last line gets its ending too.
    EXPECT_EQ(base64_a_righe(dati, 3, "\r\n"), "YWJ\r\njZG\r\nVm\r\n");
    EXPECT_EQ(pem(dati, "PKCS7"), "-----BEGIN PKCS7-----\nYWJjZGVm\n-----END PKCS7-----\n");
}

}  // namespace
}  // namespace zomirel::prova
