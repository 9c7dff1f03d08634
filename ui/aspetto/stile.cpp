/*
 * Turns colours, sizes and radii into style sheets, fonts and pixmaps and sets them on the widgets
 * it is given. Buttons and frames share one helper for the border text, and images are scaled for
 * the screen before a label shows them. No state is kept here, and each style sheet set replaces
 * the widget's previous one whole, so a look has to be given complete in one call.
 */
#include "ui/aspetto/stile.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace zomirel {

// Works on a copy, so the application's font stays as it is. A pixel size replaces the point size
// the copy came with.
QFont font_px(int pixel, bool grassetto, bool sottolineato) {
    QFont font = QApplication::font();
    font.setPixelSize(pixel);
    font.setBold(grassetto);
    font.setUnderline(sottolineato);
    return font;
}

namespace {

// The scroll bar's width, its handle 2 narrower.
constexpr int LARGHEZZA_BARRA = 8;

// Width 1 with #C3CDEE gives "1px solid #C3CDEE"; zero or less gives "none", which removes the
// border instead of leaving it to the style.
QString bordo_css(int larghezza, std::string_view colore_bordo) {
    return larghezza > 0 ? QStringLiteral("%1px solid %2").arg(larghezza).arg(qs(colore_bordo))
                         : QStringLiteral("none");
}

}  // namespace

void applica_aspetto(QPushButton* pulsante, const AspettoPulsante& aspetto) {
    // The declarations of the disabled rule, inserted last as %6. The plain variant changes the
    // text colour alone, so fill and border carry over from the base rule. Each arg call below
    // fills the lowest numbered places still open, so the calls must stay in the order of the
    // numbers.
    const QString spento = aspetto.spento_vuoto
                               ? QStringLiteral("background-color: %1; color: %2; border: %3;")
                                     .arg(qs(TRASPARENTE), qs(MUTED.chiaro), bordo_css(1, CARD_B.chiaro))
                               : QStringLiteral("color: %1;").arg(qs(aspetto.testo_spento));
    // No square focus frame: the keyboard focus shows as a ring on the
    // button's rounded border (anello_focus.cpp).
    pulsante->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border: %3;"
                                           " border-radius: %4px; padding: 0px; outline: none; }"
                                           " QPushButton:hover:!disabled { background-color: %5; }"
                                           " QPushButton:disabled { %6 }")
                                .arg(qs(aspetto.sfondo), qs(aspetto.testo),
                                     bordo_css(aspetto.bordo, aspetto.colore_bordo))
                                .arg(aspetto.raggio)
                                .arg(qs(aspetto.hover), spento));
    // The radius is stored as a property too, since it cannot be read back from the style sheet as
    // a value; it has to match the border-radius set above.
    pulsante->setProperty("raggio_anello", aspetto.raggio);
}

void applica_riquadro(QWidget* riquadro, const char* nome, std::string_view sfondo, int raggio, int bordo,
                      std::string_view colore_bordo) {
    // The style sheet selects by this name, so it must be a valid identifier there. A child with
    // the same name would also match and take the frame's look.
    riquadro->setObjectName(QString::fromLatin1(nome));
    // Without this attribute a QWidget subclass that does not paint its own background would not
    // show the fill and border of its style sheet.
    riquadro->setAttribute(Qt::WA_StyledBackground, true);
    riquadro->setStyleSheet(QStringLiteral("#%1 { background-color: %2; border: %3; border-radius: %4px; }")
                                .arg(QString::fromLatin1(nome), qs(sfondo), bordo_css(bordo, colore_bordo))
                                .arg(raggio));
}

void applica_barra_sottile(QScrollArea* area) {
    // Set on the bar itself, so the contents of the area are not restyled. Of the width of 8 the
    // right margin takes 2, leaving a handle of 6 whose radius of 3 rounds its ends fully.
    area->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: %1px; margin: 4px 2px 4px 0px; }"
                       " QScrollBar::handle:vertical { background: %2; border-radius: %3px; min-height: 24px; }"
                       " QScrollBar::handle:vertical:hover { background: %4; }"
                       " QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; border: none; }"
                       " QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(LARGHEZZA_BARRA)
            .arg(qs(CARD_B.chiaro))
            .arg((LARGHEZZA_BARRA - 2) / 2)
            .arg(qs(MUTED.chiaro)));
}

void colora_testo(QLabel* etichetta, std::string_view colore_testo) {
    // Through a style sheet, not the palette: restyling a parent would
    // bring back the palette the label had when it was first styled.
    etichetta->setStyleSheet(QStringLiteral("color: %1;").arg(qs(colore_testo)));
}

QPixmap pixmap_mostrata(const ImmagineToolkit& immagine, double fattore) {
    // Shown size times scaling, rounded to whole pixels: 44 at 1.5 becomes 66, and 34 at 1.25,
    // which is 42.5, becomes 43. Each side is rounded by itself, so the raster is fitted to
    // exactly this size without holding its proportions.
    const QSize fisica(static_cast<int>(std::lround(immagine.mostrata.width() * fattore)),
                       static_cast<int>(std::lround(immagine.mostrata.height() * fattore)));
    QPixmap pixmap =
        QPixmap::fromImage(immagine.raster.scaled(fisica, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // Tells the toolkit that these are physical pixels; without it the 66 pixel image would take
    // up 66 logical units instead of 44.
    pixmap.setDevicePixelRatio(fattore);
    return pixmap;
}

void mostra_immagine(QLabel* etichetta, const ImmagineToolkit& immagine, double fattore) {
    etichetta->setPixmap(pixmap_mostrata(immagine, fattore));
    // Never lower than the image, as no label is lower than a line of text.
    etichetta->setMinimumHeight(std::max(ALTEZZA_MINIMA_ETICHETTA, immagine.mostrata.height()));
}

}  // namespace zomirel
