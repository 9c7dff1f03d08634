#include "ui/widget/costruttori.h"

namespace zomirel {

QPushButton* pulsante(int larghezza, int altezza, int pixel, bool grassetto) {
    auto* nuovo = new QPushButton;
    if (larghezza > 0) {
        nuovo->setFixedWidth(larghezza);
    } else {
        nuovo->setMinimumWidth(LARGHEZZA_PULSANTE_PREDEFINITA);
    }
    nuovo->setFixedHeight(altezza);
    nuovo->setFont(font_px(pixel, grassetto));
    // A click leaves the keyboard focus where it was, so no focus frame
    // stays drawn on the pressed button.
    nuovo->setFocusPolicy(Qt::TabFocus);
    return nuovo;
}

}  // namespace zomirel
