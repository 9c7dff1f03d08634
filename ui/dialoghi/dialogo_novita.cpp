/*
 * Stacks a heading, a bordered box of ticked bullets that can scroll, and a closing button. The
 * constructor does all the work: `puntini_in` picks the bullets for the language, `riga_puntino`
 * turns each into a row, and the rows go into the scroll area inside the box. The height is worked
 * out last, because it is measured from the finished layouts, and is then kept for `altezza()`.
 */
#include "ui/dialoghi/dialogo_novita.h"

#include <algorithm>

#include <QFrame>
#include <QScrollArea>

#include "engine/costanti.h"
#include "ui/widget/costruttori.h"
#include "ui/widget/impaginazione.h"
#include "ui/widget/widget_etichette.h"

namespace zomirel {
namespace {

// Any language other than "it" gets the English title. The constructor uses it twice, for the base
// class and for the heading, so the two cannot differ.
QString titolo_novita(const std::string& lang) {
    return (lang == "it" ? QStringLiteral("Novità di ZoMirel ") : QStringLiteral("What's new in ZoMirel ")) +
           qs(VERSION);
}

constexpr int A_CAPO_PUNTINO = 400;

// A tick and the bullet's text beside it.
QWidget* riga_puntino(const std::string& puntino, std::string_view accento) {
    auto* riga = new QWidget;
    riga->setObjectName(QStringLiteral("puntino"));
    auto* disposizione = riga_nuda(riga);
    QLabel* spunta = etichetta(12, true, accento, QStringLiteral("\u2713"));
    // A fixed width makes the text of every row start at the same x, whatever the width of the
    // glyph.
    spunta->setFixedWidth(18);
    // As high as the bullet's first line, so that one-line bullets are spaced as one line.
    spunta->setMinimumHeight(spunta->fontMetrics().height());
    spunta->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    disposizione->addWidget(spunta, 0, Qt::AlignTop);
    // Its first line level with the tick; as high as its lines.
    auto* testo = new EtichettaAvvolta(A_CAPO_PUNTINO, Qt::AlignLeft | Qt::AlignTop);
    testo->setObjectName(QStringLiteral("testo_puntino"));
    testo->setFont(font_px(12));
    colora_testo(testo, TXT.chiaro);
    testo->setText(qs(puntino));
    disposizione->addWidget(testo, 1, Qt::AlignTop);
    return riga;
}

}  // namespace

DialogoNovita::DialogoNovita(const std::vector<VoceNovita>& voci, const std::string& lang, std::string_view accento,
                             std::string_view accento_h)
    : Dialogo(titolo_novita(lang)) {
    const std::vector<std::string> puntini = puntini_in(voci, lang);
    auto* colonna = colonna_nuda(this);
    impila(colonna, etichetta(15, true, TXT.chiaro, titolo_novita(lang)),
           {.mx0 = 24, .mx1 = 24, .my0 = 20, .my1 = 14, .ancora = Ancora::sinistra});

    auto* corpo = new QFrame;
    applica_riquadro(corpo, "novita_corpo", CARD2.chiaro, 12, 1, CARD_B.chiaro);
    // Bullets taller than the dialog can be scroll rather than being cut.
    auto* scorrimento = new QScrollArea;
    scorrimento->setFrameShape(QFrame::NoFrame);
    // The rows follow the width of the viewport, so with the horizontal bar off only their height
    // can overflow.
    scorrimento->setWidgetResizable(true);
    scorrimento->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scorrimento->viewport()->setAutoFillBackground(false);
    scorrimento->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    applica_barra_sottile(scorrimento);
    auto* righe = new QWidget;
    righe->setObjectName(QStringLiteral("novita_righe"));
    // Selecting by object name keeps this rule from spreading to the labels inside.
    righe->setStyleSheet(QStringLiteral("#novita_righe { background: transparent; }"));
    auto* colonna_righe = colonna_nuda(righe);
    for (const std::string& puntino : puntini) {
        impila(colonna_righe, riga_puntino(puntino, accento),
               {.mx0 = 16, .mx1 = 16, .my0 = 14, .ancora = Ancora::riempi});
    }
    colonna_righe->addSpacing(14);
    // Takes the height left over when the bullets are shorter than the viewport, keeping them
    // together at the top.
    colonna_righe->addStretch(1);
    scorrimento->setWidget(righe);
    auto* colonna_corpo = colonna_nuda(corpo);
    // Inside the rounded border.
    colonna_corpo->setContentsMargins(1, 1, 1, 1);
    colonna_corpo->addWidget(scorrimento);
    impila(colonna, corpo, {.mx0 = 20, .mx1 = 20, .my0 = 0, .my1 = 16, .ancora = Ancora::riempi});
    // The last item is the box just added, so this must come before the button is stacked: spare
    // height then goes to the bullets.
    colonna->setStretch(colonna->count() - 1, 1);

    btn_ok = pulsante(0, 42, 13, true);
    btn_ok->setText(lang == "it" ? QStringLiteral("Ho capito") : QStringLiteral("Got it"));
    applica_aspetto(btn_ok, {.sfondo = accento, .hover = accento_h, .raggio = 10});
    connect(btn_ok, &QPushButton::clicked, this, &QWidget::close);
    impila(colonna, btn_ok, {.mx0 = 20, .mx1 = 20, .my0 = 0, .my1 = 22, .ancora = Ancora::riempi});

    // The heading, the body's border and the button, with the bullets at their whole height.
    const int cornice = colonna->totalSizeHint().height() - scorrimento->sizeHint().height();
    // With a frame of 170, bullets of 300 give 470; bullets of 500 would give 670, so the height
    // stops at 560 and the rest scrolls.
    altezza_ = std::min(ALTEZZA_MASSIMA, cornice + righe->sizeHint().height());
}

}  // namespace zomirel
