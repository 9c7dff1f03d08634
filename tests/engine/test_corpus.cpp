// Real signed files written by other tools, read in place from the folder
// named by ZOMIREL_CORPUS, against the expectations in its expected.json.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "engine/busta.h"
#include "engine/classifica.h"
#include "engine/firme.h"
#include "tests/support/file_prova.h"

namespace zomirel {
namespace {

namespace fs = std::filesystem;

// Checks classification, extraction and the list of signers against a JSON list with one entry per
// file. The fixture loads that list before each test and skips the test when the folder or the
// list is not available. An extracted document is compared by size and by SHA-256 in lowercase
// hexadecimal, so the list need not hold the document itself. A file expected to fail is compared
// by its error message, which MESSAGGI gives for each kind of error.
std::string sha256(Span dati) {
    unsigned char impronta[EVP_MAX_MD_SIZE];
    unsigned int lunghezza = 0;
    EVP_Digest(dati.data(), dati.size(), impronta, &lunghezza, EVP_sha256(), nullptr);
    static const char* cifre = "0123456789abcdef";
    std::string out;
    // The high half of each byte comes first, so 0xA7 becomes "a7". Only the length reported by
    // the digest is used, as the buffer has room for longer ones.
    for (unsigned int i = 0; i < lunghezza; ++i) {
        out += cifre[impronta[i] >> 4];
        out += cifre[impronta[i] & 15];
    }
    return out;
}

// The minimum keeps the range inside documents shorter than 4096 bytes. A marker that runs past
// that point is not found.
bool ha_marcatore_fattura(Span documento) {
    const std::string inizio(documento.begin(), documento.begin() + std::min<std::size_t>(documento.size(), 4096));
    return inizio.find("FatturaElettronica") != std::string::npos;
}

// Messages are compared in full, so a change of wording must be made here too. The kind
// decode_error has no entry because only the start of its message is fixed.
const std::map<std::string, std::string> MESSAGGI = {
    {"detached", "Firma detached: nessun documento da estrarre"},
    {"not_signed_data", "Non è una busta CAdES valida"},
    {"mime_no_envelope", "Contenitore MIME senza busta firmata leggibile"},
    {"content_unreadable", "Contenuto non leggibile in questo file"},
    {"empty_content", "Contenuto vuoto o non valido"},
    {"tsd_unreadable", "Marca temporale non leggibile"},
    {"tsd_no_content", "Marca temporale senza documento incorporato"},
};

class CorpusTest : public testing::Test {
protected:
    // A skip in SetUp also keeps the test body from running, so the tests never see an empty list.
    void SetUp() override {
        const char* cartella = std::getenv("ZOMIREL_CORPUS");
        if (cartella == nullptr || !fs::exists(fs::path(cartella) / "expected.json")) {
            GTEST_SKIP() << "ZOMIREL_CORPUS non indicato";
        }
        radice_ = cartella;
        std::ifstream in(radice_ / "expected.json");
        attesi_ = nlohmann::json::parse(in);
    }

    // The paths in the list are relative to this folder.
    fs::path radice_;
    nlohmann::json attesi_;
};

TEST_F(CorpusTest, OgniFileDaIlDocumentoOLErroreAttesi) {
    for (const auto& atteso : attesi_) {
        const std::string nome = atteso["path"];
        SCOPED_TRACE(nome);
        const fs::path percorso = radice_ / nome;
        EXPECT_EQ(nome_tipo(_classifica(percorso)), atteso["classified_by_name"].get<std::string>());
        // A plain invoice has no envelope to open, so the extraction checks below do not apply.
        if (atteso["kind"] == "fatturapa-xml") {
            EXPECT_TRUE(e_fattura_elettronica(percorso));
            continue;
        }
        const auto dati = prova::leggi_byte(percorso);
        const Esito<Bytes> documento = estrai_contenuto(dati);
        // A null error_kind means that extraction must succeed. The ASSERT lines end the whole
        // test, so after such a failure the remaining files are not examined.
        if (atteso["error_kind"].is_null()) {
            ASSERT_TRUE(documento.ok()) << documento.errore();
            EXPECT_EQ(documento.valore().vista.size(), atteso["document_size"].get<std::size_t>());
            EXPECT_EQ(sha256(documento.valore().vista), atteso["document_sha256"].get<std::string>());
            EXPECT_EQ(ha_marcatore_fattura(documento.valore().vista), atteso["document_is_fattura"].get<bool>());
        } else if (atteso["error_kind"] == "decode_error") {
            ASSERT_FALSE(documento.ok());
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test.
            EXPECT_EQ(documento.errore().rfind("Busta non leggibile", 0), 0u) << documento.errore();
        } else {
            ASSERT_FALSE(documento.ok());
            EXPECT_EQ(documento.errore(), MESSAGGI.at(atteso["error_kind"]));
        }
    }
}

TEST_F(CorpusTest, OgniFileElencaIFirmatariAttesi) {
    for (const auto& atteso : attesi_) {
        const std::string nome = atteso["path"];
        SCOPED_TRACE(nome);
        const auto firme = estrai_info_firma(prova::leggi_byte(radice_ / nome));
        // Every entry needs a list of signers, empty where none is expected. The sizes must agree
        // before the loop uses the same index on both sides, and the order counts.
        ASSERT_EQ(firme.size(), atteso["signers"].size());
        for (std::size_t i = 0; i < firme.size(); ++i) {
            EXPECT_EQ(firme[i].nome, atteso["signers"][i]["name"].get<std::string>());
            EXPECT_EQ(firme[i].scade, atteso["signers"][i]["not_after"].get<std::string>());
            // Validity is known exactly when the expiry date is: a date of "?" must come with no
            // value at all, not with false.
            EXPECT_EQ(firme[i].valida.has_value(), firme[i].scade != "?");
        }
    }
}

}  // namespace
}  // namespace zomirel
