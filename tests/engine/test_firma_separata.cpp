// Detached signatures beside their documents (contratto.pdf +
// contratto.pdf.p7s): their signers, and with the integrity check their
// answer against the document of the same name; rows keep their status.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "engine/estrazione.h"
#include "engine/firma_separata.h"
#include "tests/support/cartella_temporanea.h"
#include "tests/support/file_prova.h"
#include "tests/support/fixtures.h"

namespace zomirel {
namespace {

namespace sfs = std::filesystem;
using prova::bytes;
using prova::CartellaTemporanea;

// Indexes the rows by relative path, so that tests can look them up whatever their order. A failed
// run becomes an exception, as ASSERT needs a void function. The pair builds its key before its
// value, so rel is copied before the row is moved from.
std::map<std::string, RigaRisultato> estrai(const sfs::path& radice, OpzioniEstrazione opzioni) {
    Esito<RisultatoEstrazione> esito = elabora_cartella(radice, opzioni);
    if (!esito.ok()) throw std::runtime_error(esito.errore());
    std::map<std::string, RigaRisultato> righe;
    for (RigaRisultato& riga : esito.valore().righe) righe.emplace(riga.rel, std::move(riga));
    return righe;
}

TEST(FirmeSeparate, ControllataSulDocumentoDelloStessoNome) {
    // The same signature meets its document, a copy with one letter changed, and no document. A
    // missing document is not a failed check: the answer is that it could not be verified, with
    // the reason.
    const struct {
        const char* nome;
        const char* documento;  // nullptr: absent
        StatoIntegrita stato;
        std::string motivo;
    } casi[] = {
        {"integra", "%PDF contratto", StatoIntegrita::INTEGRA, ""},
        {"documento alterato", "%PDF contrattO", StatoIntegrita::ALTERATA,
         "l'impronta indicata nella firma non corrisponde al documento"},
        {"documento assente", nullptr, StatoIntegrita::NON_VERIFICABILE, "documento assente"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        CartellaTemporanea t;
        prova::scrivi(t / "in/contratto.pdf.p7s", prova::firma(bytes("%PDF contratto"), {.detached = true}));
        if (caso.documento) prova::scrivi(t / "in/contratto.pdf", caso.documento);
        auto righe = estrai(t / "in", {.verifica_integrita = true, .firme_separate = true});
        const RigaRisultato& firma = righe.at("contratto.pdf.p7s");
        // Whatever the check answers, the file is copied as usual: an altered document changes the
        // signer's verdict, not the status of the row.
        EXPECT_EQ(firma.stato, Stato::COPIATO);
        EXPECT_EQ(firma.firma_separata_di, "contratto.pdf");
        ASSERT_EQ(firma.firme.size(), 1u);
        EXPECT_EQ(firma.firme[0].nome, "Mario Rossi");
        ASSERT_TRUE(firma.firme[0].integrita);
        EXPECT_EQ(firma.firme[0].integrita->stato, caso.stato);
        EXPECT_EQ(firma.firme[0].integrita->motivo, caso.motivo);
        EXPECT_EQ(verdetto_complessivo(firma.firme).stato, caso.stato);
        if (caso.documento) {
            // The signers belong to the row of the .p7s; the document is copied as an ordinary
            // file with none of its own.
            EXPECT_EQ(righe.at("contratto.pdf").stato, Stato::COPIATO);
            EXPECT_TRUE(righe.at("contratto.pdf").firme.empty());
        }
    }
}

TEST(FirmeSeparate, SenzaControlloISoliFirmatariESpentaNulla) {
    CartellaTemporanea t;
    const prova::Certificato anna = prova::certificato({.cn = "Anna Bianchi", .seriale_hex = "02"});
    // The upper-case extension must be recognised too, and removed to obtain atto.odt.
    prova::scrivi(t / "in/atto.odt.P7S",
                  prova::firma(bytes("atto"), {.firmatari = {prova::certificato(), anna}, .detached = true}));
    prova::scrivi(t / "in/atto.odt", "atto");

    // With copia_altri off the signature is not copied, yet its signers are still read. The row is
    // taken by value because the map it comes from is a temporary that ends with this statement.
    const RigaRisultato accesa = estrai(t / "in", {.copia_altri = false, .firme_separate = true}).at("atto.odt.P7S");
    EXPECT_EQ(accesa.stato, Stato::SALTATO);
    EXPECT_EQ(accesa.firma_separata_di, "atto.odt");
    // A multiset compares the names without relying on the order of the signers in the envelope,
    // and would still notice a repeated one.
    std::multiset<std::string> nomi;
    for (const InfoFirma& f : accesa.firme) {
        nomi.insert(f.nome);
        EXPECT_FALSE(f.integrita);
    }
    EXPECT_EQ(nomi, (std::multiset<std::string>{"Anna Bianchi", "Mario Rossi"}));

    // The integrity check alone does not turn on detached signatures: without firme_separate the
    // row names no document and no signers.
    const RigaRisultato spenta = estrai(t / "in", {.verifica_integrita = true}).at("atto.odt.P7S");
    EXPECT_TRUE(spenta.firme.empty());
    EXPECT_EQ(spenta.firma_separata_di, "");
}

}  // namespace
}  // namespace zomirel
