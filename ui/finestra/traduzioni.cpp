#include "ui/finestra/traduzioni.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace zomirel {
namespace {

// Installed while the interface speaks Italian; the application owns it.
QTranslator* traduttore_italiano() {
    static QTranslator* traduttore = [] {
        auto* nuovo = new QTranslator(QCoreApplication::instance());
        // Beside the program first, as the Windows installer lays them out.
        const QStringList cartelle{QDir(QCoreApplication::applicationDirPath())
                                       .filePath(QStringLiteral("translations")),
                                   QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
        for (const QString& cartella : cartelle) {
            if (nuovo->load(QStringLiteral("qtbase_it"), cartella)) {
                break;
            }
        }
        return nuovo;
    }();
    return traduttore;
}

}  // namespace

void usa_traduzioni_toolkit(const std::string& lang) {
    QTranslator* italiano = traduttore_italiano();
    if (lang == "it" && !italiano->isEmpty()) {
        QCoreApplication::installTranslator(italiano);
    } else {
        QCoreApplication::removeTranslator(italiano);
    }
}

}  // namespace zomirel
