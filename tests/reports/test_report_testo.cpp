#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/piattaforma.h"
#include "reports/report_testo.h"
#include "reports/sostituzione_file.h"
#include "services/utf8.h"
#include "tests/reports/cartella_prova.h"

namespace zomirel {
namespace {

namespace fs = std::filesystem;

const InfoFirma ROSSI{"ROSSI MARIO", true, "31/12/2026"};
const InfoFirma VERDI_SCADUTO{"VERDI LUCA", false, "01/02/2020"};
const InfoFirma SCONOSCIUTO{"Sconosciuto", std::nullopt, "?"};

RigaRisultato estratto(std::string rel, std::vector<InfoFirma> firme, std::string scritto = "doc") {
    return {Stato::ESTRATTO, std::move(rel), "", std::move(firme), "/uscita/" + scritto};
}

RigaRisultato riga(Stato stato, std::string rel, std::string dettaglio = "") {
    std::optional<std::string> out_path;
    if (stato == Stato::COPIATO) out_path = "/uscita/" + rel;
    return {stato, std::move(rel), std::move(dettaglio), {}, out_path};
}

RisultatoEstrazione risultato(std::vector<RigaRisultato> righe) {
    RisultatoEstrazione r;
    for (const RigaRisultato& riga : righe) {
        switch (riga.stato) {
            case Stato::ESTRATTO: ++r.estratti; break;
            case Stato::COPIATO: ++r.copiati; break;
            case Stato::SALTATO: ++r.saltati; break;
            case Stato::ERRORE: ++r.errori; break;
        }
    }
    r.totale = righe.size();
    r.righe = std::move(righe);
    return r;
}

// 7 March 2025, 09:05:04 local time, whatever the time zone.
std::chrono::system_clock::time_point ora_fissa() {
    std::tm locale{};
    locale.tm_year = 2025 - 1900;
    locale.tm_mon = 2;
    locale.tm_mday = 7;
    locale.tm_hour = 9;
    locale.tm_min = 5;
    locale.tm_sec = 4;
    locale.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&locale));
}

const std::string INTESTAZIONE =
    "ZoMirel \u2014 Report di estrazione\n"
    "======================================================\n"
    "Data:     07/03/2025 09:05:04\n";

struct CasoReport {
    const char* nome;
    RisultatoEstrazione risultato;
    std::string atteso;  // after the date line
};

