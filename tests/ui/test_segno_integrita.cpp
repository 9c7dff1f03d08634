// The mark of a document row: the worst answer of its file, and the lines
// that explain it, bounded for a file with thousands of countersignatures.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/finestra/segno_integrita.h"

namespace zomirel {
namespace {

// The three answers a check can give. The second field is the reason, printed in brackets after
// the answer, as in "non verificabile (certificato assente)"; an empty one leaves the bare word
// "integra".
const Integrita INTEGRA{StatoIntegrita::INTEGRA, ""};
const Integrita ALTERATA{StatoIntegrita::ALTERATA, "firma non corrispondente"};
const Integrita NON_VERIFICABILE{StatoIntegrita::NON_VERIFICABILE, "certificato assente"};

// A signer with nullopt has not been checked, which differs from NON_VERIFICABILE, where a check
// was made and gave no answer.
InfoFirma firmatario(const char* nome, std::optional<Integrita> integrita) {
    return {nome, true, "31/12/2030", std::move(integrita)};
}

// The marks passed here belong to the file as a whole; those of a single signature are set on its
// InfoFirma instead. Both kinds count towards the verdict.
RigaRisultato estratto(std::vector<InfoFirma> firme, std::vector<MarcaTemporale> marche = {}) {
    return {Stato::ESTRATTO, "a.pdf.p7m", "", std::move(firme), "/uscita/a.pdf", std::move(marche)};
}

// ALTERATA beats NON_VERIFICABILE, which beats INTEGRA, and NESSUNO is left for a row with no
// answer at all. Nested answers weigh as much as direct ones: Rossi is intact, yet the altered
// countersignature of Bianchi decides the row.
TEST(SegnoIntegrita, DecideLaRispostaPeggioreDelFile) {
    InfoFirma controfirmato = firmatario("Rossi", INTEGRA);
    controfirmato.controfirme = {firmatario("Bianchi", ALTERATA)};
    InfoFirma marcato = firmatario("Rossi", INTEGRA);
    marcato.marche = {{"12/03/2024 10:15 UTC", "TSA", NON_VERIFICABILE}};
    const struct {
        const char* nome;
        RigaRisultato riga;
        SegnoIntegrita atteso;
    } casi[] = {
        {"non verificato", estratto({firmatario("Rossi", std::nullopt)}), SegnoIntegrita::NESSUNO},
        {"copiato", {Stato::COPIATO, "b.txt", "", {}, "/uscita/b.txt"}, SegnoIntegrita::NESSUNO},
        {"integro", estratto({firmatario("Rossi", INTEGRA)}), SegnoIntegrita::INTEGRA},
        {"un firmatario su due alterato", estratto({firmatario("Rossi", INTEGRA), firmatario("Verdi", ALTERATA)}),
         SegnoIntegrita::ALTERATA},
        {"alterata vince su non verificabile",
         estratto({firmatario("Rossi", NON_VERIFICABILE), firmatario("Verdi", ALTERATA)}), SegnoIntegrita::ALTERATA},
        {"controfirma alterata", estratto({controfirmato}), SegnoIntegrita::ALTERATA},
        {"marca della firma non verificabile", estratto({marcato}), SegnoIntegrita::NON_VERIFICABILE},
        {"marca del file alterata", estratto({firmatario("Rossi", INTEGRA)}, {{"", "Sconosciuto", ALTERATA}}),
         SegnoIntegrita::ALTERATA},
        {"solo la marca del file", estratto({}, {{"", "Sconosciuto", INTEGRA}}), SegnoIntegrita::INTEGRA},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        const VerdettoDocumento verdetto = verdetto_documento(caso.riga, "it");
        EXPECT_EQ(verdetto.segno, caso.atteso);
        // The lines are empty exactly when there is no mark, so a mark never comes without its
        // explanation.
        EXPECT_EQ(verdetto.righe.empty(), caso.atteso == SegnoIntegrita::NESSUNO);
    }
}

TEST(SegnoIntegrita, MigliaiaDiControfirmeMostranoVentiRigheEUnConteggio) {
    InfoFirma firmato = firmatario("Rossi", INTEGRA);
    // One signature and 5000 countersignatures make 5001 detail lines. Twenty are kept, so the
    // last line counts 5001 - 20 = 4981, and the headline brings the total to 1 + 20 + 1 = 22.
    firmato.controfirme.assign(5000, firmatario("Sconosciuto", NON_VERIFICABILE));

    const VerdettoDocumento verdetto = verdetto_documento(estratto({firmato}), "en");

    // An assertion, since the lines below index into the vector.
    ASSERT_EQ(verdetto.righe.size(), 22u);
    EXPECT_EQ(verdetto.righe.front(), "Integrity cannot be checked");
    // With "en" the headline and the closing count are in English, while the detail lines keep
    // their Italian wording. The two leading spaces of the next one place the countersignature
    // under its signature.
    EXPECT_EQ(verdetto.righe[1], "firma di Rossi, busta 1: integra");
    EXPECT_EQ(verdetto.righe[2], "  controfirma di Sconosciuto: non verificabile (certificato assente)");
    EXPECT_EQ(verdetto.righe.back(), "\u2026 and 4981 more lines in the report");
}

}  // namespace
}  // namespace zomirel
