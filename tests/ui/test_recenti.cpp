// The recent folders: the list rule, the recents button, and the dialog
// that chooses, removes and clears them.
#include <filesystem>
#include <string>
#include <vector>

#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <gtest/gtest.h>

#include "tests/ui/finestra_prova.h"
#include "ui/dialoghi/dialogo_recenti.h"
#include "ui/contenuti/recenti.h"

namespace zomirel::prova {
namespace {

using Lista = std::vector<std::string>;

// The rule works on text alone, so none of these paths has to exist. A new entry goes in front and
// the sixth falls off the end: "/f" before a to e leaves f, a, b, c, d. Choosing "/e" again moves
// it instead, so the list stays at five and loses nothing. Paths that differ in case, in a final
// slash or in their separators count as different entries.
TEST(ConRecente, DavantiSenzaDoppioniCinqueAlPiuTestiEsatti) {
    struct Caso {
        Lista prima;
        std::string percorso;
        Lista dopo;
    };
    const Caso casi[] = {
        {{}, "/a", {"/a"}},
        {{"/a", "/b"}, "/c", {"/c", "/a", "/b"}},
        {{"/a", "/b", "/c"}, "/c", {"/c", "/a", "/b"}},
        {{"/a", "/b", "/c", "/d", "/e"}, "/f", {"/f", "/a", "/b", "/c", "/d"}},
        {{"/a", "/b", "/c", "/d", "/e"}, "/e", {"/e", "/a", "/b", "/c", "/d"}},
        {{"/Dati/x"}, "/dati/x", {"/dati/x", "/Dati/x"}},
        {{"/dati/x"}, "/dati/x/", {"/dati/x/", "/dati/x"}},
        {{"C:\\\\dati"}, "C:/dati", {"C:/dati", "C:\\\\dati"}},
    };
    for (const Caso& caso : casi) {
        EXPECT_EQ(con_recente(caso.prima, caso.percorso), caso.dopo) << caso.percorso;
    }
    // Removal takes out each copy of the path, not just the first: both "/a" go and "/b" remains.
    EXPECT_EQ(senza_recente({"/a", "/b", "/a"}, "/a"), Lista{"/b"});
}

// Reads the preferences as saved, not the window's own state, so a change that was shown but not
// stored makes a test fail. An absent key reads as an empty list.
Lista recenti_salvati() {
    return preferenze_salvate().value("recenti", Lista{});
}

// Expected paths go through qs_percorso and come out as UTF-8, which is the form the saved list
// and the row texts are compared in.
std::string testo_di(const std::filesystem::path& percorso) {
    return qs_percorso(percorso).toStdString();
}

// Tests fill the list through con_cartelle, open the dialog through apri and read its rows through
// bottoni and voci. The folders belong to the fixture, so they stay on disk for the whole test
// body; this matters because choosing a folder that is gone drops it from the list.
class Recenti : public ConFinestra {
protected:
    // The window with `cartelle` selected in this order, the last one the most recent.
    ZoMirelApp& con_cartelle(const std::vector<std::filesystem::path>& cartelle,
                             OpzioniFinestra opzioni = opzioni_di_prova()) {
        ZoMirelApp& app = finestra(std::move(opzioni));
        for (const auto& cartella : cartelle) {
            // Goes through the same call that makes a selection, so the recent list is built and
            // saved as a side effect, and the last folder is also left as the current selection.
            app._set_dir(cartella);
        }
        return app;
    }

    // click() returns while the dialog is still open, which lets the test go on driving it. The
    // result is null when no dialog opened, so callers assert on it before use.
    DialogoRecenti* apri(ZoMirelApp& app) {
        widget_di<QPushButton>(app, "btn_rec")->click();
        return dialogo_aperto<DialogoRecenti>(app);
    }

    // The buttons of the rows on show (a replaced row goes at the next turn of the loop).
    static std::vector<QPushButton*> bottoni(DialogoRecenti* dialogo, const char* nome) {
        std::vector<QPushButton*> trovati;
        for (QPushButton* bottone : dialogo->lista->widget()->findChildren<QPushButton*>(QString::fromLatin1(nome))) {
            // The row is asked, not the button: isHidden() on a child stays false when its parent
            // alone was hidden. Without the test, a row just removed would still be counted until
            // the event loop deletes it.
            if (!bottone->parentWidget()->isHidden()) {
                trovati.push_back(bottone);
            }
        }
        return trovati;
    }

