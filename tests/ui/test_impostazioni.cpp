// The settings dialog: what it shows from the saved preferences, each
// change saved at once, the folder choice.
#include <string>
#include <vector>

#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include "tests/ui/finestra_prova.h"
#include "ui/dialoghi/dialogo_impostazioni.h"
#include "ui/widget/widget_interruttore.h"

namespace zomirel::prova {
namespace {

const std::vector<std::string> MODI{"accanto", "fissa", "chiedi"};
// These names serve twice, as keys of the dialog's `interruttori` and as keys of the saved
// preferences, so a setting renamed on one side only breaks the loops that use them.
const std::vector<std::string> INTERRUTTORI{"suono",           "notifica",           "apri_auto",  "estrai_subito",
                                            "copia_altri",     "verifica_integrita", "estrai_pec", "firme_separate",
                                            "estrai_allegati", "registro_fatture"};

// The tests write the preferences they need before calling apri(), because the dialog takes its
// starting state from them. After that they drive its controls and read the saved preferences
// back.
class Impostazioni : public ConFinestra {
protected:
    // The window's settings dialog, its folder picker answering `scelta`.
    DialogoImpostazioni* apri(const QString& scelta = QString()) {
        OpzioniFinestra opzioni = opzioni_di_prova();
        // `scelta` is captured by value because the picker runs when a test presses btn_scegli,
        // after apri() has returned and its argument may be gone. The default null QString plays a
        // cancelled picker.
        opzioni.selettori.cartella_uscita = [this, scelta](QWidget* padre, const QString& titolo) {
            titoli_picker.push_back(titolo.toStdString());
            padre_picker = padre;
            return scelta;
        };
        ZoMirelApp& app = finestra(std::move(opzioni));
        // The dialog is opened through the window's own button, so the wiring between the two is
        // exercised as well. Callers assert that the pointer is not null before using it.
        widget_di<QPushButton>(app, "btn_set")->click();
        return dialogo_aperto<DialogoImpostazioni>(app);
    }

    // A list instead of a single mode lets a test tell apart no button checked, exactly one, and
    // several at once, which a broken exclusive group would give.
    static std::vector<std::string> scelti(DialogoImpostazioni* dialogo) {
        std::vector<std::string> modi;
        for (const auto& [modo, bottone] : dialogo->radio) {
            if (bottone->isChecked()) {
                modi.push_back(modo);
            }
        }
        return modi;
    }

