// ZoMirelApp::_build: the window's layout, one column of footer, status
// card and main area, and the drop-target registration.
#include <algorithm>
#include <exception>
#include <string>

#include <QEvent>
#include <QFrame>
#include <QLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSizePolicy>

#include "engine/costanti.h"
#include "services/impostazioni_build.h"
#include "services/log.h"
#include "ui/aspetto/stile.h"
#include "ui/aspetto/tema.h"
#include "ui/finestra/finestra.h"
#include "ui/finestra/vista_avanzamento.h"
#include "ui/finestra/zona_trascinamento.h"
#include "ui/widget/costruttori.h"
#include "ui/widget/impaginazione.h"
#include "ui/widget/widget_etichette.h"
#include "ui/widget/widget_segmenti.h"

namespace zomirel {
namespace {

// A footer link with the hand cursor.
EtichettaCliccabile* collegamento(bool sottolineato) {
    // Made without text here unless the caller adds it: the three links of _build_footer get just
    // their font, colour and cursor, while the version label beside them is given its text on
    // creation.
    auto* link = etichetta<EtichettaCliccabile>(10, false, FOOT_C.chiaro);
    link->setFont(font_px(10, false, sottolineato));
    link->setCursor(Qt::PointingHandCursor);
    return link;
}

// Makes a new label on each call, because a widget can hold just one place in a layout and the
// footer needs three of these dots.
QLabel* separatore_piede() {
    return etichetta(10, false, FOOT_C.chiaro, QStringLiteral("  \u00B7  "));
}

// The documents list is 150 high while the window has room for it, and
// gives way down to two rows when it has not.
constexpr int ALTEZZA_ELENCO = 150;
constexpr int ALTEZZA_MINIMA_ELENCO = 64;

// QScrollArea's own size hint follows its content, so a list of two rows and one of fifty would
// ask for different heights. This override keeps the width and always asks for ALTEZZA_ELENCO,
// which leaves the layout one fixed height to start shrinking from.
class ElencoDocumenti : public QScrollArea {
public:
    QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), ALTEZZA_ELENCO}; }
};

}  // namespace

// Builds the three sections, stacks them in the window's column, then runs the steps that work on
// finished widgets. The sections are created in a different order from the one they are shown in:
// the position on screen comes from the calls that add them to the column.
void ZoMirelApp::_build() {
    // Each widget held by a member is named after it (objectName), by which
    // the tests and the driver of the shipped program find it; seg_lang
    // keeps "selettore_segmentato", the name its style is keyed on.
    // Top to bottom: main area, status card, footer. None is ever drawn
    // lower than it needs: on a low window the documents list gives way
    // first, then the window's minimum height grows (ZoMirelApp::event).
    QWidget* piede = _build_footer();
    QFrame* stato = _build_status_card();
    QWidget* principale = _build_main();
    auto* colonna = colonna_nuda(this);
    // The stretch factor of 1 sends spare height to the main area, where the stretch at the end of
    // _build_main absorbs it as empty space below the start button.
    colonna->addWidget(principale, 1);
    impila(colonna, stato, {.mx0 = 24, .mx1 = 24, .my0 = 0, .my1 = 8, .ancora = Ancora::riempi});
    impila(colonna, piede, {.ancora = Ancora::riempi});
    _colora_accento();
    _aggiorna_pulisci();
    // Has to follow _build_main, which creates dz, lbl_path and sel_card: the registration goes
    // through those pointers.
    _registra_drop();
}

