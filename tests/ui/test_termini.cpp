// The terms of use: their texts in both languages, the required dialog at
// start (accepting, refusing), the information mode from the footer.
#include <string>
#include <vector>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

#include "tests/ui/finestra_prova.h"
#include "ui/dialoghi/dialogo_novita.h"
#include "ui/dialoghi/dialogo_termini.h"
#include "ui/contenuti/termini.h"
#include "ui/widget/widget_etichette.h"

namespace zomirel::prova {
namespace {

// The titles are compared as whole ordered lists, so a missing, added or moved section fails.
// Bodies only have to be non-empty, except the four whose exact wording is checked below.
TEST(TestiTermini, SeiSezioniELaChiusaInEntrambeLeLingue) {
    const std::vector<std::string> titoli_it{"Solo lettura", "Non è validazione legale", "Valore giuridico",
                                             "100% locale",  "Responsabilità",           "Uso lecito"};
    const std::vector<std::string> titoli_en{"Read-only",   "Not a legal validation",
                                             "Legal value", "100% local",
                                             "Liability",   "Lawful use"};
    for (const auto& [lang, titoli] : {std::pair{"it", titoli_it}, std::pair{"en", titoli_en}}) {
        std::vector<std::string> presenti;
        for (const SezioneTermini& sezione : EULA_SEZIONI().at(lang)) {
            presenti.push_back(sezione.titolo);
            EXPECT_FALSE(sezione.corpo.empty()) << lang << " " << sezione.titolo;
        }
        EXPECT_EQ(presenti, titoli) << lang;
    }
    // Sections are picked by position, counted from 0: it[4] is "Responsabilità" and en[5] is
    // "Lawful use". Moving a section means changing these indexes as well as the title lists.
    const auto& it = EULA_SEZIONI().at("it");
    const auto& en = EULA_SEZIONI().at("en");
    // Adjacent literals are joined with nothing between them, so the space that ends a piece is
    // part of the expected text.
    EXPECT_EQ(it[1].corpo,
              "La verifica \u00ABfirma valida\u00BB indica solo che il certificato del firmatario non era scaduto al "
              "momento dell'estrazione. Non è una validazione legale e non verifica catena di fiducia, revoca del "
              "certificato né Trusted List AgID/eIDAS. Per la validazione legale usa strumenti certificati.");
    EXPECT_EQ(it[4].corpo,
              "Tamvik non è responsabile per perdite di dati, danni diretti o indiretti derivanti dall'uso del "
              "software, fornito \u00ABcosì com'è\u00BB.");
    EXPECT_EQ(en[1].corpo,
              "The \u00ABvalid signature\u00BB check only means the signer's certificate was not expired at "
              "extraction time. It is not a legal validation and does not verify the trust chain, certificate "
              "revocation, or the AgID/eIDAS Trusted List. Use certified tools for legal validation.");
    EXPECT_EQ(en[5].corpo, "Use is permitted for lawful purposes only.");
    EXPECT_EQ(EULA_CHIUSURA().at("it"), "Continuando dichiari di aver letto e accettato questi termini.");
    EXPECT_EQ(EULA_CHIUSURA().at("en"), "By continuing you confirm you have read and accepted these terms.");
}

// Every text the dialog shows, top to bottom.
std::vector<std::string> testi_mostrati(QWidget* dialogo) {
    std::vector<std::string> testi;
    // findChildren follows the object tree, not the position on screen, so this order holds as
    // long as the dialog adds its labels from top to bottom. A hidden or purely decorative QLabel
    // would be listed too.
    for (QLabel* etichetta : dialogo->findChildren<QLabel*>()) {
        testi.push_back(etichetta->text().toStdString());
    }
    return testi;
}

TEST(TestiTermini, IlDialogoMostraLIntestazioneOgniSezioneELaChiusa) {
    for (const std::string lang : {"it", "en"}) {
        DialogoTermini dialogo(lang, "#3D5CF5", "#3150E0", false);
        // The expected list is the heading, a title and a body for each section, then the closing
        // sentence: with six sections, 1 + 12 + 1 = 14 texts.
        std::vector<std::string> attesi{testo(lang, "eula_title")};
        for (const SezioneTermini& sezione : EULA_SEZIONI().at(lang)) {
            attesi.push_back(sezione.titolo);
            attesi.push_back(sezione.corpo);
        }
        attesi.push_back(EULA_CHIUSURA().at(lang));
        EXPECT_EQ(testi_mostrati(&dialogo), attesi) << lang;
        EXPECT_EQ(dialogo.windowTitle().toStdString(), testo(lang, "eula_title"));
    }
}

// A window that starts with its terms step, counting what would end the program.
class Termini : public ConFinestra {
protected:
    // Preferences a test needs must be written before this call, since the window's start step
    // depends on them. `termina` is replaced by a counter, so refusing the terms raises
    // `terminazioni` and leaves the test process running.
    ZoMirelApp& all_avvio() {
        OpzioniFinestra opzioni = opzioni_di_prova();
        opzioni.termini_e_novita = true;
        opzioni.termina = [this] { ++terminazioni; };
        return finestra(std::move(opzioni));
    }

