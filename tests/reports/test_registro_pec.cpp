// The PEC ledger: CSV lines as Italian spreadsheets open them, one line per
// message with its certification data or the reason it has none, and
// texts from the messages that no spreadsheet runs as formulas.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reports/registro_pec.h"
#include "reports/tabella_csv.h"
#include "tests/reports/cartella_prova.h"

namespace zomirel::prova {
namespace {

// A field is quoted when it holds a semicolon, a quote, a line feed or a carriage return, and
// quotes inside it are doubled. Two empty fields leave a lone semicolon, and an empty list still
// ends its line.
TEST(TabellaCsv, CampiTraVirgoletteSoloDoveServe) {
    const struct {
        std::vector<std::string> campi;
        std::string riga;
    } casi[] = {
        {{"a", "b"}, "a;b\r\n"},
        {{"a;b", "c"}, "\"a;b\";c\r\n"},
        {{"detto \"così\""}, "\"detto \"\"così\"\"\"\r\n"},
        {{"due\nrighe", "x\r"}, "\"due\nrighe\";\"x\r\"\r\n"},
        {{"", ""}, ";\r\n"},
        {{}, "\r\n"},
    };
    for (const auto& caso : casi) EXPECT_EQ(report::riga_csv(caso.campi), caso.riga);
}

class RegistroPec : public CartellaProva {};

TEST_F(RegistroPec, UnaRigaPerMessaggioConBomENomeLibero) {
    RisultatoEstrazione risultato;
    risultato.percorso_uscita = cartella.string();
    DatiCert dati{.tipo = "avvenuta-consegna",
                  .mittente = "a@pec.it",
                  .destinatari = {"b@pec.it", "c@x.it"},
                  .oggetto = "=HYPERLINK(\"http://x\")",
                  .giorno = "12/03/2024",
                  .ora = "10:15:00",
                  .zona = "+0100",
                  .identificativo = "opec1"};
    // The second message has no data and no signature result, so nine empty columns stand between
    // its file name and its note.
    risultato.messaggi_pec = {
        {.rel = "pec.eml",
         .dati = dati,
         .firma_gestore = Integrita{StatoIntegrita::INTEGRA, ""},
         .cartella = "/u/2024-03-12 10.15 - x",
         .note = {}},
        {.rel = "-rotto.eml",
         .dati = std::nullopt,
         .firma_gestore = std::nullopt,
         .cartella = "",
         .note = {"Messaggio di posta illeggibile"}},
    };
    // A file that already has the ledger's name must survive unchanged, so the ledger takes the
    // next name, with " (1)".
    scrivi(cartella / "ZoMirel_pec.csv", "un file dell'utente");

    const Esito<std::filesystem::path> scritto = report::scrivi_registro_pec(risultato);
    ASSERT_TRUE(scritto.ok()) << scritto.errore();
    EXPECT_EQ(scritto.valore(), cartella / "ZoMirel_pec (1).csv");
    EXPECT_EQ(leggi(cartella / "ZoMirel_pec.csv"), "un file dell'utente");
    // Recipients are joined with a comma and a space, the time and its zone with a space. Texts
    // that begin with = or - get an apostrophe in front, inside the quotes where the field needs
    // them, as both the subject and the name "-rotto.eml" show.
    EXPECT_EQ(leggi(scritto.valore()),
              "\xEF\xBB\xBF"
              "File;Tipo;Mittente;Destinatari;Oggetto;Data;Ora;Identificativo;Firma del gestore;Cartella;Note\r\n"
              "pec.eml;avvenuta-consegna;a@pec.it;b@pec.it, c@x.it;\"'=HYPERLINK(\"\"http://x\"\")\";12/03/2024;"
              "10:15:00 +0100;opec1;integra;/u/2024-03-12 10.15 - x;\r\n"
              "'-rotto.eml;;;;;;;;;;Messaggio di posta illeggibile\r\n");
}

}  // namespace
}  // namespace zomirel::prova