// Stacks a hairline, a row of controls (language, accent colours, settings) and a row of links
// with the version. The widget is returned without a parent and belongs to the window once _build
// has put it in the column.
QWidget* ZoMirelApp::_build_footer() {
    auto* fw = new QWidget;
    auto* colonna = colonna_nuda(fw);

    auto* linea = new QFrame;
    linea->setFixedHeight(1);
    applica_riquadro(linea, "linea_piede", CARD_B.chiaro, 0);
    impila(colonna, linea, {.ancora = Ancora::riempi});

    auto* ctrl = new QWidget;
    auto* riga_ctrl = riga_nuda(ctrl);
    seg_lang = new SelettoreSegmentato({QStringLiteral("IT"), QStringLiteral("EN")}, 72, 26);
    seg_lang->setFont(font_px(11));
    connect(seg_lang, &SelettoreSegmentato::comando, this, &ZoMirelApp::_on_lang);
    affianca(riga_ctrl, seg_lang, 0, 12);
    auto* pal = new QWidget;
    auto* riga_pal = riga_nuda(pal);
    // The index ties four things together: the palette entry, the object name, the slot in
    // _color_btns and the argument of _set_accent. The first button is accent_0 and calls
    // _set_accent(0). The lambda captures the index by value, so each button keeps its own after
    // the loop has moved on.
    for (int indice = 0; indice < static_cast<int>(ACCENT_PALETTE.size()); ++indice) {
        QPushButton* tinta = pulsante(22, 22);
        tinta->setObjectName(QStringLiteral("accento_%1").arg(indice));
        connect(tinta, &QPushButton::clicked, this, [this, indice] { _set_accent(indice); });
        _color_btns[indice] = tinta;
        affianca(riga_pal, tinta, 3, 3);
    }
    affianca(riga_ctrl, pal);
    btn_set = pulsante(30, 26, 15);
    btn_set->setObjectName(QStringLiteral("btn_set"));
    btn_set->setText(QStringLiteral("\u2699"));
    applica_aspetto(btn_set, {.sfondo = TRASPARENTE, .hover = SOFT.chiaro, .testo = TXT.chiaro, .raggio = 8});
    connect(btn_set, &QPushButton::clicked, this, &ZoMirelApp::_open_settings);
    affianca(riga_ctrl, btn_set, 12, 0);
    impila(colonna, ctrl, {.my0 = 8, .my1 = 2});

    auto* footer_row = new QWidget;
    auto* riga_piede = riga_nuda(footer_row);
    lbl_brand = collegamento(false);
    lbl_brand->setObjectName(QStringLiteral("lbl_brand"));
    connect(lbl_brand, &EtichettaCliccabile::cliccata, this,
            [this] { _opzioni.scrivania.apri_indirizzo(std::string(SITE_URL)); });
    lbl_terms = collegamento(true);
    lbl_terms->setObjectName(QStringLiteral("lbl_terms"));
    // With false, _show_eula opens the terms just for reading: the same flag decides whether the
    // dialog takes the input, so here it does not. A second click while it is open brings that
    // copy to the front.
    connect(lbl_terms, &EtichettaCliccabile::cliccata, this, [this] { _show_eula(false); });
    lbl_sugg = collegamento(true);
    lbl_sugg->setObjectName(QStringLiteral("lbl_sugg"));
    connect(lbl_sugg, &EtichettaCliccabile::cliccata, this, [this] {
        // The subject is part of an address, so its space is written as %20; a plain space would
        // not be valid there.
        _opzioni.scrivania.apri_indirizzo("mailto:" + std::string(CONTACT_EMAIL) + "?subject=Suggerimento%20ZoMirel");
    });
    auto* versione = etichetta(10, false, FOOT_C.chiaro, QStringLiteral("v") + qs(VERSION));
    // The casts give the braced list a single element type, which the loop needs to deduce it; the
    // labels are of different classes. The order of the list is the order of the row.
    for (QWidget* voce :
         {static_cast<QWidget*>(lbl_brand), static_cast<QWidget*>(separatore_piede()), static_cast<QWidget*>(lbl_terms),
          static_cast<QWidget*>(separatore_piede()), static_cast<QWidget*>(lbl_sugg),
          static_cast<QWidget*>(separatore_piede()), static_cast<QWidget*>(versione)}) {
        affianca(riga_piede, voce);
    }
    impila(colonna, footer_row, {.my0 = 2, .my1 = 8});
    return fw;
}