std::vector<CasoReport> casi() {
    std::vector<CasoReport> elenco;

    elenco.push_back({"senza_firmatari",
                      risultato({estratto("a.pdf.p7m", {}), riga(Stato::COPIATO, "b.txt"),
                                 riga(Stato::SALTATO, "sub/c.doc")}),
                      "Estratti: 1\n"
                      "Copiati:  1\n"
                      "Errori:   0\n"
                      "======================================================\n"
                      "\n"
                      "DETTAGLIO FILE\n"
                      "------------------------------------------------------\n"
                      "[ESTRATTO] a.pdf.p7m\n"
                      "[COPIATO ] b.txt\n"
                      "[SALTATO ] sub/c.doc\n"});

    // Same signer for several documents, a name listed once though two
    // folders hold it, the source name rather than the " (1)" written, and
    // headings and names in code point order: upper case, lower case, then
    // letters beyond ASCII.
    const InfoFirma bianchi{"bianchi anna", false, "15/06/2024"};
    const InfoFirma avila{"\u00C1VILA JOS\u00C9", true, "01/01/2030"};
    elenco.push_back({"gruppi_condivisi",
                      risultato({estratto("a/x.pdf.p7m", {ROSSI}, "a/x.pdf"),
                                 estratto("b/x.pdf.p7m", {ROSSI}, "b/x (1).pdf"),
                                 estratto("b/Contratto.pdf.p7m.p7m", {ROSSI}),
                                 estratto("z.xml.P7M", {avila}), estratto("fattura.xml.p7m", {bianchi}),
                                 estratto("marca.txt.tsd", {})}),
                      "Estratti: 6\n"
                      "Copiati:  0\n"
                      "Errori:   0\n"
                      "======================================================\n"
                      "\n"
                      "FIRMATARI\n"
                      "(verifica base: certificato non scaduto \u2014 non \u00E8 validazione legale)\n"
                      "------------------------------------------------------\n"
                      "\n"
                      "  ROSSI MARIO  [scade 31/12/2026  \u00B7  \u2713 VALIDA]\n"
                      "    \u00B7 Contratto.pdf\n"
                      "    \u00B7 x.pdf\n"
                      "\n"
                      "  bianchi anna  [scade 15/06/2024  \u00B7  \u2717 SCADUTA]\n"
                      "    \u00B7 fattura.xml\n"
                      "\n"
                      "  \u00C1VILA JOS\u00C9  [scade 01/01/2030  \u00B7  \u2713 VALIDA]\n"
                      "    \u00B7 z.xml\n"
                      "\n"
                      "======================================================\n"
                      "\n"
                      "DETTAGLIO FILE\n"
                      "------------------------------------------------------\n"
                      "[ESTRATTO] a/x.pdf.p7m\n"
                      "[ESTRATTO] b/x.pdf.p7m\n"
                      "[ESTRATTO] b/Contratto.pdf.p7m.p7m\n"
                      "[ESTRATTO] z.xml.P7M\n"
                      "[ESTRATTO] fattura.xml.p7m\n"
                      "[ESTRATTO] marca.txt.tsd\n"});

    // One document under both of its signers; every unknown signer in one group.
    elenco.push_back({"due_firmatari_e_sconosciuti",
                      risultato({estratto("contratto.pdf.p7m.p7m", {VERDI_SCADUTO, ROSSI}),
                                 estratto("anonimo.pdf.p7m", {SCONOSCIUTO, SCONOSCIUTO}),
                                 estratto("altro.odt.p7m", {SCONOSCIUTO})}),
                      "Estratti: 3\n"
                      "Copiati:  0\n"
                      "Errori:   0\n"
                      "======================================================\n"
                      "\n"
                      "FIRMATARI\n"
                      "(verifica base: certificato non scaduto \u2014 non \u00E8 validazione legale)\n"
                      "------------------------------------------------------\n"
                      "\n"
                      "  ROSSI MARIO  [scade 31/12/2026  \u00B7  \u2713 VALIDA]\n"
                      "    \u00B7 contratto.pdf\n"
                      "\n"
                      "  Sconosciuto  [scade ?  \u00B7  ? n.d.]\n"
                      "    \u00B7 altro.odt\n"
                      "    \u00B7 anonimo.pdf\n"
                      "\n"
                      "  VERDI LUCA  [scade 01/02/2020  \u00B7  \u2717 SCADUTA]\n"
                      "    \u00B7 contratto.pdf\n"
                      "\n"
                      "======================================================\n"
                      "\n"
                      "DETTAGLIO FILE\n"
                      "------------------------------------------------------\n"
                      "[ESTRATTO] contratto.pdf.p7m.p7m\n"
                      "[ESTRATTO] anonimo.pdf.p7m\n"
                      "[ESTRATTO] altro.odt.p7m\n"});

    // A cancelled batch lists the rows it reached and says nothing of the rest.
    RisultatoEstrazione annullato =
        risultato({riga(Stato::ERRORE, "rotto.pdf.p7m", "Non \u00E8 una busta CAdES valida"),
                   riga(Stato::SALTATO, "note.txt"), estratto("ok.pdf.p7m", {ROSSI})});
    annullato.totale = 10;
    annullato.annullato = true;
    elenco.push_back({"errore_e_annullato", annullato,
                      "Estratti: 1\n"
                      "Copiati:  0\n"
                      "Errori:   1\n"
                      "======================================================\n"
                      "\n"
                      "FIRMATARI\n"
                      "(verifica base: certificato non scaduto \u2014 non \u00E8 validazione legale)\n"
                      "------------------------------------------------------\n"
                      "\n"
                      "  ROSSI MARIO  [scade 31/12/2026  \u00B7  \u2713 VALIDA]\n"
                      "    \u00B7 ok.pdf\n"
                      "\n"
                      "======================================================\n"
                      "\n"
                      "DETTAGLIO FILE\n"
                      "------------------------------------------------------\n"
                      "[ERRORE  ] rotto.pdf.p7m   \u2192 Non \u00E8 una busta CAdES valida\n"
                      "[SALTATO ] note.txt\n"
                      "[ESTRATTO] ok.pdf.p7m\n"});
    return elenco;
}

using ReportTesto = prova::CartellaProva;

TEST_F(ReportTesto, MatchesGoldenTextLineForLine) {
    for (CasoReport& caso : casi()) {
        SCOPED_TRACE(caso.nome);
        caso.risultato.percorso_uscita = cartella.string();
        const Esito<fs::path> scritto = scrivi_report(caso.risultato, ora_fissa());
        ASSERT_TRUE(scritto.ok()) << scritto.errore();
        EXPECT_EQ(scritto.valore(), cartella / "ZoMirel_report.txt");
        EXPECT_EQ(leggi(scritto.valore()), con_fine_riga(INTESTAZIONE + caso.atteso));
    }
}

TEST_F(ReportTesto, ReplacesEarlierReportAndLeavesNothingElse) {
    RisultatoEstrazione primo = risultato({riga(Stato::COPIATO, "uno.txt"), riga(Stato::COPIATO, "due.txt")});
    primo.percorso_uscita = cartella.string();
    RisultatoEstrazione secondo = risultato({riga(Stato::SALTATO, "tre.txt")});
    secondo.percorso_uscita = cartella.string();
    // A document of the output tree that happens to carry the temporary's name stays untouched.
    { std::ofstream(cartella / "ZoMirel_report.txt.tmp") << "documento"; }

    ASSERT_TRUE(scrivi_report(primo, ora_fissa()).ok());
    ASSERT_TRUE(scrivi_report(secondo, ora_fissa()).ok());

    const std::string testo = leggi(cartella / "ZoMirel_report.txt");
    EXPECT_NE(testo.find("[SALTATO ] tre.txt"), std::string::npos);
    EXPECT_EQ(testo.find("uno.txt"), std::string::npos);
    EXPECT_EQ(leggi(cartella / "ZoMirel_report.txt.tmp"), "documento");
    EXPECT_EQ(std::distance(fs::directory_iterator(cartella), fs::directory_iterator()), 2);
}

