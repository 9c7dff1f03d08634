/*
 * Shows a list of paths that can be rebuilt while the dialog is open, above a row with the clear
 * and close buttons. The constructor builds the fixed parts and leaves the list empty, so `popola`
 * has to be called to fill it, and again whenever the paths change. `popola` gets each row from
 * `riga`, whose two buttons emit `scelto` or `rimosso` with the path. Nothing here edits the list
 * of paths: a row stays until the next `popola`.
 */
#include "ui/dialoghi/dialogo_recenti.h"

#include <QScrollArea>
#include <QSizePolicy>

#include "ui/contenuti/testi.h"
#include "ui/contenuti/testi_accessibili.h"
#include "ui/widget/costruttori.h"
#include "ui/widget/impaginazione.h"

namespace zomirel {

DialogoRecenti::DialogoRecenti(const std::string& lang, std::string_view accento, std::string_view accento_h)
    : Dialogo(qs(testo(lang, "rec_title"))), lang_(lang) {
    auto* colonna = colonna_nuda(this);
    impila(colonna, etichetta(14, true, TXT.chiaro, qs(testo(lang, "rec_title"))),
           {.mx0 = 18, .mx1 = 18, .my0 = 16, .my1 = 8, .ancora = Ancora::sinistra});

    lista = new QScrollArea;
    lista->setMinimumHeight(190);
    lista->setWidgetResizable(true);
    lista->setFrameShape(QFrame::NoFrame);
    lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    applica_riquadro(lista, "rec_list", CARD2.chiaro, 10, 1, CARD_B.chiaro);
    impila(colonna, lista, {.mx0 = 16, .mx1 = 16, .my0 = 0, .my1 = 10, .ancora = Ancora::riempi});
    // Aimed at the last item, so it must directly follow the stacking of the list, which then
    // takes the spare height.
    colonna->setStretch(colonna->count() - 1, 1);

    auto* fondo = new QWidget;
    auto* riga_fondo = riga_nuda(fondo);
    btn_pulisci = pulsante(0, 34);
    btn_pulisci->setText(qs(testo(lang, "rec_clear")));
    applica_aspetto(btn_pulisci, {.sfondo = SOFT.chiaro, .hover = SOFT_H.chiaro, .testo = ERR_C, .raggio = 10});
    // The click is forwarded signal to signal; the rows stay as they are until `popola` is called
    // with an empty list.
    connect(btn_pulisci, &QPushButton::clicked, this, &DialogoRecenti::pulisci);
    affianca(riga_fondo, btn_pulisci);
    riga_fondo->addStretch(1);
    btn_chiudi = pulsante(90, 34);
    btn_chiudi->setText(lang == "it" ? QStringLiteral("Chiudi") : QStringLiteral("Close"));
    applica_aspetto(btn_chiudi, {.sfondo = accento, .hover = accento_h, .testo = "#FFF", .raggio = 10});
    connect(btn_chiudi, &QPushButton::clicked, this, &QWidget::close);
    affianca(riga_fondo, btn_chiudi);
    impila(colonna, fondo, {.mx0 = 16, .mx1 = 16, .my0 = 0, .my1 = 14, .ancora = Ancora::riempi});
}

void DialogoRecenti::popola(const std::vector<std::string>& percorsi) {
    // The old rows go through the event loop: one of them may hold the
    // button whose press is being answered.
    if (QWidget* vecchie = lista->takeWidget()) {
        // `takeWidget` hands over ownership, so the old rows must be deleted here. Left in place,
        // they would be deleted at once by `setWidget` below. On the first call there are none and
        // the pointer is null.
        vecchie->deleteLater();
    }
    auto* contenuto = new QWidget;
    contenuto->setObjectName(QStringLiteral("rec_righe"));
    contenuto->setStyleSheet(QStringLiteral("#rec_righe { background: transparent; }"));
    QVBoxLayout* righe = colonna_nuda(contenuto);
    if (percorsi.empty()) {
        impila(righe, etichetta(12, false, MUTED.chiaro, qs(testo(lang_, "rec_empty"))), {.my0 = 24, .my1 = 24});
    }
    for (const std::string& percorso : percorsi) {
        impila(righe, riga(percorso), {.mx0 = 2, .mx1 = 2, .my0 = 2, .my1 = 2, .ancora = Ancora::riempi});
    }
    // Keeps a few rows, or the empty notice, at the top instead of spread over the height of the
    // list.
    righe->addStretch(1);
    lista->setWidget(contenuto);
}

QWidget* DialogoRecenti::riga(const std::string& percorso) {
    auto* riga = new QWidget;
    riga->setObjectName(QStringLiteral("riga_recente"));
    auto* disposizione = riga_nuda(riga);
    QPushButton* cartella = pulsante(0, 30, 11);
    cartella->setObjectName(QStringLiteral("recente"));
    cartella->setText(qs(percorso));
    // It takes the free width whatever the length of the path, which is cut at the right.
    cartella->setMinimumWidth(0);
    cartella->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    applica_aspetto(cartella, {.sfondo = TRASPARENTE, .hover = SOFT.chiaro, .testo = TXT.chiaro, .raggio = 8});
    // Appended to the sheet already set, since `setStyleSheet` replaces the whole text; it must
    // therefore come after `applica_aspetto`.
    cartella->setStyleSheet(cartella->styleSheet() +
                            QStringLiteral(" QPushButton { text-align: left; padding-left: 8px; }"));
    // The path is captured by copy: the row outlives the call to `popola`, while the caller's
    // vector may not. The signal passes a reference to that copy, which survives a `popola` made
    // in response because the old rows are deleted later.
    connect(cartella, &QPushButton::clicked, this, [this, percorso] { emit scelto(percorso); });
    disposizione->addWidget(cartella, 1);
    disposizione->addSpacing(6);
    QPushButton* togli = pulsante(30, 30, 13, true);
    togli->setObjectName(QStringLiteral("rimuovi"));
    togli->setText(QStringLiteral("\u2715"));
    // The button shows only a cross, so its accessible name carries the path to tell one row's
    // button from another's.
    togli->setAccessibleName(qs(testo_accessibile(lang_, "rimuovi", percorso)));
    togli->setAccessibleDescription(qs(testo_accessibile(lang_, "rimuovi_desc")));
    applica_aspetto(togli, {.sfondo = TRASPARENTE, .hover = SOFT.chiaro, .testo = ERR_C, .raggio = 8});
    connect(togli, &QPushButton::clicked, this, [this, percorso] { emit rimosso(percorso); });
    disposizione->addWidget(togli);
    return riga;
}

}  // namespace zomirel
