/*
 * Paints a two-state button by hand and reports the room it needs, while QAbstractButton keeps the
 * checked state and the text, handles clicks and keys, and asks for a repaint when either changes.
 */
#include "ui/widget/widget_interruttore.h"

#include <algorithm>

#include <QPainter>

#include "ui/aspetto/tema.h"

namespace zomirel {
namespace {

constexpr int LARGHEZZA_BINARIO = 36;
constexpr int ALTEZZA_BINARIO = 18;
constexpr int MARGINE_MANOPOLA = 3;
constexpr int SPAZIO_TESTO = 8;
constexpr int ALTEZZA_MINIMA = 24;
// The track when off.
constexpr std::string_view SPENTO = "#D0D6EC";

}  // namespace

Interruttore::Interruttore(const QString& testo, std::string_view acceso, QWidget* padre)
    : QAbstractButton(padre), acceso_(colore(acceso)) {
    setText(testo);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Focus comes by tabbing alone, so a click toggles the switch without taking the keyboard from
    // another widget.
    setFocusPolicy(Qt::TabFocus);
}

QSize Interruttore::sizeHint() const {
    return {LARGHEZZA_BINARIO + SPAZIO_TESTO + fontMetrics().horizontalAdvance(text()),
            std::max(ALTEZZA_MINIMA, fontMetrics().height())};
}

void Interruttore::paintEvent(QPaintEvent*) {
    QPainter pittore(this);
    pittore.setRenderHint(QPainter::Antialiasing);
    // Centred in the height the layout gives: at 24 pixels the track starts at y = 3.
    const QRectF binario(0, (height() - ALTEZZA_BINARIO) / 2.0, LARGHEZZA_BINARIO, ALTEZZA_BINARIO);
    pittore.setPen(Qt::NoPen);
    pittore.setBrush(isChecked() ? acceso_ : colore(SPENTO));
    pittore.drawRoundedRect(binario, ALTEZZA_BINARIO / 2.0, ALTEZZA_BINARIO / 2.0);
    const qreal lato = ALTEZZA_BINARIO - 2 * MARGINE_MANOPOLA;
    // The knob's side is 18 - 2 * 3 = 12, so its x is 36 - 3 - 12 = 21 when on and 3 when off.
    const qreal x = isChecked() ? binario.right() - MARGINE_MANOPOLA - lato : binario.left() + MARGINE_MANOPOLA;
    pittore.setBrush(Qt::white);
    pittore.drawEllipse(QRectF(x, binario.top() + MARGINE_MANOPOLA, lato, lato));
    pittore.setPen(colore(TXT.chiaro));
    pittore.drawText(QRect(LARGHEZZA_BINARIO + SPAZIO_TESTO, 0, width() - LARGHEZZA_BINARIO - SPAZIO_TESTO, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}

}  // namespace zomirel