// One card for three states, each with its own block in the same column: pf for a run in progress,
// rf for a result, lbl_idle for neither. The first two start hidden, and a hidden widget takes no
// room in a Qt layout, so at first the card is only as high as the idle dash.
QFrame* ZoMirelApp::_build_status_card() {
    status_card = new QFrame;
    applica_riquadro(status_card, "status_card", CARD.chiaro, 20, 1, CARD_B.chiaro);
    auto* colonna = colonna_nuda(status_card);

    pf = new VistaAvanzamento(_accent);
    connect(pf, &VistaAvanzamento::annulla, this, &ZoMirelApp::_annulla);
    pf->hide();
    impila(colonna, pf, {.ancora = Ancora::riempi});

    rf = new QWidget;
    rf->setObjectName(QStringLiteral("rf"));
    auto* colonna_rf = colonna_nuda(rf);
    // A message of any length shows whole: its lines break within the card,
    // inside a long path if need be, and the card grows with them.
    lbl_res = new EtichettaAvvolta(0, Qt::AlignLeft);
    lbl_res->setObjectName(QStringLiteral("lbl_res"));
    lbl_res->setFont(font_px(13));
    colora_testo(lbl_res, TXT.chiaro);
    impila(colonna_rf, lbl_res, {.mx0 = 18, .mx1 = 18, .my0 = 14, .my1 = 6, .ancora = Ancora::riempi});
    btn_row = new QWidget;
    btn_row->setObjectName(QStringLiteral("btn_row"));
    // Installs an empty row layout and does not keep the pointer: whoever adds buttons later
    // reaches it through btn_row->layout().
    riga_nuda(btn_row);
    impila(colonna_rf, btn_row, {.mx0 = 18, .mx1 = 18, .my0 = 0, .my1 = 8, .ancora = Ancora::sinistra});
    docs_list = new ElencoDocumenti;
    // Together with the size hint these limits give the list a range of 64 to 150. The Preferred
    // policy lets the layout go below the hint of 150 as far as the minimum, and the maximum stops
    // it from growing when the window has height to spare.
    docs_list->setMinimumHeight(ALTEZZA_MINIMA_ELENCO);
    docs_list->setMaximumHeight(ALTEZZA_ELENCO);
    docs_list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The inner widget follows the width of the viewport; otherwise it would stay at its own size
    // and the rows would not fill the card.
    docs_list->setWidgetResizable(true);
    docs_list->setFrameShape(QFrame::NoFrame);
    applica_riquadro(docs_list, "docs_list", CARD2.chiaro, 10, 1, CARD_B.chiaro);
    applica_barra_sottile(docs_list);
    auto* righe_docs = new QWidget;
    righe_docs->setObjectName(QStringLiteral("docs_righe"));
    // The rule is tied to the object name, so it clears the background of this holder alone. A
    // rule without a selector would pass down to the rows placed inside it.
    righe_docs->setStyleSheet(QStringLiteral("#docs_righe { background: transparent; }"));
    // The layout goes in before setWidget, the order QScrollArea requires for its content to be
    // sized and shown properly. From setWidget on, the scroll area owns righe_docs.
    colonna_nuda(righe_docs);
    docs_list->setWidget(righe_docs);
    docs_list->hide();
    impila(colonna_rf, docs_list, {.mx0 = 18, .mx1 = 18, .my0 = 0, .my1 = 12, .ancora = Ancora::riempi});
    rf->hide();
    impila(colonna, rf, {.ancora = Ancora::riempi});

    lbl_idle = etichetta(12, false, MUTED.chiaro, QStringLiteral("\u2014"));
    lbl_idle->setObjectName(QStringLiteral("lbl_idle"));
    impila(colonna, lbl_idle, {.my0 = 14, .my1 = 14});
    return status_card;
}

// Stacks the header, the selection card and the start button from the top down.
QWidget* ZoMirelApp::_build_main() {
    auto* principale = new QWidget;
    auto* colonna = colonna_nuda(principale);
    impila(colonna, _build_header(), {.mx0 = 24, .mx1 = 24, .my0 = 16, .my1 = 0, .ancora = Ancora::riempi});
    impila(colonna, _build_sel_card(), {.mx0 = 24, .mx1 = 24, .my0 = 16, .my1 = 0, .ancora = Ancora::riempi});
    btn_go = pulsante(0, 48, 16, true);
    btn_go->setObjectName(QStringLiteral("btn_go"));
    // Nothing is selected while the window is being built, so there is nothing to start.
    btn_go->setEnabled(false);
    connect(btn_go, &QPushButton::clicked, this, &ZoMirelApp::_go);
    impila(colonna, btn_go, {.mx0 = 24, .mx1 = 24, .my0 = 16, .my1 = 6, .ancora = Ancora::riempi});
    // Takes the height left over, so the blocks above stay together at the top instead of
    // spreading out in a tall window.
    colonna->addStretch(1);
    return principale;
}

