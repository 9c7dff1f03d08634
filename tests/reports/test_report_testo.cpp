/*
 * Compares text reports byte for byte with reference texts, then checks how a report takes the
 * place of an older one, how writing fails and how unusual names are shown. Rows from estratto and
 * riga go through risultato, which counts them; scrivi_report writes the result with the fixed
 * time of ora_fissa, and the file is read back with leggi. Results are built without an output
 * folder, so each test sets percorso_uscita before writing. One test instead runs elabora_cartella
 * over signed files it has just made, and another calls scrivi_file directly.
 */
#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/piattaforma.h"
#include "engine/scrittura_file.h"
#include "engine/utf8_percorsi.h"
#include "reports/report_testo.h"
#include "services/utf8.h"
#include "tests/reports/cartella_prova.h"
#include "tests/support/fixtures.h"

namespace zomirel {
namespace {

namespace fs = std::filesystem;
using prova::leggi;

const InfoFirma ROSSI{"ROSSI MARIO", true, "31/12/2026"};
const InfoFirma VERDI_SCADUTO{"VERDI LUCA", false, "01/02/2020"};
// An empty optional means that validity is not known, which the report shows as "? n.d." in place
// of valid or expired.
const InfoFirma SCONOSCIUTO{"Sconosciuto", std::nullopt, "?"};

// scritto changes the output path alone. Tests pass a name such as "b/x (1).pdf" to show that the
// report ignores it and uses rel.
RigaRisultato estratto(std::string rel, std::vector<InfoFirma> firme, std::string scritto = "doc") {
    return {Stato::ESTRATTO, std::move(rel), "", std::move(firme), "/uscita/" + scritto};
}

RigaRisultato riga(Stato stato, std::string rel, std::string dettaglio = "") {
    std::optional<std::string> out_path;
    // Among the rows built here, only a copied one has an output path. It is made before rel is
    // moved into the row, which would leave nothing to build it from.
    if (stato == Stato::COPIATO) out_path = "/uscita/" + rel;
    return {stato, std::move(rel), std::move(dettaglio), {}, out_path};
}

// Builds a batch whose counters agree with its rows. The total is taken before the move, after
// which righe no longer holds them. The output folder stays unset.
RisultatoEstrazione risultato(std::vector<RigaRisultato> righe) {
    RisultatoEstrazione r;
    for (const RigaRisultato& riga : righe) {
        // There is no default, so a compiler with the usual warnings on can point out a state that
        // has no counter here.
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
    // tm counts years from 1900 and months from 0, so 2 is March.
    locale.tm_year = 2025 - 1900;
    locale.tm_mon = 2;
    locale.tm_mday = 7;
    locale.tm_hour = 9;
    locale.tm_min = 5;
    locale.tm_sec = 4;
    // A negative value makes mktime work out whether daylight saving time applies, so the hour
    // stays 09:05:04 in the local zone.
    locale.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&locale));
}

// The opening lines that the expected reports share. It ends with the date line, which is why the
// expected text of a case starts at the counts.
const std::string INTESTAZIONE =
    "ZoMirel \u2014 Report di estrazione\n"
    "======================================================\n"
    "Data:     07/03/2025 09:05:04\n";

// With the check on: each signer's own verdict in its heading, so that the
// same person's intact and altered documents fall in two groups; under
// each document the warning, countersignatures and time-stamps of that
// signature; under a file's line its own time-stamps.
RisultatoEstrazione risultato_verificato() {
    const Integrita integra{StatoIntegrita::INTEGRA, ""};
    InfoFirma bianchi{"BIANCHI ANNA", true, "01/01/2030"};
    bianchi.integrita = Integrita{StatoIntegrita::ALTERATA, "l'impronta indicata nella controfirma non corrisponde"};
    InfoFirma rossi_integro = ROSSI;
    rossi_integro.integrita = integra;
    InfoFirma rossi_marcato = rossi_integro;
    // Neither the altered countersignature nor the stamp changes the verdict on the signature
    // itself, so this document stays in the group of intact ones, next to x.pdf.
    rossi_marcato.controfirme = {bianchi};
    rossi_marcato.marche = {{"12/03/2024 10:15 UTC", "ZoMirel TSA", integra}};
    InfoFirma rossi_alterato = ROSSI;
    // The reason for the verdict goes into the heading and so helps decide the group; the warning
    // does not, and is printed below the document.
    rossi_alterato.integrita =
        Integrita{StatoIntegrita::ALTERATA, "firma non corrispondente", 1,
                  "attenzione: la busta contiene un altro certificato con lo stesso numero di serie"};
    InfoFirma sconosciuto = SCONOSCIUTO;
    sconosciuto.integrita = Integrita{StatoIntegrita::NON_VERIFICABILE, "certificato assente"};

    RigaRisultato marcato = estratto("marcato.txt.tsd", {});
    // One stamp without a date and one with it, to cover both forms of the line. Neither names the
    // authority in the report.
    marcato.marche = {{"", "Sconosciuto", Integrita{StatoIntegrita::ALTERATA, "impronta dei dati marcati diversa", 0}},
                      {"01/04/2024 08:00 UTC", "ZoMirel TSA", Integrita{StatoIntegrita::INTEGRA, "", 0}}};
    // The first two rows share name, signer and verdict, so the signers' section lists x.pdf once,
    // while the detail section keeps both paths.
    return risultato({estratto("a/x.pdf.p7m", {rossi_integro}), estratto("b/x.pdf.p7m", {rossi_integro}),
                      estratto("contratto.pdf.p7m", {rossi_marcato}), estratto("fattura.xml.p7m", {rossi_alterato}),
                      estratto("anonimo.pdf.p7m", {sconosciuto}), marcato});
}

// Groups are ordered by the whole heading, not just the name: for the same person and expiry
// "alterata" comes before "integra", although the intact rows were added first. The detail section
// keeps the order of the rows instead. The file with only time-stamps has no signer and shows up
// in the detail alone.
const std::string ATTESO_VERIFICATO =
    "Estratti: 6\n"
    "Copiati:  0\n"
    "Errori:   0\n"
    "======================================================\n"
    "\n"
    "FIRMATARI\n"
    "(verifica base: certificato non scaduto \u2014 non \u00E8 validazione legale)\n"
    "------------------------------------------------------\n"
    "\n"
    "  ROSSI MARIO  [scade 31/12/2026  \u00B7  \u2713 VALIDA  \u00B7  alterata: firma non corrispondente]\n"
    "    \u00B7 fattura.xml\n"
    "        attenzione: la busta contiene un altro certificato con lo stesso numero di serie\n"
    "\n"
    "  ROSSI MARIO  [scade 31/12/2026  \u00B7  \u2713 VALIDA  \u00B7  integra]\n"
    "    \u00B7 contratto.pdf\n"
    "        controfirma di BIANCHI ANNA: alterata (l'impronta indicata nella controfirma non corrisponde)\n"
    "        marca temporale del 12/03/2024 10:15 UTC: integra\n"
    "    \u00B7 x.pdf\n"
    "\n"
    "  Sconosciuto  [scade ?  \u00B7  ? n.d.  \u00B7  non verificabile: certificato assente]\n"
    "    \u00B7 anonimo.pdf\n"
    "\n"
    "======================================================\n"
    "\n"
    "DETTAGLIO FILE\n"
    "------------------------------------------------------\n"
    "[ESTRATTO] a/x.pdf.p7m\n"
    "[ESTRATTO] b/x.pdf.p7m\n"
    "[ESTRATTO] contratto.pdf.p7m\n"
    "[ESTRATTO] fattura.xml.p7m\n"
    "[ESTRATTO] anonimo.pdf.p7m\n"
    "[ESTRATTO] marcato.txt.tsd\n"
    "           marca temporale: alterata (impronta dei dati marcati diversa)\n"
    "           marca temporale del 01/04/2024 08:00 UTC: integra\n";

// The result comes without an output folder, which the test running the cases fills in.
struct CasoReport {
    const char* nome;
    RisultatoEstrazione risultato;
    std::string atteso;  // after the date line
};

std::vector<CasoReport> casi() {
    std::vector<CasoReport> elenco;

    // With no signer in any row the whole signers' section goes, together with the separator that
    // would close it. A skipped file has its detail line but no counter in the head.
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
    // R is 0x52, b is 0x62 and Á is U+00C1, so this signer comes last, where an alphabetical order
    // would put it first.
    const InfoFirma avila{"\u00C1VILA JOS\u00C9", true, "01/01/2030"};
    // Signature suffixes are removed from the listed names repeatedly and whatever their case:
    // Contratto.pdf.p7m.p7m gives Contratto.pdf and z.xml.P7M gives z.xml. The time-stamped file
    // without a signer appears in no group.
    elenco.push_back({"gruppi_condivisi",
                      risultato({estratto("a/x.pdf.p7m", {ROSSI}, "a/x.pdf"),
                                 estratto("b/x.pdf.p7m", {ROSSI}, "b/x (1).pdf"),
                                 estratto("b/Contratto.pdf.p7m.p7m", {ROSSI}), estratto("z.xml.P7M", {avila}),
                                 estratto("fattura.xml.p7m", {bianchi}), estratto("marca.txt.tsd", {})}),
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
    // Set after risultato, which had counted three rows. The expected text mentions neither the
    // ten files nor the cancellation.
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
    elenco.push_back({"con_la_verifica_di_integrita", risultato_verificato(), ATTESO_VERIFICATO});
    return elenco;
}

using ReportTesto = prova::CartellaProva;

TEST_F(ReportTesto, UgualeAlTestoDiRiferimentoRigaPerRiga) {
    // The vector returned by casi() lives until the loop ends, and the reference is not const
    // because each case still needs its output folder. All cases write to the same folder, so from
    // the second on a report also replaces the one before it.
    for (CasoReport& caso : casi()) {
        SCOPED_TRACE(caso.nome);
        caso.risultato.percorso_uscita = cartella.string();
        const Esito<fs::path> scritto = scrivi_report(caso.risultato, ora_fissa());
        ASSERT_TRUE(scritto.ok()) << scritto.errore();
        EXPECT_EQ(scritto.valore(), cartella / "ZoMirel_report.txt");
        // The reference text is written with plain line feeds and passes through con_fine_riga so
        // that its line endings match those of the file.
        EXPECT_EQ(leggi(scritto.valore()), con_fine_riga(INTESTAZIONE + caso.atteso));
    }
}

TEST_F(ReportTesto, SostituisceIlReportPrecedenteENonLasciaAltro) {
    RisultatoEstrazione primo = risultato({riga(Stato::COPIATO, "uno.txt"), riga(Stato::COPIATO, "due.txt")});
    primo.percorso_uscita = cartella.string();
    RisultatoEstrazione secondo = risultato({riga(Stato::SALTATO, "tre.txt")});
    secondo.percorso_uscita = cartella.string();
    // A document of the output tree that happens to carry the temporary's name stays untouched.
    { std::ofstream(cartella / "ZoMirel_report.txt.tmp") << "documento"; }

    ASSERT_TRUE(scrivi_report(primo, ora_fissa()).ok());
    ASSERT_TRUE(scrivi_report(secondo, ora_fissa()).ok());

    // The row of the second report is there and that of the first is gone, so the file was
    // replaced and not extended.
    const std::string testo = leggi(cartella / "ZoMirel_report.txt");
    EXPECT_NE(testo.find("[SALTATO ] tre.txt"), std::string::npos);
    EXPECT_EQ(testo.find("uno.txt"), std::string::npos);
    EXPECT_EQ(leggi(cartella / "ZoMirel_report.txt.tmp"), "documento");
    // The two entries are the report and the document with the .tmp name; a leftover of the
    // writing would make a third.
    EXPECT_EQ(std::distance(fs::directory_iterator(cartella), fs::directory_iterator()), 2);
}

TEST_F(ReportTesto, FallisceConUnMessaggioSeLaRadiceDiUscitaNonCE) {
    RisultatoEstrazione r = risultato({riga(Stato::COPIATO, "uno.txt")});
    // The folder is never created, so writing has to fail. The error names the report, and the
    // missing folder must not appear as a side effect.
    r.percorso_uscita = (cartella / "sparita").string();

    const Esito<fs::path> scritto = scrivi_report(r, ora_fissa());

    ASSERT_FALSE(scritto.ok());
    EXPECT_NE(scritto.errore().find("ZoMirel_report.txt"), std::string::npos) << scritto.errore();
    EXPECT_FALSE(fs::exists(cartella / "sparita"));
}

TEST_F(ReportTesto, UnaCartellaAlPostoDelReportLoTieneENonLasciaAltro) {
    fs::create_directories(cartella / "ZoMirel_report.txt" / "dentro");
    RisultatoEstrazione r = risultato({riga(Stato::COPIATO, "uno.txt")});
    r.percorso_uscita = cartella.string();

    const Esito<fs::path> scritto = scrivi_report(r, ora_fissa());

    ASSERT_TRUE(scritto.ok()) << scritto.errore();
    // A folder holds the usual name, so the report moves to the next one, with " (1)". A report
    // file from an earlier run is replaced under the same name instead, as the test above on
    // replacement shows.
    EXPECT_EQ(scritto.valore(), cartella / "ZoMirel_report (1).txt");
    EXPECT_TRUE(fs::is_directory(cartella / "ZoMirel_report.txt" / "dentro"));
    EXPECT_EQ(std::distance(fs::directory_iterator(cartella), fs::directory_iterator()), 2);
}

// A folder in the destination's place: the rename fails after the text was written.
TEST_F(ReportTesto, UnaSostituzioneCheFallisceNonLasciaNiente) {
    fs::create_directories(cartella / "ZoMirel_report.txt" / "dentro");

    // Called directly because scrivi_report would step aside to another name and never reach the
    // failing replacement.
    const std::optional<Errore> fallito = scrivi_file(cartella / "ZoMirel_report.txt", "testo", Sostituzione::ammessa);

    ASSERT_TRUE(fallito);
    // The message starts with the full path; what follows the last colon is left uncompared.
    EXPECT_TRUE(fallito->messaggio.starts_with("Scrittura non riuscita: " +
                                               testo_percorso(cartella / "ZoMirel_report.txt") + ": "))
        << fallito->messaggio;
    EXPECT_TRUE(fs::is_directory(cartella / "ZoMirel_report.txt" / "dentro"));
    // The folder is still the only entry, so the text already written was cleaned up after the
    // failure.
    EXPECT_EQ(std::distance(fs::directory_iterator(cartella), fs::directory_iterator()), 1);
}

// A real batch over an intact, an altered and a time-stamped file: without
// the check the report is the one it always was; with it, the verdicts.
TEST_F(ReportTesto, UnLottoConESenzaIlControlloDIntegrita) {
    const fs::path origine = cartella / "origine";
    fs::create_directories(origine);
    // Binary mode keeps Windows from changing bytes of the signed data that look like line feeds.
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the batch reads it.
    const auto scrivi = [&](const char* nome, const prova::Byte& dati) {
        std::ofstream(origine / nome, std::ios::binary)
            .write(reinterpret_cast<const char*>(dati.data()), static_cast<std::streamsize>(dati.size()));
    };
    const prova::Byte documento = prova::bytes("%PDF-1.7 contratto");
    const prova::Byte testo = prova::bytes("verbale marcato");
    scrivi("firmato.pdf.p7m", prova::firma(documento));
    scrivi("alterato.pdf.p7m", prova::firma_alterata(documento));
    scrivi("verbale.txt.tsd", prova::time_stamped_data_marcato(testo, {prova::marca_temporale({testo})}));

    const std::string inizio =
        "Estratti: 3\n"
        "Copiati:  0\n"
        "Errori:   0\n"
        "======================================================\n"
        "\n"
        "FIRMATARI\n"
        "(verifica base: certificato non scaduto \u2014 non \u00E8 validazione legale)\n"
        "------------------------------------------------------\n";
    // The rows come in the folder's listing order.
    const auto dettaglio = [](const RisultatoEstrazione& r) {
        std::string testo = "DETTAGLIO FILE\n------------------------------------------------------\n";
        for (const RigaRisultato& riga : r.righe) {
            testo += "[ESTRATTO] " + riga.rel + "\n";
            // Rows carry time-stamps only when the check is on, so this line is added in the
            // second case alone.
            if (!riga.marche.empty()) testo += "           marca temporale del 12/03/2024 10:15 UTC: integra\n";
        }
        return testo;
    };
    // Without the check both documents fall in one group of the same signer, the altered one
    // included. With it the verdict becomes part of the heading and splits them in two.
    const struct {
        bool verifica;
        std::string atteso;
    } casi[] = {
        {false, inizio + "\n"
                         "  Mario Rossi  [scade 31/12/2030  \u00B7  \u2713 VALIDA]\n"
                         "    \u00B7 alterato.pdf\n"
                         "    \u00B7 firmato.pdf\n"
                         "\n"
                         "======================================================\n"
                         "\n"},
        {true, inizio +
                   "\n"
                   "  Mario Rossi  [scade 31/12/2030  \u00B7  \u2713 VALIDA  \u00B7  alterata: l'impronta indicata "
                   "nella firma non corrisponde al documento]\n"
                   "    \u00B7 alterato.pdf\n"
                   "\n"
                   "  Mario Rossi  [scade 31/12/2030  \u00B7  \u2713 VALIDA  \u00B7  integra]\n"
                   "    \u00B7 firmato.pdf\n"
                   "\n"
                   "======================================================\n"
                   "\n"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.verifica ? "con la verifica" : "senza la verifica");
        // Each case has an output folder of its own, outside the source folder, so the second run
        // does not find what the first one wrote among its input.
        OpzioniEstrazione opzioni;
        // Not "con": Windows keeps that name for the console.
        opzioni.out_dir = (cartella / (caso.verifica ? "verificati" : "non_verificati")).string();
        opzioni.verifica_integrita = caso.verifica;
        const Esito<RisultatoEstrazione> corsa = elabora_cartella(origine, opzioni);
        ASSERT_TRUE(corsa.ok()) << corsa.errore();

        const Esito<fs::path> scritto = scrivi_report(corsa.valore(), ora_fissa());

        ASSERT_TRUE(scritto.ok()) << scritto.errore();
        EXPECT_EQ(leggi(scritto.valore()), con_fine_riga(INTESTAZIONE + caso.atteso + dettaglio(corsa.valore())));
        // The expected detail lines follow the result, so a run that lost its time-stamps would
        // still match its own report. This check catches that, and also confirms that there are
        // none with the check off.
        const bool marcato = std::any_of(corsa.valore().righe.begin(), corsa.valore().righe.end(),
                                         [](const RigaRisultato& riga) { return !riga.marche.empty(); });
        EXPECT_EQ(marcato, caso.verifica);
    }
}

// A name can neither forge a line of the report nor reach a terminal that
// shows it raw, nor make the file invalid UTF-8: control characters are
// quoted and stray bytes show as U+FFFD.
TEST_F(ReportTesto, INomiInsolitiSiVedonoInFormaLeggibile) {
    struct Caso {
        const char* nome;
        RigaRisultato riga;
        // Only these lines are looked for; the rest of the report is not compared.
        std::vector<std::string> righe_attese;
    };
    const InfoFirma firmatario_con_escape{"ROSSI\x1B]0;titolo\x07 MARIO", true, "31/12/2026"};
    InfoFirma controfirmato = ROSSI;
    controfirmato.integrita = Integrita{StatoIntegrita::ALTERATA, "motivo\nfalso"};
    // Printed as it is, the line feed in this name would start a new line that looks like the
    // heading of another signer.
    controfirmato.controfirme = {
        InfoFirma{"EVA\n  ROSSI MARIO", true, "01/01/2030", Integrita{StatoIntegrita::INTEGRA, ""}}};
    const Caso casi[] = {
        {"a capo nel nome e nel messaggio",
         riga(Stato::ERRORE, "finto\n    \u00B7 vero.pdf.p7m", "uno\r\ndue"),
         {"[ERRORE  ] finto\\n    \u00B7 vero.pdf.p7m   \u2192 uno\\r\\ndue"}},
        {"sequenza per il terminale",
         riga(Stato::COPIATO, "a\x1B[2Jrosso.txt\t"),
         {"[COPIATO ] a\\x1B[2Jrosso.txt\\t"}},
        {"controllo C1 e DEL", riga(Stato::COPIATO, "x\u009By\x7F"), {"[COPIATO ] x\\u009By\\x7F"}},
        {"nome non UTF-8", riga(Stato::COPIATO, "caff\xE8.txt"), {"[COPIATO ] caff\uFFFD.txt"}},
        {"firmatario e documento",
         estratto("d\xE8\n.pdf.p7m", {firmatario_con_escape}),
         {"  ROSSI\\x1B]0;titolo\\x07 MARIO  [scade 31/12/2026  \u00B7  \u2713 VALIDA]", "    \u00B7 d\uFFFD\\n.pdf",
          "[ESTRATTO] d\uFFFD\\n.pdf.p7m"}},
        {"controfirmatario e motivo",
         estratto("c.pdf.p7m", {controfirmato}),
         {"  ROSSI MARIO  [scade 31/12/2026  \u00B7  \u2713 VALIDA  \u00B7  alterata: motivo\\nfalso]",
          "        controfirma di EVA\\n  ROSSI MARIO: integra"}},
    };
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.nome);
        RisultatoEstrazione r = risultato({caso.riga});
        r.percorso_uscita = cartella.string();

        const Esito<fs::path> scritto = scrivi_report(r, ora_fissa());

        ASSERT_TRUE(scritto.ok()) << scritto.errore();
        const std::string testo = leggi(scritto.valore());
        for (const std::string& attesa : caso.righe_attese) {
            // The line breaks on both sides make the match cover a whole line, so the text does
            // not pass as part of a longer one.
            EXPECT_NE(testo.find(con_fine_riga("\n" + attesa + "\n")), std::string::npos) << testo;
        }
        EXPECT_TRUE(servizi::e_utf8(testo));
        for (char c : testo) {
            // Below 0x20 nothing but the line endings may appear. The cast keeps the bytes of
            // multibyte characters, 0x80 and above, from counting as negative where char is
            // signed.
            EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n' || c == '\r') << static_cast<int>(c);
        }
    }
}

}  // namespace
}  // namespace zomirel
