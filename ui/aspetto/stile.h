#pragma once
// How the window's widgets get their looks: fonts at pixel sizes, rounded
// fills, borders and colours through style sheets.
#include <filesystem>
#include <string_view>

#include <QFont>
#include <QPixmap>
#include <QString>

#include "ui/aspetto/disegni.h"
#include "ui/aspetto/tema.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;

namespace zomirel {

// The toolkit's stock look, for whatever a layout leaves unset: the blue
// theme's button and segment colours, its font size and default sizes.
inline constexpr std::string_view TESTO_PULSANTE = "#DCE4EE";
inline constexpr std::string_view TESTO_PULSANTE_SPENTO = "#BDBDBD";
inline constexpr std::string_view SEGMENTO_NON_SCELTO = "#979DA2";
inline constexpr std::string_view SEGMENTO_NON_SCELTO_HOVER = "#B3B3B3";
inline constexpr int FONT_PREDEFINITO = 13;
inline constexpr int RAGGIO_PREDEFINITO = 6;
inline constexpr int LARGHEZZA_PULSANTE_PREDEFINITA = 140;
// A label is never lower than this, whatever its font.
inline constexpr int ALTEZZA_MINIMA_ETICHETTA = 28;

inline constexpr std::string_view TRASPARENTE = "transparent";

// The application's default family at `pixel` pixels.
QFont font_px(int pixel, bool grassetto = false, bool sottolineato = false);

// A button's fill, hover fill, text colours, corner and border. Disabled,
// it keeps its fill and shows `testo_spento`, or with `spento_vuoto` takes
// the look of a locked selection control: transparent fill, `MUTED` text,
// a border of 1 in `CARD_B`. It never highlights then.
struct AspettoPulsante {
    std::string_view sfondo = TRASPARENTE;
    std::string_view hover = SOFT.chiaro;
    std::string_view testo = TESTO_PULSANTE;
    std::string_view testo_spento = TESTO_PULSANTE_SPENTO;
    int raggio = RAGGIO_PREDEFINITO;
    int bordo = 0;
    std::string_view colore_bordo = CARD_B.chiaro;
    bool spento_vuoto = false;
};
void applica_aspetto(QPushButton* pulsante, const AspettoPulsante& aspetto);

// A frame's rounded fill and border, applied to the widget named `nome`
// alone, so that its children keep their own looks.
void applica_riquadro(QWidget* riquadro, const char* nome, std::string_view sfondo, int raggio, int bordo = 0,
                      std::string_view colore_bordo = CARD_B.chiaro);

// The window's vertical scroll bars: thin, rounded, without arrows, on
// whatever lies behind them.
void applica_barra_sottile(QScrollArea* area);

// The label's text colour.
void colora_testo(QLabel* etichetta, std::string_view colore_testo);

// `immagine` ready to be shown at its size on a screen of scaling `fattore`:
// the raster scaled smoothly to the physical pixels it will cover.
QPixmap pixmap_mostrata(const ImmagineToolkit& immagine, double fattore);
// `immagine` on `etichetta`, which is never lower than the image.
void mostra_immagine(QLabel* etichetta, const ImmagineToolkit& immagine, double fattore);

// Text for a widget from the program's UTF-8.
inline QString qs(std::string_view testo) {
    return QString::fromUtf8(testo.data(), static_cast<qsizetype>(testo.size()));
}

// A path as a widget shows it, and a path from a widget's or a dialog's text.
inline QString qs_percorso(const std::filesystem::path& percorso) {
    return QString::fromStdU16String(percorso.u16string());
}
inline std::filesystem::path percorso_di(const QString& testo) {
    return std::filesystem::path(testo.toStdU16String());
}

}  // namespace zomirel