    // The texts come in the order findChildren gives the row buttons, and the tests compare that
    // order with the saved list, most recent first.
    static Lista voci(DialogoRecenti* dialogo) {
        Lista testi;
        for (QPushButton* voce : bottoni(dialogo, "recente")) {
            testi.push_back(voce->text().toStdString());
        }
        return testi;
    }

    CartellaTemporanea albero;
};

TEST_F(Recenti, ScegliereCartelleTieneLeCinquePiuRecentiEMostraIlBottone) {
    std::vector<std::filesystem::path> cartelle;
    for (const char* nome : {"uno", "due", "tre", "quattro", "cinque", "sei"}) {
        cartelle.push_back(albero.cartella(nome));
    }
    ZoMirelApp& app = finestra();
    EXPECT_FALSE(widget_di<QPushButton>(app, "btn_rec")->isVisible());

    for (const auto& cartella : cartelle) {
        app._set_dir(cartella);
    }
    // The fourth folder is chosen a second time. After six choices the list is sei, cinque,
    // quattro, tre, due, with uno pushed out; choosing quattro again moves it to the front, which
    // gives the indices 3, 5, 4, 2, 1.
    app._set_dir(cartelle[3]);

    const Lista attesa{testo_di(cartelle[3]), testo_di(cartelle[5]), testo_di(cartelle[4]), testo_di(cartelle[2]),
                       testo_di(cartelle[1])};
    EXPECT_EQ(recenti_salvati(), attesa);
    EXPECT_TRUE(widget_di<QPushButton>(app, "btn_rec")->isVisible());
    EXPECT_EQ(widget_di<QPushButton>(app, "btn_rec")->text(), QStringLiteral("Recenti\u2026"));
    // The language changes while the window is open, so the button that is already there has to
    // take the new text.
    app._on_lang("EN");
    EXPECT_EQ(widget_di<QPushButton>(app, "btn_rec")->text(), QStringLiteral("Recent\u2026"));
}

TEST_F(Recenti, IlDialogoLeElencaInOrdineEPrendeLeImmissioni) {
    int scelte_cartella = 0;
    OpzioniFinestra opzioni = opzioni_di_prova();
    // The counter tells whether a press reached btn_dir. The empty answer stands for a cancelled
    // picker, so counting leaves the selection alone.
    opzioni.selettori.cartella = [&](QWidget*) {
        ++scelte_cartella;
        return QString();
    };
    const auto a = albero.cartella("a"), b = albero.cartella("b");
    ZoMirelApp& app = con_cartelle({a, b}, std::move(opzioni));

    DialogoRecenti* dialogo = apri(app);
    ASSERT_NE(dialogo, nullptr);
    // The extra parentheses are needed: the macro would take the comma between the braces as a
    // separator between its own arguments.
    EXPECT_EQ(voci(dialogo), (Lista{testo_di(b), testo_di(a)}));
    EXPECT_EQ(bottoni(dialogo, "rimuovi").size(), 2u);
    EXPECT_EQ(bottoni(dialogo, "rimuovi")[0]->text(), QStringLiteral("\u2715"));
    EXPECT_EQ(dialogo->windowTitle(), QStringLiteral("Cartelle recenti"));
    EXPECT_EQ(dialogo->size(), QSize(470, 330));
    EXPECT_EQ(dialogo->btn_chiudi->text(), QStringLiteral("Chiudi"));
    EXPECT_EQ(dialogo->btn_pulisci->text(), QStringLiteral("Pulisci cronologia"));

    // While it holds the input, the window's buttons take no press.
    ASSERT_TRUE(attendi([&] { return ha_input(dialogo); }));
    // A simulated mouse press is used because click() would fire the button directly, even under a
    // dialog that blocks input to its window.
    QTest::mouseClick(widget_di<QPushButton>(app, "btn_dir"), Qt::LeftButton);
    EXPECT_EQ(scelte_cartella, 0);

    // Closing deletes the dialog, but not necessarily before click() returns. The QPointer turns
    // null when that happens and can be polled without touching freed memory; the plain pointer
    // must not be used afterwards.
    QPointer<DialogoRecenti> aperto(dialogo);
    dialogo->btn_chiudi->click();
    ASSERT_TRUE(attendi([&] { return aperto.isNull(); }));
    // The same press now gets through. It shows that the zero above came from the open dialog and
    // not from a picker that was never connected.
    QTest::mouseClick(widget_di<QPushButton>(app, "btn_dir"), Qt::LeftButton);
    EXPECT_EQ(scelte_cartella, 1);
}

TEST_F(Recenti, ScegliereUnaVoceLaSelezionaDiNuovoDavanti) {
    const auto a = albero.cartella("a"), b = albero.cartella("b");
    ZoMirelApp& app = con_cartelle({a, b});
    DialogoRecenti* dialogo = apri(app);
    ASSERT_NE(dialogo, nullptr);
    QPointer<DialogoRecenti> aperto(dialogo);

    // The rows read b, a, so index 1 is the older folder. Choosing it selects a and turns the
    // saved order into a, b.
    bottoni(dialogo, "recente")[1]->click();

    EXPECT_TRUE(attendi([&] { return aperto.isNull(); }));
    EXPECT_EQ(app._sel_dir, a);
    EXPECT_EQ(app._mode, "dir");
    EXPECT_EQ(recenti_salvati(), (Lista{testo_di(a), testo_di(b)}));
}

TEST_F(Recenti, UnaCartellaSparitaSiToglieInSilenzioELaSceltaResta) {
    const auto a = albero.cartella("a"), sparita = albero.cartella("sparita"), b = albero.cartella("b");
    ZoMirelApp& app = con_cartelle({sparita, a, b});
    // Deleted after it was selected, so it is in the saved list, and before the dialog opens. Its
    // row is still shown at index 2 of b, a, sparita: existence matters when a row is chosen, not
    // when the rows are built.
    std::filesystem::remove(sparita);
    DialogoRecenti* dialogo = apri(app);
    ASSERT_NE(dialogo, nullptr);
    QPointer<DialogoRecenti> aperto(dialogo);

    bottoni(dialogo, "recente")[2]->click();

    EXPECT_TRUE(attendi([&] { return aperto.isNull(); }));
    // b was the last folder selected, and the failed choice neither replaces nor clears it. Just
    // the dead entry leaves the list, so two remain and the button stays visible.
    EXPECT_EQ(app._sel_dir, b);
    EXPECT_EQ(recenti_salvati(), (Lista{testo_di(b), testo_di(a)}));
    EXPECT_TRUE(widget_di<QPushButton>(app, "btn_rec")->isVisible());
}

TEST_F(Recenti, TogliereVociAggiornaLElencoELUltimaChiudeIlDialogo) {
    const auto a = albero.cartella("a"), b = albero.cartella("b");
    ZoMirelApp& app = con_cartelle({a, b});
    DialogoRecenti* dialogo = apri(app);
    ASSERT_NE(dialogo, nullptr);
    QPointer<DialogoRecenti> aperto(dialogo);

    // Removes b, the first row. The saved list and the rows are checked straight after, with no
    // turn of the event loop, so both have to be up to date by the time click() returns.
    bottoni(dialogo, "rimuovi")[0]->click();
    EXPECT_EQ(recenti_salvati(), Lista{testo_di(a)});
    EXPECT_EQ(voci(dialogo), Lista{testo_di(a)});
    EXPECT_TRUE(widget_di<QPushButton>(app, "btn_rec")->isVisible());
    EXPECT_EQ(app._sel_dir, b);  // removing never changes the selection

    // An assertion, because the next line takes element 0 and indexing an empty vector is
    // undefined.
    ASSERT_EQ(bottoni(dialogo, "rimuovi").size(), 1u);
    // With the last entry gone there is nothing left to choose, so the dialog closes by itself and
    // the window hides its button, as happens when the history is cleared.
    bottoni(dialogo, "rimuovi")[0]->click();

    EXPECT_EQ(recenti_salvati(), Lista{});
    EXPECT_TRUE(attendi([&] { return aperto.isNull(); }));
    EXPECT_FALSE(widget_di<QPushButton>(app, "btn_rec")->isVisible());
}

TEST_F(Recenti, SvuotareSalvaUnElencoVuotoChiudeIlDialogoENascondeIlBottone) {
    ZoMirelApp& app = con_cartelle({albero.cartella("a"), albero.cartella("b")});
    DialogoRecenti* dialogo = apri(app);
    ASSERT_NE(dialogo, nullptr);
    QPointer<DialogoRecenti> aperto(dialogo);

    // No selection is made afterwards, since a new one would put a folder back in the list and
    // show the button again.
    dialogo->btn_pulisci->click();

    EXPECT_EQ(recenti_salvati(), Lista{});
    EXPECT_TRUE(attendi([&] { return aperto.isNull(); }));
    EXPECT_FALSE(widget_di<QPushButton>(app, "btn_rec")->isVisible());
    app._apri_recenti();  // with nothing to show, no dialog
    EXPECT_EQ(dialogo_aperto<DialogoRecenti>(app), nullptr);
}

TEST_F(Recenti, TestiInIngleseEEscChiude) {
    // Saved before con_cartelle makes the window, so the dialog is built in English from the start
    // and not switched later.
    scrivi_preferenze(R"({"lang": "en"})");
    ZoMirelApp& app = con_cartelle({albero.cartella("a")});
    DialogoRecenti* dialogo = apri(app);
    ASSERT_NE(dialogo, nullptr);
    EXPECT_EQ(dialogo->windowTitle(), QStringLiteral("Recent folders"));
    EXPECT_EQ(dialogo->btn_chiudi->text(), QStringLiteral("Close"));
    EXPECT_EQ(dialogo->btn_pulisci->text(), QStringLiteral("Clear history"));

    QPointer<DialogoRecenti> aperto(dialogo);
    // Escape has to close the dialog as the close button does: the dialog is deleted and the saved
    // list keeps its entry.
    QTest::keyClick(dialogo, Qt::Key_Escape);
    EXPECT_TRUE(attendi([&] { return aperto.isNull(); }));
    EXPECT_EQ(recenti_salvati(), Lista{testo_di(albero / "a")});
}

// The dialog is built without a window, from a language and two colours, and filled through
// popola. The cross shows the same sign on each row, so its accessible name is what tells a screen
// reader which folder it removes.
TEST(DialogoRecentiVuoto, LaCroceDiRimozionePrendeIlNomeDellaSuaCartellaInOgniLingua) {
    for (const auto& [lang, atteso] : {std::pair<std::string, const char*>{"it", "Rimuovi /dati/pratiche"},
                                       std::pair<std::string, const char*>{"en", "Remove /dati/pratiche"}}) {
        DialogoRecenti dialogo(lang, "#3D5CF5", "#3150E0");
        dialogo.popola({"/dati/pratiche"});
        auto* croce = dialogo.lista->widget()->findChild<QPushButton*>(QStringLiteral("rimuovi"));
        ASSERT_NE(croce, nullptr);
        EXPECT_EQ(croce->accessibleName(), QString::fromUtf8(atteso));
        EXPECT_FALSE(croce->accessibleDescription().isEmpty());
    }
}

TEST(DialogoRecentiVuoto, MostraLAvvisoDiElencoVuoto) {
    for (const std::string lang : {"it", "en"}) {
        DialogoRecenti dialogo(lang, "#3D5CF5", "#3150E0");
        // Filled directly, because the window opens no dialog when the list is empty and the
        // notice couldn't be reached through it. Exactly one label must exist, so no folder row or
        // second notice may stand beside it.
        dialogo.popola({});
        const auto etichette = dialogo.lista->widget()->findChildren<QLabel*>();
        ASSERT_EQ(etichette.size(), 1);
        EXPECT_EQ(etichette[0]->text().toStdString(), testo(lang, "rec_empty"));
    }
}

}  // namespace
}  // namespace zomirel::prova
