// The window with the keyboard alone and through a screen reader: spoken
// names in the current language, the tab order, Enter as the start key, the
// footer links and the focus ring.
#include <vector>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QPushButton>

#include "tests/ui/finestra_prova.h"
#include "ui/widget/widget_etichette.h"
#include "ui/widget/widget_segmenti.h"

namespace zomirel::prova {
namespace {

using Tastiera = ConFinestra;

// Asks the accessibility interface, as a screen reader does, not the widget's own properties. The
// interface pointer is used unchecked, so pass a live widget that has one.
QString nome_detto(QWidget* controllo) {
    return QAccessible::queryAccessibleInterface(controllo)->text(QAccessible::Name);
}

QString descrizione_detta(QWidget* controllo) {
    return QAccessible::queryAccessibleInterface(controllo)->text(QAccessible::Description);
}

// QApplication::focusWidget() is null while no window of the program is active, so tests that
// follow the focus pass their window through here first. The check is an EXPECT because an ASSERT
// cannot be used in a function that returns a value.
ZoMirelApp& attiva(ZoMirelApp& app) {
    app.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&app));
    return app;
}

// The controls Tab reaches from `primo`, in order, until it comes back.
std::vector<QWidget*> giro_di_tab(QWidget* primo) {
    primo->setFocus(Qt::TabFocusReason);
    // The round starts from the widget that really holds the focus, so a `primo` that refuses it
    // shows up in the comparison.
    std::vector<QWidget*> giro{QApplication::focusWidget()};
    // The cap ends the loop when Tab does not get back to the start: the list then holds 41
    // widgets, the first plus 40 steps.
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
    // The widgets are looked up once and read after both switches, so `_on_lang` has to rename
    // them in place; rebuilt ones would leave these pointers dangling. The language names are
    // translated too: segment 0 is "Italiano", then "Italian".
    const Atteso attesi[] = {
        {widget_di<QPushButton>(app, "btn_set"), "Impostazioni", "Settings"},
        {pulsante_accento(app, 0), "Colore blu", "Blue colour"},
        {pulsante_accento(app, 5), "Colore azzurro", "Cyan colour"},
        {widget_di<SelettoreSegmentato>(app, "selettore_segmentato")->segmento(0), "Italiano", "Italian"},
        {widget_di<SelettoreSegmentato>(app, "selettore_segmentato")->segmento(1), "Inglese", "English"},
        {widget_di<QPushButton>(app, "btn_update"), "Nuova versione 1.7.0", "New version 1.7.0"},
    };
    // EN comes last, so the checks after the loop run with the window in English.
    for (const char* lingua : {"IT", "EN"}) {
        app._on_lang(QString::fromLatin1(lingua));
        for (const Atteso& atteso : attesi) {
            EXPECT_EQ(nome_detto(atteso.controllo), QString::fromUtf8(lingua[0] == 'I' ? atteso.it : atteso.en));
            EXPECT_FALSE(descrizione_detta(atteso.controllo).isEmpty()) << nome_detto(atteso.controllo).toStdString();
        }
    }
    // The accent in use is told apart.
    app._set_accent(2);
    EXPECT_NE(descrizione_detta(pulsante_accento(app, 2)), descrizione_detta(pulsante_accento(app, 0)));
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
    const SelettoreSegmentato* lingua = widget_di<SelettoreSegmentato>(app, "selettore_segmentato");
    // With nothing selected there are 14 stops, and btn_clear, btn_rec and btn_go are not among
    // them. Whole lists are compared, so an extra stop fails just as a missing one does.
    const std::vector<QWidget*> senza_selezione{
        widget_di(app, "btn_file"),  widget_di(app, "btn_dir"),  lingua->segmento(0),       lingua->segmento(1),
        pulsante_accento(app, 0),    pulsante_accento(app, 1),   pulsante_accento(app, 2),  pulsante_accento(app, 3),
        pulsante_accento(app, 4),    pulsante_accento(app, 5),   widget_di(app, "btn_set"), widget_di(app, "lbl_brand"),
        widget_di(app, "lbl_terms"), widget_di(app, "lbl_sugg"),
    };
    EXPECT_EQ(giro_di_tab(widget_di(app, "btn_file")), senza_selezione);

    app._set_dir(albero.percorso());
    const std::vector<QWidget*> giro = giro_di_tab(widget_di(app, "btn_file"));
    // Guards begin() + 5 below, which would run past the end of a shorter list.
    ASSERT_GE(giro.size(), 6u);
    const std::vector<QWidget*> inizio(giro.begin(), giro.begin() + 5);
    EXPECT_EQ(inizio,
              (std::vector<QWidget*>{widget_di(app, "btn_file"), widget_di(app, "btn_dir"), widget_di(app, "btn_clear"),
                                     widget_di(app, "btn_rec"), widget_di(app, "btn_go")}));
}