// Two columns pushed to opposite edges by the stretch between them: the accent-coloured logo with
// the subtitle on the left, the application's image and the update button on the right. Both are
// aligned to the top, so a difference in height does not move either of them.
QWidget* ZoMirelApp::_build_header() {
    auto* hdr = new QWidget;
    auto* riga = riga_nuda(hdr);

    auto* hleft = new QWidget;
    auto* colonna_sx = colonna_nuda(hleft);
    auto* title_row = new QWidget;
    auto* riga_titolo = riga_nuda(title_row);
    lbl_logo = etichetta(FONT_PREDEFINITO, false, TXT.chiaro);
    lbl_logo->setObjectName(QStringLiteral("lbl_logo"));
    _logo_ctk_img = _make_logo_image(colore(_accent), 30, 33);
    mostra_immagine(lbl_logo, _logo_ctk_img, _fattore_scala());
    affianca(riga_titolo, lbl_logo);
    impila(colonna_sx, title_row, {.ancora = Ancora::sinistra});
    lbl_sub = etichetta(12, false, MUTED.chiaro);
    lbl_sub->setObjectName(QStringLiteral("lbl_sub"));
    impila(colonna_sx, lbl_sub, {.my0 = 2, .my1 = 6, .ancora = Ancora::sinistra});
    affianca(riga, hleft, 0, 0, Qt::AlignTop);
    riga->addStretch(1);

    auto* hright = new QWidget;
    auto* colonna_dx = colonna_nuda(hright);
    _logo_img = _load_logo_image(58);
    // The image may be absent. The label is then not created at all, and the right column holds
    // the update button alone.
    if (_logo_img) {
        auto* logo_app = etichetta(FONT_PREDEFINITO, false, TXT.chiaro);
        logo_app->setObjectName(QStringLiteral("logo_app"));
        mostra_immagine(logo_app, *_logo_img, _fattore_scala());
        impila(colonna_dx, logo_app, {.ancora = Ancora::destra});
    }
    btn_update = pulsante(0, 22, 10, true);
    btn_update->setObjectName(QStringLiteral("btn_update"));
    applica_aspetto(
        btn_update,
        {.sfondo = "#7B5CF5", .hover = "#6347E0", .testo = "#FFFFFF", .testo_spento = "#FFFFFF", .raggio = 11});
    // The lambda captures the window, not the address, so _update_url is read at the click and may
    // be filled in long after the button was built.
    connect(btn_update, &QPushButton::clicked, this, [this] { _opzioni.scrivania.apri_indirizzo(_update_url); });
    btn_update->hide();
    impila(colonna_dx, btn_update, {.my0 = 6, .ancora = Ancora::destra});
    affianca(riga, hright, 0, 0, Qt::AlignTop);
    return hdr;
}

// Puts the step title above the drop zone. The stretch after lbl_step keeps the title at the left
// edge of its row.
QFrame* ZoMirelApp::_build_sel_card() {
    sel_card = new QFrame;
    applica_riquadro(sel_card, "sel_card", CARD.chiaro, 20, 1, CARD_B.chiaro);
    auto* colonna = colonna_nuda(sel_card);
    auto* top_row = new QWidget;
    auto* riga = riga_nuda(top_row);
    lbl_step = etichetta(13, true, TXT.chiaro);
    lbl_step->setObjectName(QStringLiteral("lbl_step"));
    affianca(riga, lbl_step);
    riga->addStretch(1);
    impila(colonna, top_row, {.mx0 = 18, .mx1 = 18, .my0 = 14, .my1 = 6, .ancora = Ancora::riempi});
    impila(colonna, _build_drop_zone(), {.mx0 = 14, .mx1 = 14, .my0 = 0, .my1 = 14, .ancora = Ancora::riempi});
    return sel_card;
}

