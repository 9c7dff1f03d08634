/*
 * Checks the invoice register in two steps: righe_registro turns a batch result into rows of text,
 * and scrivi_registro_fatture writes them as a semicolon-separated CSV under percorso_uscita. The
 * first test feeds a readable invoice with two bodies, a file that is no invoice and an unreadable
 * invoice, then compares first the rows and then the bytes of the file. The second checks what
 * remains when no row carries an invoice.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reports/registro_fatture.h"
#include "tests/reports/cartella_prova.h"

namespace zomirel {
namespace {

namespace fs = std::filesystem;
using prova::leggi;

class RegistroFatture : public prova::CartellaProva {
protected:
    // The output path follows rel below "uscita" as text alone; no such document is created. An
    // empty fattura marks a file that is not an invoice.
    RigaRisultato riga(const std::string& rel, std::optional<FatturaLetta> fattura) {
        RigaRisultato r{Stato::ESTRATTO, rel, {}, {}, (cartella / "uscita" / rel).string()};
        r.fattura = std::move(fattura);
        return r;
    }
};

// The values exercise the CSV: a name with a semicolon and quotes, one that starts with an equals
// sign, and a second body with no total, due date or attachments.
DatiFattura due_corpi() {
    DatiFattura d{"Alfa; \"S.r.l.\"", "IT01234567890", "=Rossi", "RSSMRA80A01H501U", {}};
    d.corpi.push_back({"TD01", "1", "2024-03-12", "100.50", "22.11", "122.61", "EUR", "2024-04-30", {{}, {}}});
    d.corpi.push_back({"TD04", "2/A", "2024-03-13", "-10.00", "-2.20", "", "EUR", "", {}});
    return d;
}

TEST_F(RegistroFatture, UnaRigaPerCorpoEUnaPerFatturaIllegibile) {
    RisultatoEstrazione r;
    r.percorso_uscita = (cartella / "uscita").string();
    FatturaLetta buona{due_corpi(), "", {{"/x/a.pdf"}, {"Voce dell'archivio non estratta: link"}}};
    // Without data the error text is all there is, and it ends up in the last column.
    FatturaLetta rotta{std::nullopt, "XML non valido: fine prematura", {}};
    r.righe.push_back(riga("sub/IT01_FPR01.xml", buona));
    r.righe.push_back(riga("altro.pdf", std::nullopt));  // no invoice: no line
    r.righe.push_back(riga("rotta\x01.xml", rotta));

    const std::vector<std::vector<std::string>> righe = righe_registro(r);
    const std::string sotto = (fs::path("sub") / "IT01_FPR01.xml").string();
    // Dates turn from 2024-03-12 into 12/03/2024 and decimal points into commas. The note belongs
    // to the whole invoice and appears on its first body's row alone.
    const std::vector<std::vector<std::string>> attese{
        {sotto, "TD01", "1", "12/03/2024", "Alfa; \"S.r.l.\"", "IT01234567890", "=Rossi", "RSSMRA80A01H501U", "100,50",
         "22,11", "122,61", "EUR", "30/04/2024", "2", "Voce dell'archivio non estratta: link"},
        {sotto, "TD04", "2/A", "13/03/2024", "Alfa; \"S.r.l.\"", "IT01234567890", "=Rossi", "RSSMRA80A01H501U",
         "-10,00", "-2,20", "", "EUR", "", "0", ""},
        {"rotta\\x01.xml", "", "", "", "", "", "", "", "", "", "", "", "", "", "XML non valido: fine prematura"},
    };
    EXPECT_EQ(righe, attese);

    fs::create_directories(r.percorso_uscita);
    const Esito<fs::path> scritto = scrivi_registro_fatture(r);
    ASSERT_TRUE(scritto.ok()) << scritto.errore();
    EXPECT_EQ(scritto.valore(), cartella / "uscita" / "ZoMirel_fatture.csv");
    const std::string testo = leggi(scritto.valore());
    EXPECT_TRUE(
        testo.starts_with("\xEF\xBB\xBF"
                          "File;Tipo documento;Numero;Data;Cedente;Partita IVA cedente;"
                          "Cessionario;Partita IVA cessionario;Imponibile;IVA;Totale;Divisa;"
                          "Scadenza pagamento;Allegati;Note\r\n"))
        << testo;
    // The apostrophe and the doubled quotes are added on writing; the rows above still hold the
    // plain texts.
    EXPECT_NE(testo.find(";\"Alfa; \"\"S.r.l.\"\"\";IT01234567890;'=Rossi;"), std::string::npos) << testo;
}

TEST_F(RegistroFatture, UnLottoSenzaFattureHaSoloLIntestazione) {
    RisultatoEstrazione r;
    r.percorso_uscita = cartella.string();
    r.righe.push_back(riga("a.pdf", std::nullopt));
    EXPECT_TRUE(righe_registro(r).empty());
    const Esito<fs::path> scritto = scrivi_registro_fatture(r);
    ASSERT_TRUE(scritto.ok()) << scritto.errore();
    // The first line break also ends the file: its position plus the two bytes of CR LF equals the
    // size.
    EXPECT_EQ(leggi(scritto.valore()).find("\r\n") + 2, leggi(scritto.valore()).size());
}

}  // namespace
}  // namespace zomirel