TEST_F(ReportTesto, FailsWithMessageWhenOutputRootIsGone) {
    RisultatoEstrazione r = risultato({riga(Stato::COPIATO, "uno.txt")});
    r.percorso_uscita = (cartella / "sparita").string();

    const Esito<fs::path> scritto = scrivi_report(r, ora_fissa());

    ASSERT_FALSE(scritto.ok());
    EXPECT_NE(scritto.errore().find("ZoMirel_report.txt"), std::string::npos) << scritto.errore();
    EXPECT_FALSE(fs::exists(cartella / "sparita"));
}

TEST_F(ReportTesto, AFolderInTheReportsPlaceKeepsItAndLeavesNothingElse) {
    fs::create_directories(cartella / "ZoMirel_report.txt" / "dentro");
    RisultatoEstrazione r = risultato({riga(Stato::COPIATO, "uno.txt")});
    r.percorso_uscita = cartella.string();

    const Esito<fs::path> scritto = scrivi_report(r, ora_fissa());

    ASSERT_TRUE(scritto.ok()) << scritto.errore();
    EXPECT_EQ(scritto.valore(), cartella / "ZoMirel_report (1).txt");
    EXPECT_TRUE(fs::is_directory(cartella / "ZoMirel_report.txt" / "dentro"));
    EXPECT_EQ(std::distance(fs::directory_iterator(cartella), fs::directory_iterator()), 2);
}

// A folder in the destination's place: the rename fails after the text was written.
TEST_F(ReportTesto, AReplacementThatFailsLeavesNothingBehind) {
    fs::create_directories(cartella / "ZoMirel_report.txt" / "dentro");

    const Esito<fs::path> scritto = report::sostituisci_file(cartella / "ZoMirel_report.txt", "testo");

    ASSERT_FALSE(scritto.ok());
    EXPECT_FALSE(scritto.errore().empty());
    EXPECT_TRUE(fs::is_directory(cartella / "ZoMirel_report.txt" / "dentro"));
    EXPECT_EQ(std::distance(fs::directory_iterator(cartella), fs::directory_iterator()), 1);
}

// A name can neither forge a line of the report nor reach a terminal that
// shows it raw, nor make the file invalid UTF-8: control characters are
// quoted and stray bytes show as U+FFFD.
TEST_F(ReportTesto, UnusualNamesShowInTheirReadableForm) {
    struct Caso {
        const char* nome;
        RigaRisultato riga;
        std::vector<std::string> righe_attese;
    };
    const InfoFirma firmatario_con_escape{"ROSSI\x1B]0;titolo\x07 MARIO", true, "31/12/2026"};
    const Caso casi[] = {
        {"a capo nel nome e nel messaggio",
         riga(Stato::ERRORE, "finto\n    \u00B7 vero.pdf.p7m", "uno\r\ndue"),
         {"[ERRORE  ] finto\\n    \u00B7 vero.pdf.p7m   \u2192 uno\\r\\ndue"}},
        {"sequenza per il terminale", riga(Stato::COPIATO, "a\x1B[2Jrosso.txt\t"), {"[COPIATO ] a\\x1B[2Jrosso.txt\\t"}},
        {"controllo C1 e DEL", riga(Stato::COPIATO, "x\u009By\x7F"), {"[COPIATO ] x\\u009By\\x7F"}},
        {"nome non UTF-8", riga(Stato::COPIATO, "caff\xE8.txt"), {"[COPIATO ] caff\uFFFD.txt"}},
        {"firmatario e documento",
         estratto("d\xE8\n.pdf.p7m", {firmatario_con_escape}),
         {"  ROSSI\\x1B]0;titolo\\x07 MARIO  [scade 31/12/2026  \u00B7  \u2713 VALIDA]", "    \u00B7 d\uFFFD\\n.pdf",
          "[ESTRATTO] d\uFFFD\\n.pdf.p7m"}},
    };
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.nome);
        RisultatoEstrazione r = risultato({caso.riga});
        r.percorso_uscita = cartella.string();

        const Esito<fs::path> scritto = scrivi_report(r, ora_fissa());

        ASSERT_TRUE(scritto.ok()) << scritto.errore();
        const std::string testo = leggi(scritto.valore());
        for (const std::string& attesa : caso.righe_attese) {
            EXPECT_NE(testo.find(con_fine_riga("\n" + attesa + "\n")), std::string::npos) << testo;
        }
        EXPECT_TRUE(servizi::e_utf8(testo));
        for (char c : testo) {
            EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n' || c == '\r') << static_cast<int>(c);
        }
    }
}

}  // namespace
}  // namespace zomirel