QFrame* ZoMirelApp::_build_drop_zone() {
    // The scale factor is passed as a function rather than a number, so the zone can ask for the
    // current value instead of keeping the one from build time. The widgets below go into the
    // zone's own column, which it creates itself.
    dz = new ZonaTrascinamento(_accent, [this] { return _fattore_scala(); });
    auto* colonna = dz->colonna();
    lbl_path = new EtichettaAvvolta(420);
    lbl_path->setObjectName(QStringLiteral("lbl_path"));
    lbl_path->setFont(font_px(11, true));
    colora_testo(lbl_path, TXT.chiaro);
    impila(colonna, lbl_path, {.my1 = 2});
    lbl_preview = etichetta(11, false, _accent);
    lbl_preview->setObjectName(QStringLiteral("lbl_preview"));
    impila(colonna, lbl_preview, {.my1 = 6});

    auto* brow = new QWidget;
    auto* riga = riga_nuda(brow);
    btn_file = pulsante(96, 34);
    btn_file->setObjectName(QStringLiteral("btn_file"));
    connect(btn_file, &QPushButton::clicked, this, &ZoMirelApp::_browse_file);
    btn_dir = pulsante(96, 34);
    btn_dir->setObjectName(QStringLiteral("btn_dir"));
    applica_aspetto(
        btn_dir,
        {.sfondo = SOFT.chiaro, .hover = SOFT_H.chiaro, .testo = TXT.chiaro, .raggio = 10, .spento_vuoto = true});
    connect(btn_dir, &QPushButton::clicked, this, &ZoMirelApp::_browse_cartella);
    btn_clear = pulsante(84, 34);
    btn_clear->setObjectName(QStringLiteral("btn_clear"));
    // Usable: soft fill and main text; with nothing to clear, or during a
    // run, the transparent fill and the muted text; the border in both.
    applica_aspetto(btn_clear, {.sfondo = SOFT.chiaro,
                                .hover = SOFT_H.chiaro,
                                .testo = TXT.chiaro,
                                .raggio = 10,
                                .bordo = 1,
                                .colore_bordo = CARD_B.chiaro,
                                .spento_vuoto = true});
    btn_clear->setEnabled(false);
    connect(btn_clear, &QPushButton::clicked, this, &ZoMirelApp::_pulisci);
    btn_rec = pulsante(120, 34);
    btn_rec->setObjectName(QStringLiteral("btn_rec"));
    applica_aspetto(btn_rec, {.sfondo = TRASPARENTE,
                              .hover = SOFT.chiaro,
                              .testo = TXT.chiaro,
                              .raggio = 10,
                              .bordo = 1,
                              .colore_bordo = CARD_B.chiaro,
                              .spento_vuoto = true});
    connect(btn_rec, &QPushButton::clicked, this, &ZoMirelApp::_apri_recenti);
    // Stays hidden, and without text, until _aggiorna_recenti_ui finds at least one recent folder;
    // that method sets the text and shows the button, or hides it again when the list is empty.
    btn_rec->hide();
    for (QPushButton* voce : {btn_file, btn_dir, btn_clear, btn_rec}) {
        affianca(riga, voce, 0, 8);
    }
    impila(colonna, brow, {.my1 = 14});

    // Installed whether or not drag and drop is available, so the window sees the zone's other
    // events too. When _registra_drop installs it again on dz, Qt moves the filter to the front
    // rather than calling it twice.
    dz->installEventFilter(this);
    return dz;
}

bool ZoMirelApp::event(QEvent* evento) {
    const bool gestito = QWidget::event(evento);
    // The layout has just taken the new sizes of the widgets: the window is
    // never lower than all of them need, nor than its own minimum.
    if (evento->type() == QEvent::LayoutRequest && layout() != nullptr) {
        // The minimum follows the content both ways. With a floor of 600, for example, a layout
        // that needs 640 gives 640, and one that later needs 560 brings it back to 600. Raising it
        // above the current height makes Qt enlarge the window; lowering it leaves the window's
        // size alone.
        const int minima = std::max(ALTEZZA_MINIMA_FINESTRA, layout()->totalMinimumSize().height());
        if (minima != minimumHeight()) {
            setMinimumHeight(minima);
        }
    }
    return gestito;
}

// Makes the window and the widgets under a likely drop point accept drops, and routes their events
// to the window's own event filter, so one place handles them all. Without _DND nothing is
// registered and only the state is logged.
void ZoMirelApp::_registra_drop() {
    if (_DND) {
        for (QWidget* bersaglio :
             {static_cast<QWidget*>(this), static_cast<QWidget*>(dz), static_cast<QWidget*>(dz->invito()),
              static_cast<QWidget*>(lbl_path), static_cast<QWidget*>(sel_card)}) {
            // Caught for each widget separately, so a failure on one is logged and the others are
            // still registered.
            try {
                bersaglio->setAcceptDrops(true);
                bersaglio->installEventFilter(this);
            } catch (const std::exception& errore) {
                _log(std::string("DnD registrazione fallita su un widget: ") + errore.what());
            }
        }
    }
    _log(std::string("Drag&Drop attivo: ") + (_DND ? "True" : "False"));
}

}  // namespace zomirel
