#include "ui/widget/widget_etichette.h"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTextLayout>

#include "ui/aspetto/stile.h"

namespace zomirel {
namespace {

// A width at which no line of a label's text breaks.
constexpr int SENZA_A_CAPO = 100000;

}  // namespace

EtichettaCliccabile::EtichettaCliccabile(const QString& testo, QWidget* padre) : QLabel(testo, padre) {
    setFocusPolicy(Qt::TabFocus);
}

void EtichettaCliccabile::keyPressEvent(QKeyEvent* evento) {
    switch (evento->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space: emit cliccata(); return;
        default: QLabel::keyPressEvent(evento);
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
        pittore.drawLine(0, height() - 2, width(), height() - 2);
    }
}

void EtichettaCliccabile::mousePressEvent(QMouseEvent* evento) {
    if (evento->button() == Qt::LeftButton) {
        emit cliccata();
    }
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
        riga.setLineWidth(larghezza);
        riga.setPosition(QPointF(0, altezza));
        altezza += riga.height();
        piu_larga = std::max(piu_larga, riga.naturalTextWidth());
    }
    impaginato.endLayout();
    return {piu_larga, altezza};
}

EtichettaAvvolta::EtichettaAvvolta(int larghezza_a_capo, Qt::Alignment allineamento, QWidget* padre)
    : QLabel(padre), larghezza_a_capo_(larghezza_a_capo), allineamento_(allineamento) {}

QSizeF EtichettaAvvolta::disponi(QTextLayout& impaginato, int larghezza) const {
    // A line feed of the text ends its line, as in a plain label.
    QString testo = text();
    testo.replace(QLatin1Char('\n'), QChar::LineSeparator);
    impaginato.setText(testo);
    impaginato.setFont(font());
    return disponi_a_capo(impaginato, larghezza);
}

int EtichettaAvvolta::altezza_a(int larghezza) const {
    const QMargins margini = contentsMargins();
    QTextLayout impaginato;
    const QSizeF occupato = disponi(impaginato, std::max(1, larghezza - margini.left() - margini.right()));
    const int testo = std::max(static_cast<int>(std::ceil(occupato.height())), fontMetrics().height());
    // Lines from the top need no room around them: such a label is as high as they are.
    const int piano = allineamento_ & Qt::AlignTop ? 0 : ALTEZZA_MINIMA_ETICHETTA;
    return std::max(testo + margini.top() + margini.bottom(), piano);
}

QSize EtichettaAvvolta::sizeHint() const {
    const QMargins margini = contentsMargins();
    // Following its own width, it asks for the width of its longest line
    // unbroken, and for the height of its lines at the width it has: a
    // height that follows the width would make a column ask for its
    // preferred height as its least one.
    const int a_capo = larghezza_a_capo_ > 0 ? larghezza_a_capo_ : SENZA_A_CAPO;
    QTextLayout impaginato;
    const int larghezza =
        static_cast<int>(std::ceil(disponi(impaginato, a_capo).width())) + margini.left() + margini.right();
    return {larghezza, altezza_a(larghezza_a_capo_ > 0 || width() <= 0 ? larghezza : width())};
}

QSize EtichettaAvvolta::minimumSizeHint() const {
    // Following its own width, it takes whatever width it is given.
    return larghezza_a_capo_ > 0 ? sizeHint() : QSize(0, sizeHint().height());
}

void EtichettaAvvolta::resizeEvent(QResizeEvent* evento) {
    QLabel::resizeEvent(evento);
    if (larghezza_a_capo_ == 0 && evento->size().width() != evento->oldSize().width()) {
        updateGeometry();
    }
}

void EtichettaAvvolta::paintEvent(QPaintEvent*) {
    QPainter pittore(this);
    pittore.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    QTextLayout impaginato;
    const QSizeF occupato = disponi(impaginato, larghezza_a_capo_ > 0 ? larghezza_a_capo_ : area.width());
    const qreal cima = allineamento_ & Qt::AlignTop ? area.top() : area.top() + (area.height() - occupato.height()) / 2;
    for (int i = 0; i < impaginato.lineCount(); ++i) {
        const QTextLine riga = impaginato.lineAt(i);
        const qreal libero = area.width() - riga.naturalTextWidth();
        const qreal sinistra = area.left() + (allineamento_ & Qt::AlignLeft ? 0 : libero / 2);
        riga.draw(&pittore, QPointF(sinistra, cima));
    }
}

}  // namespace zomirel