TEST_F(Tastiera, UnCollegamentoInBassoSiApreConSpazioMentreInvioRestaIlTastoDiAvvio) {
    ZoMirelApp& app = attiva(finestra());
    widget_di<EtichettaCliccabile>(app, "lbl_brand")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(widget_di<EtichettaCliccabile>(app, "lbl_brand"), Qt::Key_Space);
    // Return reaches the focused link too but must not open it: a second address would break the
    // comparison below.
    QTest::keyClick(widget_di<EtichettaCliccabile>(app, "lbl_brand"), Qt::Key_Return);
    EXPECT_EQ(scrivania_finta.indirizzi, std::vector<std::string>{std::string(SITE_URL)});
}

TEST_F(Tastiera, InvioAvviaLEstrazioneSoloSeIlBottoneDiAvvioEAttivo) {
    const CartellaTemporanea albero;
    albero.file("nota.txt");
    ZoMirelApp& app = attiva(finestra());
    QTest::keyClick(&app, Qt::Key_Return);
    // A start that must not happen cannot be waited for, so a wrong one gets 200 ms to reach the
    // log.
    QTest::qWait(200);
    EXPECT_EQ(quante_volte(messaggi_del_log(), "Estrazione avviata: modo=dir out=accanto"), 0);

    app._set_dir(albero.percorso());
    // The focus sits on a button other than btn_go, to show that Return starts the extraction from
    // there as well.
    pulsante_accento(app, 3)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(attendi([&] {
        return quante_volte(messaggi_del_log(), "Estrazione avviata: modo=dir out=accanto") == 1;
    }));
    // Enter did not press the focused accent circle.
    EXPECT_EQ(app._accent_idx, 0);
}

TEST_F(Tastiera, LAnelloDelFuocoSiVedeSoloDopoMosseDaTastieraNellAccentoLungoGliAngoliArrotondati) {
    ZoMirelApp& app = attiva(finestra());
    // A click: whatever earlier tests typed, the window is in mouse mode.
    QTest::mouseClick(widget_di<QLabel>(app, "lbl_step"), Qt::LeftButton);
    // Focused as at start, by no key: no ring on the accent fill.
    widget_di<QPushButton>(app, "btn_file")->setFocus(Qt::OtherFocusReason);
    // Halfway down, the left edge is straight, clear of the rounded corners. The same row is used
    // for btn_dir later.
    const int meta = widget_di<QPushButton>(app, "btn_file")->height() / 2;
    QImage immagine = widget_di<QPushButton>(app, "btn_file")->grab().toImage();
    EXPECT_EQ(immagine.pixelColor(1, meta), colore(app._accent));
    // On a button filled with the accent, pixel 1 looks the same with or without the ring. Pixel 2
    // decides: the ring would make it white.
    EXPECT_EQ(immagine.pixelColor(2, meta), colore(app._accent));

    for (const int accento : {0, 3}) {
        SCOPED_TRACE(accento);
        app._set_accent(accento);
        widget_di<QPushButton>(app, "btn_file")->setFocus(Qt::OtherFocusReason);
        // The Tab press is what turns the ring on, through the application's event filter;
        // setFocus alone leaves it off.
        QTest::keyClick(widget_di<QPushButton>(app, "btn_file"), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), widget_di<QPushButton>(app, "btn_dir"));
        immagine = widget_di<QPushButton>(app, "btn_dir")->grab().toImage();
        // The accent stroke is 2 wide and centred 1 in from the edge, so it covers pixels 0 and 1;
        // the white one is 1 wide and centred at 2.5, so it covers pixel 2.
        EXPECT_EQ(immagine.pixelColor(1, meta), colore(app._accent));
        EXPECT_EQ(immagine.pixelColor(2, meta), QColor(Qt::white));
        // The corner itself stays outside the ring.
        EXPECT_NE(immagine.pixelColor(0, 0), colore(app._accent));

        // A click anywhere puts the ring away; the focus stays.
        QTest::mouseClick(widget_di<QLabel>(app, "lbl_step"), Qt::LeftButton);
        EXPECT_EQ(QApplication::focusWidget(), widget_di<QPushButton>(app, "btn_dir"));
        immagine = widget_di<QPushButton>(app, "btn_dir")->grab().toImage();
        // Without the ring btn_dir shows its own light fill here, so pixel 1 is enough this time.
        EXPECT_EQ(immagine.pixelColor(1, meta), colore(SOFT.chiaro));
    }
}

}  // namespace
}  // namespace zomirel::prova