    // The dialog may open only after the window has been returned, hence the wait. On a timeout
    // the result is null, so callers assert on it before using it.
    DialogoTermini* attendi_termini(ZoMirelApp& app) {
        EXPECT_TRUE(attendi([&] { return dialogo_aperto<DialogoTermini>(app) != nullptr; }));
        return dialogo_aperto<DialogoTermini>(app);
    }

    int terminazioni = 0;
};

TEST_F(Termini, AlPrimoAvvioAccettareLoSalvaPoiSegnaLaVersioneSenzaNovita) {
    ZoMirelApp& app = all_avvio();
    DialogoTermini* dialogo = attendi_termini(app);
    ASSERT_NE(dialogo, nullptr);
    EXPECT_EQ(dialogo->size(), QSize(560, 640));
    EXPECT_EQ(dialogo->bottone->text(), QStringLiteral("Ho letto e accetto"));
    EXPECT_TRUE(attendi([&] { return ha_input(dialogo); }));
    // Nothing is on disk yet: showing the terms must not save anything before the user accepts.
    EXPECT_EQ(preferenze_salvate(), nullptr);

    // A QPointer turns null when its object is destroyed. After the click the raw `dialogo` may
    // dangle, so only `aperto` is consulted.
    QPointer<DialogoTermini> aperto(dialogo);
    dialogo->bottone->click();

    // Read straight after the click with no wait, so acceptance has to be saved within the click
    // itself.
    EXPECT_TRUE(preferenze_salvate().value("eula_accepted", false));
    EXPECT_TRUE(attendi([&] { return aperto.isNull(); }));
    // This has to come before the next wait: it shows that the version is marked in a later step,
    // not together with the acceptance.
    EXPECT_FALSE(preferenze_salvate().contains("versione_vista"));
    // The what's-new check follows; on a first run it only marks the version.
    EXPECT_TRUE(attendi([] { return preferenze_salvate().value("versione_vista", "") == "1.6.4"; }));
    EXPECT_EQ(dialogo_aperto<DialogoNovita>(app), nullptr);
    EXPECT_EQ(terminazioni, 0);
}

TEST_F(Termini, DopoUnAggiornamentoAccettarePortaAlleNovita) {
    // No `eula_accepted`, so the terms come first; "1.6.3" differs from the current 1.6.4, so the
    // news must follow. On a first run, with no version saved, they do not open.
    scrivi_preferenze(R"({"lang": "en", "versione_vista": "1.6.3"})");
    ZoMirelApp& app = all_avvio();
    DialogoTermini* dialogo = attendi_termini(app);
    ASSERT_NE(dialogo, nullptr);
    EXPECT_EQ(dialogo->bottone->text(), QStringLiteral("I have read and accept"));
    dialogo->bottone->click();
    EXPECT_TRUE(attendi([&] { return dialogo_aperto<DialogoNovita>(app) != nullptr; }));
}

TEST_F(Termini, InvioESpazioSulBottoneAttivoAccettano) {
    for (const Qt::Key tasto : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        // Without this, the acceptance saved by the previous key would keep the terms from opening
        // in the next pass.
        svuota_home();
        ZoMirelApp& app = all_avvio();
        DialogoTermini* dialogo = attendi_termini(app);
        ASSERT_NE(dialogo, nullptr);
        ASSERT_TRUE(attendi([&] { return ha_input(dialogo); }));
        dialogo->bottone->setFocus(Qt::TabFocusReason);
        QPointer<DialogoTermini> aperto(dialogo);

        // Key_Enter is the key on the numeric pad, which arrives with the keypad modifier;
        // Key_Return is the main one.
        QTest::keyClick(dialogo->bottone, tasto, tasto == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);

        const auto salvate = preferenze_salvate();
        // value() throws on JSON that is not an object, so is_object() goes first: a key that
        // saved nothing then fails the check instead of throwing.
        EXPECT_TRUE(salvate.is_object() && salvate.value("eula_accepted", false))
            << "tasto " << static_cast<int>(tasto);
        EXPECT_TRUE(attendi([&] { return aperto.isNull(); }));
        EXPECT_EQ(terminazioni, 0);
    }
}

TEST_F(Termini, RicliccareIlCollegamentoInBassoPortaDavantiIlDialogoAperto) {
    scrivi_preferenze(R"({"eula_accepted": true, "versione_vista": "1.6.4"})");
    ZoMirelApp& app = finestra();
    for (int clic = 0; clic < 3; ++clic) {
        QTest::mouseClick(widget_di<EtichettaCliccabile>(app, "lbl_terms"), Qt::LeftButton);
        // Lets anything the click has queued run before the next click.
        QCoreApplication::processEvents();
    }
    // Visible dialogs are counted one by one, because `dialogo_aperto` returns a single dialog and
    // could not reveal a duplicate.
    int aperti = 0;
    for (DialogoTermini* dialogo : app.findChildren<DialogoTermini*>()) {
        aperti += dialogo->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(aperti, 1);
    // Once closed, the link opens it again.
    QPointer<DialogoTermini> aperto = dialogo_aperto<DialogoTermini>(app);
    ASSERT_FALSE(aperto.isNull());
    aperto->close();
    // The old dialog has to be gone before the next click, so that the one found afterwards is a
    // new one.
    EXPECT_TRUE(attendi([&] { return aperto.isNull(); }));
    QTest::mouseClick(widget_di<EtichettaCliccabile>(app, "lbl_terms"), Qt::LeftButton);
    EXPECT_NE(dialogo_aperto<DialogoTermini>(app), nullptr);
}

TEST_F(Termini, ChiudereIlDialogoObbligatorioTerminaIlProgrammaSenzaSalvareNiente) {
    scrivi_preferenze(R"({"lang": "it"})");
    ZoMirelApp& app = all_avvio();
    DialogoTermini* dialogo = attendi_termini(app);
    ASSERT_NE(dialogo, nullptr);

    dialogo->close();

    // There is no wait here, so `termina` must be called, exactly once, during close().
    EXPECT_EQ(terminazioni, 1);
    // The file is compared as raw text: even saving the same values again with different spacing
    // would fail.
    EXPECT_EQ(leggi(PREFS_PATH()), R"({"lang": "it"})");
}

TEST_F(Termini, EscLasciaApertoIlDialogoObbligatorio) {
    ZoMirelApp& app = all_avvio();
    DialogoTermini* dialogo = attendi_termini(app);
    ASSERT_NE(dialogo, nullptr);
    QTest::keyClick(dialogo, Qt::Key_Escape);
    // A close that Esc had only queued would take effect here, before the check.
    QCoreApplication::processEvents();
    // Comparing with the same pointer rules out a dialog that closed and was replaced by another.
    EXPECT_EQ(dialogo_aperto<DialogoTermini>(app), dialogo);
    EXPECT_EQ(terminazioni, 0);
}

TEST_F(Termini, ITerminiAccettatiNonSiMostranoESiControllanoInveceLeNovita) {
    scrivi_preferenze(R"({"eula_accepted": true})");
    ZoMirelApp& app = all_avvio();
    // The marked version shows that the start step has moved on to the news, so finding no terms
    // dialog afterwards means it was skipped, not merely late.
    EXPECT_TRUE(attendi([] { return preferenze_salvate().value("versione_vista", "") == "1.6.4"; }));
    EXPECT_EQ(dialogo_aperto<DialogoTermini>(app), nullptr);
}

TEST_F(Termini, IlCollegamentoInBassoLiApreSoloPerInformazione) {
    const char* salvate = R"({"eula_accepted": true, "versione_vista": "1.6.4"})";
    for (const auto& [valore, chiudi] : {std::pair{"IT", "Chiudi"}, std::pair{"EN", "Close"}}) {
        // Written again in each pass, so the language switched in the previous one does not carry
        // over.
        scrivi_preferenze(salvate);
        ZoMirelApp& app = finestra();
        app._on_lang(valore);
        // The reference is read after the language switch, which may itself write the file. From
        // here on, opening and closing the dialog must leave the text unchanged.
        const std::string dopo_lingua = leggi(PREFS_PATH());
        QTest::mouseClick(widget_di<EtichettaCliccabile>(app, "lbl_terms"), Qt::LeftButton);

        DialogoTermini* dialogo = dialogo_aperto<DialogoTermini>(app);
        ASSERT_NE(dialogo, nullptr);
        EXPECT_EQ(dialogo->bottone->text(), QString::fromUtf8(chiudi));
        EXPECT_EQ(dialogo->windowTitle().toStdString(), app.L("eula_title"));
        QPointer<DialogoTermini> aperto(dialogo);
        dialogo->bottone->click();
        EXPECT_TRUE(attendi([&] { return aperto.isNull(); }));
        EXPECT_EQ(leggi(PREFS_PATH()), dopo_lingua);

        // Escape closes it too, and neither way ends the program.
        app._show_eula(false);
        // The same QPointer now follows the second dialog; the first was already confirmed
        // destroyed.
        aperto = dialogo_aperto<DialogoTermini>(app);
        ASSERT_FALSE(aperto.isNull());
        // Esc closes the dialog here, unlike the required one at start, which stays open.
        QTest::keyClick(aperto, Qt::Key_Escape);
        EXPECT_TRUE(attendi([&] { return aperto.isNull(); }));
        EXPECT_EQ(leggi(PREFS_PATH()), dopo_lingua);
    }
}

}  // namespace
}  // namespace zomirel::prova
