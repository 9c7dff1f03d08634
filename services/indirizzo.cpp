// apri_indirizzo: a web, mail or file address handed to the desktop.
#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "services/desktop.h"

namespace zomirel {

void apri_indirizzo(const std::string& url) noexcept {
    try {
        // The result is not examined: there is nothing the program could do about it.
        QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
    } catch (...) {
        // Best effort, as every hand-off to the desktop.
    }
}

}  // namespace zomirel
