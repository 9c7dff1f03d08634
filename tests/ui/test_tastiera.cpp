// The window with the keyboard alone and through a screen reader: spoken
// names in the current language, the tab order, Enter as the start key, the
// footer links and the focus ring.
#include <vector>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QPushButton>

#include "tests/ui/finestra_prova.h"
#include "ui/widget_etichette.h"
#include "ui/widget_segmenti.h"

namespace zomirel::prova {
namespace {

using Tastiera = ConFinestra;

QString nome_detto(QWidget* controllo) {
    return QAccessible::queryAccessibleInterface(controllo)->text(QAccessible::Name);
}

QString descrizione_detta(QWidget* controllo) {
    return QAccessible::queryAccessibleInterface(controllo)->text(QAccessible::Description);
}

ZoMirelApp& attiva(ZoMirelApp& app) {
    app.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&app));
    return app;
}

// The controls Tab reaches from `primo`, in order, until it comes back.
std::vector<QWidget*> giro_di_tab(QWidget* primo) {
    primo->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> giro{QApplication::focusWidget()};
    for (int passi = 0; passi < 40; ++passi) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == giro.front()) {
            break;
        }
        giro.push_back(QApplication::focusWidget());
    }
    return giro;
}

TEST_F(Tastiera, IComandiASimboloHannoNomeNellaLinguaCorrente) {
    ZoMirelApp& app = finestra();
    app._show_update("1.7.0", std::nullopt);
    struct Atteso {
        QWidget* controllo;
        const char *it, *en;
    };
    const Atteso attesi[] = {
        {app.btn_set, "Impostazioni", "Settings"},
        {app._color_btns.at(0), "Colore blu", "Blue colour"},
        {app._color_btns.at(5), "Colore azzurro", "Cyan colour"},
        {app.seg_lang->segmento(0), "Italiano", "Italian"},
        {app.seg_lang->segmento(1), "Inglese", "English"},
        {app.btn_update, "Nuova versione 1.7.0", "New version 1.7.0"},
    };
    for (const char* lingua : {"IT", "EN"}) {
        app._on_lang(QString::fromLatin1(lingua));
        for (const Atteso& atteso : attesi) {
            EXPECT_EQ(nome_detto(atteso.controllo), QString::fromUtf8(lingua[0] == 'I' ? atteso.it : atteso.en));
            EXPECT_FALSE(descrizione_detta(atteso.controllo).isEmpty()) << nome_detto(atteso.controllo).toStdString();
        }
    }
    // The accent in use is told apart.
    app._set_accent(2);
    EXPECT_NE(descrizione_detta(app._color_btns.at(2)), descrizione_detta(app._color_btns.at(0)));
    // No button on show is left without a name.
    for (QAbstractButton* pulsante : app.findChildren<QAbstractButton*>()) {
        if (pulsante->isVisibleTo(&app)) {
            EXPECT_FALSE(nome_detto(pulsante).isEmpty()) << pulsante->objectName().toStdString();
        }
    }
}

TEST_F(Tastiera, TabVaDallAltoInBassoPerLaLinguaEICollegamentiInBasso) {
    const CartellaTemporanea albero;
    ZoMirelApp& app = attiva(finestra());
    const std::vector<QWidget*> senza_selezione{
        app.btn_file, app.btn_dir, app.seg_lang->segmento(0), app.seg_lang->segmento(1),
        app._color_btns.at(0), app._color_btns.at(1), app._color_btns.at(2), app._color_btns.at(3),
        app._color_btns.at(4), app._color_btns.at(5), app.btn_set, app.lbl_brand, app.lbl_terms, app.lbl_sugg,
    };
    EXPECT_EQ(giro_di_tab(app.btn_file), senza_selezione);

    app._set_dir(albero.percorso());
    const std::vector<QWidget*> giro = giro_di_tab(app.btn_file);
    ASSERT_GE(giro.size(), 6u);
    const std::vector<QWidget*> inizio(giro.begin(), giro.begin() + 5);
    EXPECT_EQ(inizio, (std::vector<QWidget*>{app.btn_file, app.btn_dir, app.btn_clear, app.btn_rec, app.btn_go}));
}

TEST_F(Tastiera, UnCollegamentoInBassoSiApreConSpazioMentreInvioRestaIlTastoDiAvvio) {
    ZoMirelApp& app = attiva(finestra());
    app.lbl_brand->setFocus(Qt::TabFocusReason);
    QTest::keyClick(app.lbl_brand, Qt::Key_Space);
    QTest::keyClick(app.lbl_brand, Qt::Key_Return);
    EXPECT_EQ(scrivania_finta.indirizzi, std::vector<std::string>{std::string(SITE_URL)});
}

TEST_F(Tastiera, InvioAvviaLEstrazioneSoloSeIlBottoneDiAvvioEAttivo) {
    const CartellaTemporanea albero;
    albero.file("nota.txt");
    ZoMirelApp& app = attiva(finestra());
    QTest::keyClick(&app, Qt::Key_Return);
    QTest::qWait(200);
    EXPECT_EQ(quante_volte(messaggi_del_log(), "Estrazione avviata: modo=dir out=accanto"), 0);

    app._set_dir(albero.percorso());
    app._color_btns.at(3)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(attendi([&] { return quante_volte(messaggi_del_log(), "Estrazione avviata: modo=dir out=accanto") == 1; }));
    // Enter did not press the focused accent circle.
    EXPECT_EQ(app._accent_idx, 0);
}

TEST_F(Tastiera, LAnelloDelFuocoSiVedeSoloDopoMosseDaTastieraNellAccentoLungoGliAngoliArrotondati) {
    ZoMirelApp& app = attiva(finestra());
    // A click: whatever earlier tests typed, the window is in mouse mode.
    QTest::mouseClick(app.lbl_step, Qt::LeftButton);
    // Focused as at start, by no key: no ring on the accent fill.
    app.btn_file->setFocus(Qt::OtherFocusReason);
    const int meta = app.btn_file->height() / 2;
    QImage immagine = app.btn_file->grab().toImage();
    EXPECT_EQ(immagine.pixelColor(1, meta), colore(app._accent));
    EXPECT_EQ(immagine.pixelColor(2, meta), colore(app._accent));

    for (const int accento : {0, 3}) {
        SCOPED_TRACE(accento);
        app._set_accent(accento);
        app.btn_file->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(app.btn_file, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), app.btn_dir);
        immagine = app.btn_dir->grab().toImage();
        EXPECT_EQ(immagine.pixelColor(1, meta), colore(app._accent));
        EXPECT_EQ(immagine.pixelColor(2, meta), QColor(Qt::white));
        // The corner itself stays outside the ring.
        EXPECT_NE(immagine.pixelColor(0, 0), colore(app._accent));

        // A click anywhere puts the ring away; the focus stays.
        QTest::mouseClick(app.lbl_step, Qt::LeftButton);
        EXPECT_EQ(QApplication::focusWidget(), app.btn_dir);
        immagine = app.btn_dir->grab().toImage();
        EXPECT_EQ(immagine.pixelColor(1, meta), colore(SOFT.chiaro));
    }
}

}  // namespace
}  // namespace zomirel::prova
