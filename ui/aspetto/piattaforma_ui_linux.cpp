#include "ui/aspetto/piattaforma_ui.h"

namespace zomirel {

QString percorso_font_primo() {
    return QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
}

void carica_font_del_programma() {
    // The package depends on the fonts (DejaVu, Symbola): fontconfig has them.
}

// "*.*" would hide the files without a dot.
QString modello_ogni_file() {
    return QStringLiteral("*");
}

}  // namespace zomirel
