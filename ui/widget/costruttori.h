#pragma once
// The widgets every part of the window is built from, with the sizes and
// fonts they share: labels never lower than the toolkit's label height,
// buttons of fixed size that take the keyboard focus only by tabbing.
#include <string_view>

#include <QLabel>
#include <QPushButton>
#include <QString>

#include "ui/aspetto/stile.h"

namespace zomirel {

// A label of the given font and colour.
template <typename Etichetta = QLabel>
Etichetta* etichetta(int pixel, bool grassetto, std::string_view colore_testo, const QString& testo = {}) {
    auto* nuova = new Etichetta(testo);
    nuova->setFont(font_px(pixel, grassetto));
    nuova->setMinimumHeight(ALTEZZA_MINIMA_ETICHETTA);
    colora_testo(nuova, colore_testo);
    return nuova;
}

// A button `larghezza` wide (the toolkit's default width when 0) and
// `altezza` high, with no look of its own yet (applica_aspetto gives it one).
QPushButton* pulsante(int larghezza, int altezza, int pixel = FONT_PREDEFINITO, bool grassetto = false);

}  // namespace zomirel