    // One title is added per call, so the size also tells how many times the picker was asked.
    std::vector<std::string> titoli_picker;
    // Stays null until the picker is called; the browsing test expects the dialog here, not the
    // main window.
    QWidget* padre_picker = nullptr;
};

TEST_F(Impostazioni, SenzaChiaviSalvateSiVedonoIPredefiniti) {
    // No preferences are written first, so the values checked below are the dialog's own defaults.
    DialogoImpostazioni* dialogo = apri();
    ASSERT_NE(dialogo, nullptr);
    EXPECT_EQ(dialogo->windowTitle(), QStringLiteral("Impostazioni"));
    EXPECT_EQ(dialogo->size(), QSize(430, 698));
    // Every row fits: none is squeezed under its own height.
    EXPECT_LE(dialogo->layout()->minimumSize().height(), dialogo->height());
    EXPECT_EQ(scelti(dialogo), std::vector<std::string>{"accanto"});
    EXPECT_EQ(dialogo->lbl_dir->text(), QStringLiteral("(nessuna cartella scelta)"));
    const std::map<std::string, bool> attesi{{"suono", true},
                                             {"notifica", true},
                                             {"apri_auto", false},
                                             {"estrai_subito", false},
                                             {"copia_altri", true},
                                             {"verifica_integrita", false},
                                             {"estrai_pec", false},
                                             {"firme_separate", false},
                                             {"estrai_allegati", false},
                                             {"registro_fatture", false}};
    // at() throws for a key the dialog lacks, so a removed or renamed switch fails the test
    // instead of being skipped.
    for (const auto& [chiave, acceso] : attesi) {
        EXPECT_EQ(dialogo->interruttori.at(chiave)->isChecked(), acceso) << chiave;
    }
    // Polled, because the dialog need not hold the input at the very moment apri() returns.
    EXPECT_TRUE(attendi([&] { return ha_input(dialogo); }));
    EXPECT_EQ(preferenze_salvate(), nullptr);  // opening saves nothing
}

TEST_F(Impostazioni, IValoriSalvatiSiVedonoEUnaModalitaSconosciutaNonNeSceglieNessuna) {
    // An absent mode falls back to "accanto", as the test above shows, but a present one that is
    // not recognised does not: "altrove" and the number 3 both leave every radio button unchecked.
    const std::pair<const char*, std::vector<std::string>> casi[] = {
        {R"({"out_mode": "fissa", "out_dir": "/dati/estratti"})", {"fissa"}},
        {R"({"out_mode": "chiedi"})", {"chiedi"}},
        {R"({"out_mode": "altrove"})", {}},
        {R"({"out_mode": 3})", {}},
    };
    for (const auto& [json, attesi] : casi) {
        // Written before apri() in each round, which asks for a window anew, so that every case
        // starts from its own JSON.
        scrivi_preferenze(json);
        DialogoImpostazioni* dialogo = apri();
        ASSERT_NE(dialogo, nullptr);
        EXPECT_EQ(scelti(dialogo), attesi) << json;
    }
    // Values that are not booleans are read too: the number 1 shows "apri_auto" as on, against its
    // default of off. The folder is shown even though no "out_mode" is saved beside it.
    scrivi_preferenze(
        R"({"out_dir": "/dati/estratti", "suono": false, "apri_auto": 1, "copia_altri": "", "verifica_integrita": true})");
    DialogoImpostazioni* dialogo = apri();
    ASSERT_NE(dialogo, nullptr);
    EXPECT_EQ(dialogo->lbl_dir->text(), QStringLiteral("/dati/estratti"));
    EXPECT_FALSE(dialogo->interruttori.at("suono")->isChecked());
    EXPECT_TRUE(dialogo->interruttori.at("apri_auto")->isChecked());
    EXPECT_FALSE(dialogo->interruttori.at("copia_altri")->isChecked());
    EXPECT_TRUE(dialogo->interruttori.at("verifica_integrita")->isChecked());
}

// The dialog does not grow with its controls: each of them, the close
// button last, has to fit in its fixed height.
TEST_F(Impostazioni, OgniControlloStaNelDialogo) {
    DialogoImpostazioni* dialogo = apri();
    ASSERT_NE(dialogo, nullptr);
    // Until the dialog is on screen its children report themselves as not visible, and dentro()
    // would fail for all of them.
    ASSERT_TRUE(attendi([&] { return dialogo->isVisible(); }));
    // A control's own position is relative to its direct parent, which may be a nested container.
    // mapTo() brings it into the dialog's coordinates, where it can be compared with the dialog's
    // rect.
    const auto dentro = [&](QWidget* controllo) {
        const QRect area(controllo->mapTo(dialogo, QPoint(0, 0)), controllo->size());
        return dialogo->rect().contains(area) && controllo->isVisible();
    };
    for (const std::string& chiave : INTERRUTTORI) EXPECT_TRUE(dentro(dialogo->interruttori.at(chiave))) << chiave;
    EXPECT_TRUE(dentro(dialogo->btn_chiudi));
    // QRect::bottom() is the last row inside the rectangle, top + height - 1. With a height of 698
    // the button may end at row 686 at most, which leaves rows 687 to 697, eleven pixels, below
    // it.
    const QRect chiudi(dialogo->btn_chiudi->mapTo(dialogo, QPoint(0, 0)), dialogo->btn_chiudi->size());
    EXPECT_LE(chiudi.bottom() + 12, dialogo->height()) << "room under the close button";
}

TEST_F(Impostazioni, OgniInterruttoreSalvaSubitoIlSuoStato) {
    DialogoImpostazioni* dialogo = apri();
    ASSERT_NE(dialogo, nullptr);
    for (const std::string& chiave : INTERRUTTORI) {
        Interruttore* interruttore = dialogo->interruttori.at(chiave);
        // The starting state is read from the switch, not assumed, so the loop works for defaults
        // of either kind.
        const bool prima = interruttore->isChecked();
        // A real mouse event near the left edge, halfway down, checks that the switch reacts to
        // the pointer; the way back uses click().
        QTest::mouseClick(interruttore, Qt::LeftButton, {}, QPoint(10, interruttore->height() / 2));
        // `prima` is the fallback for an absent key, so a switch that saved nothing reads as
        // unchanged and fails the comparison.
        EXPECT_EQ(preferenze_salvate().value(chiave, prima), !prima) << chiave;
        interruttore->click();
        // Back at its first value the key must still be in the file, or at() throws. Wrapping
        // `prima` in JSON demands a boolean: a saved 0 or 1 would not compare equal.
        EXPECT_EQ(preferenze_salvate().at(chiave), nlohmann::ordered_json(prima)) << chiave;
    }
}

TEST_F(Impostazioni, OgniBottoneDiSceltaSalvaSubitoLaSuaModalita) {
    DialogoImpostazioni* dialogo = apri();
    ASSERT_NE(dialogo, nullptr);
    // The dialog starts on "accanto", so that mode comes last; placed first, its click would
    // change nothing and prove little.
    for (const std::string& modo : {"chiedi", "fissa", "accanto"}) {
        dialogo->radio.at(modo)->click();
        EXPECT_EQ(preferenze_salvate().at("out_mode"), modo);
        EXPECT_EQ(scelti(dialogo), std::vector<std::string>{modo});
    }
}

TEST_F(Impostazioni, SfogliareSalvaLaCartellaEScegliFissa) {
    // Starting from "chiedi" makes the move to "fissa" visible: the test never presses that radio
    // button, so only browsing can have selected it.
    scrivi_preferenze(R"({"out_mode": "chiedi"})");
    DialogoImpostazioni* dialogo = apri(QStringLiteral("/dati/estratti"));
    ASSERT_NE(dialogo, nullptr);

    dialogo->btn_scegli->click();

    EXPECT_EQ(titoli_picker, std::vector<std::string>{"Scegli la cartella per i file estratti"});
    EXPECT_EQ(padre_picker, dialogo);
    // The whole object is compared, so any further key written along with these two would fail the
    // test.
    EXPECT_EQ(preferenze_salvate(),
              nlohmann::ordered_json::parse(R"({"out_mode": "fissa", "out_dir": "/dati/estratti"})"));
    EXPECT_EQ(scelti(dialogo), std::vector<std::string>{"fissa"});
    EXPECT_EQ(dialogo->lbl_dir->text(), QStringLiteral("/dati/estratti"));

    // "accanto" keeps the folder, saved and shown.
    dialogo->radio.at("accanto")->click();
    EXPECT_EQ(preferenze_salvate().at("out_dir"), "/dati/estratti");
    EXPECT_EQ(dialogo->lbl_dir->text(), QStringLiteral("/dati/estratti"));
}

TEST_F(Impostazioni, UnSelettoreAnnullatoNonCambiaNiente) {
    // Kept as raw text and compared with the file's contents further down, so even a rewrite of
    // the same values with other spacing would be noticed.
    const char* salvate = R"({"out_mode": "chiedi", "out_dir": "/prima"})";
    scrivi_preferenze(salvate);
    DialogoImpostazioni* dialogo = apri();
    ASSERT_NE(dialogo, nullptr);
    dialogo->btn_scegli->click();
    // Shows that the picker was really asked; without this, a button that does nothing would pass
    // the checks below.
    EXPECT_EQ(titoli_picker.size(), 1u);
    EXPECT_EQ(leggi(PREFS_PATH()), salvate);
    EXPECT_EQ(scelti(dialogo), std::vector<std::string>{"chiedi"});
    EXPECT_EQ(dialogo->lbl_dir->text(), QStringLiteral("/prima"));
}

// Every text of the dialog, top to bottom: labels, radio buttons, switches, buttons.
std::vector<std::string> testi(DialogoImpostazioni* dialogo) {
    std::vector<std::string> tutti;
    // findChildren() walks the object tree, not the screen. The result runs top to bottom only as
    // long as the dialog's children are created in that order.
    for (QWidget* widget : dialogo->findChildren<QWidget*>()) {
        QString testo;
        if (auto* etichetta = qobject_cast<QLabel*>(widget)) {
            testo = etichetta->text();
        } else if (auto* bottone = qobject_cast<QAbstractButton*>(widget)) {
            testo = bottone->text();
        }
        // Widgets that are neither labels nor buttons leave the text empty and drop out here.
        if (!testo.isEmpty()) {
            tutti.push_back(testo.toStdString());
        }
    }
    return tutti;
}

TEST_F(Impostazioni, TestiInEntrambeLeLingueEIBottoniDiChiusuraChiudono) {
    for (const std::string lang : {"it", "en"}) {
        // For "it" the pieces join into {"lang": "it"}. With no "out_dir" in it, the folder label
        // shows the "set_nessuna" text expected below.
        scrivi_preferenze(R"({"lang": ")" + lang + R"("})");
        DialogoImpostazioni* dialogo = apri();
        ASSERT_NE(dialogo, nullptr);
        std::vector<std::string> attesi;
        // The keys follow the order in which testi() meets the widgets, and the lists must match
        // in full: a control added to the dialog needs its key at the same place here.
        for (const char* chiave :
             {"set_title",     "set_out",        "set_out_accanto",    "set_out_fissa", "set_nessuna",
              "set_scegli",    "set_out_chiedi", "set_fine",           "set_suono",     "set_notifica",
              "set_apri_auto", "set_dx",         "set_subito",         "set_contenuto", "set_copia",
              "set_integrita", "set_pec",        "set_firme_separate", "set_allegati",  "set_registro",
              "chiudi"}) {
            attesi.push_back(testo(lang, chiave));
        }
        EXPECT_EQ(testi(dialogo), attesi) << lang;
        EXPECT_EQ(dialogo->windowTitle().toStdString(), testo(lang, "set_title"));

        // QPointer turns null when the object is destroyed, so this checks that the dialog is
        // deleted, not merely hidden. Deletion may wait for the event loop, hence the polling.
        QPointer<DialogoImpostazioni> aperto(dialogo);
        dialogo->btn_chiudi->click();
        EXPECT_TRUE(attendi([&] { return aperto.isNull(); }));
    }
    // A fresh dialog is needed for Escape, since the button has already destroyed the earlier
    // ones.
    DialogoImpostazioni* dialogo = apri();
    ASSERT_NE(dialogo, nullptr);
    QPointer<DialogoImpostazioni> aperto(dialogo);
    QTest::keyClick(dialogo, Qt::Key_Escape);
    EXPECT_TRUE(attendi([&] { return aperto.isNull(); }));
}

}  // namespace
}  // namespace zomirel::prova
