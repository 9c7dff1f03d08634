#include "ui/aspetto/piattaforma_ui.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>

#include "services/risorse.h"

namespace zomirel {
namespace {

QString nel_programma(const char* nome) {
    return QString::fromStdU16String(rp(nome).u16string());
}

}  // namespace

// The installer puts DejaVu Sans Bold beside the other resources; a system
// without it still has Segoe UI or Arial.
QString percorso_font_primo() {
    const QString nostro = nel_programma("DejaVuSans-Bold.ttf");
    if (QFileInfo::exists(nostro)) {
        return nostro;
    }
    const QString fonti = QDir::fromNativeSeparators(qEnvironmentVariable("WINDIR", QStringLiteral("C:\\Windows"))) +
                          QStringLiteral("/Fonts/");
    for (const char* nome : {"segoeuib.ttf", "arialbd.ttf", "segoeui.ttf"}) {
        if (QFileInfo::exists(fonti + QLatin1String(nome))) {
            return fonti + QLatin1String(nome);
        }
    }
    return fonti + QStringLiteral("arial.ttf");
}

void carica_font_del_programma() {
    for (const char* nome : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "Symbola.ttf"}) {
        const QString percorso = nel_programma(nome);
        if (QFileInfo::exists(percorso)) {
            QFontDatabase::addApplicationFont(percorso);
        }
    }
}

// Every name has an extension by convention; "*.*" is what Windows shows.
QString modello_ogni_file() {
    return QStringLiteral("*.*");
}

}  // namespace zomirel
