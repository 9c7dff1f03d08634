/*
 * Turns presses and keys into one signal for the clickable label, and does its own line breaking
 * for the wrapped one. The wrapped label keeps no layout between calls: measuring and painting
 * each build one from the current text and font through the same function and width. The two must
 * stay alike, or the painted lines would not fit the size that was asked for.
 */
#include "ui/widget_etichette.h"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

namespace zomirel {

EtichettaCliccabile::EtichettaCliccabile(const QString& testo, QWidget* padre) : QLabel(testo, padre) {
    setFocusPolicy(Qt::TabFocus);
}

void EtichettaCliccabile::keyPressEvent(QKeyEvent* evento) {
    switch (evento->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        emit cliccata();
        // Returns without the base class, so the key stays accepted and does not travel on to the
        // parent.
        return;
    default:
        QLabel::keyPressEvent(evento);
    }
}

void EtichettaCliccabile::paintEvent(QPaintEvent* evento) {
    QLabel::paintEvent(evento);
    if (hasFocus()) {
        // A line under the text in its own colour: the link's shape stays.
        QPainter pittore(this);
        QPen penna(palette().color(QPalette::WindowText));
        penna.setWidth(2);
        pittore.setPen(penna);
        // Two pixels above the bottom edge, so the pen's full thickness stays inside the label.
        pittore.drawLine(0, height() - 2, width(), height() - 2);
    }
}

void EtichettaCliccabile::mousePressEvent(QMouseEvent* evento) {
    if (evento->button() == Qt::LeftButton) {
        emit cliccata();
    }
    // The base class still runs after the signal, so a slot called directly must not delete the
    // label.
    QLabel::mousePressEvent(evento);
}

QSizeF disponi_a_capo(QTextLayout& impaginato, int larghezza) {
    QTextOption opzione;
    opzione.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    impaginato.setTextOption(opzione);
    qreal piu_larga = 0;
    qreal altezza = 0;
    impaginato.beginLayout();
    for (QTextLine riga = impaginato.createLine(); riga.isValid(); riga = impaginato.createLine()) {
        // The width comes first: it decides how much text the line takes, and so its height and
        // where the next line begins.
        riga.setLineWidth(larghezza);
        riga.setPosition(QPointF(0, altezza));
        altezza += riga.height();
        piu_larga = std::max(piu_larga, riga.naturalTextWidth());
    }
    impaginato.endLayout();
    return {piu_larga, altezza};
}

EtichettaAvvolta::EtichettaAvvolta(int larghezza_a_capo, QWidget* padre)
    : QLabel(padre), larghezza_a_capo_(larghezza_a_capo) {}

QSize EtichettaAvvolta::sizeHint() const {
    QTextLayout impaginato(text(), font());
    const QSizeF occupato = disponi_a_capo(impaginato, larghezza_a_capo_);
    const QMargins margini = contentsMargins();
    // Rounded up so that a fraction of a pixel is not cut off; 40.2 becomes 41.
    const int altezza = std::max(static_cast<int>(std::ceil(occupato.height())), fontMetrics().height());
    return {static_cast<int>(std::ceil(occupato.width())) + margini.left() + margini.right(),
            altezza + margini.top() + margini.bottom()};
}

QSize EtichettaAvvolta::minimumSizeHint() const {
    return sizeHint();
}

// QLabel's own painting is left out, as it would draw the text a second time with its own line
// breaks.
void EtichettaAvvolta::paintEvent(QPaintEvent*) {
    QPainter pittore(this);
    pittore.setPen(palette().color(foregroundRole()));
    QTextLayout impaginato(text(), font());
    const QSizeF occupato = disponi_a_capo(impaginato, larghezza_a_capo_);
    const QRect area = contentsRect();
    const qreal cima = area.top() + (area.height() - occupato.height()) / 2;
    for (int i = 0; i < impaginato.lineCount(); ++i) {
        const QTextLine riga = impaginato.lineAt(i);
        const qreal sinistra = area.left() + (area.width() - riga.naturalTextWidth()) / 2;
        // Each line already carries its y from the layout, so the same top serves them all; a 120
        // pixel line in a 200 pixel area starts 40 pixels in.
        riga.draw(&pittore, QPointF(sinistra, cima));
    }
}

}  // namespace zomirel
