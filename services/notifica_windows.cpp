// _notifica: a desktop notification, as a message of the icon in the notification area.
#include <QString>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QSystemTrayIcon>

#include "services/desktop.h"

namespace zomirel {
namespace {

constexpr int DURATA_MS = 5000;

void mostra(const QString& titolo, const QString& messaggio) {
    QCoreApplication* applicazione = QCoreApplication::instance();
    if (applicazione == nullptr) {
        return;
    }
    // The tray icon is an interface object: it is made and used on the UI
    // thread, while the caller may be the extraction worker.
    QMetaObject::invokeMethod(
        applicazione,
        [titolo, messaggio] {
            if (!QSystemTrayIcon::supportsMessages()) {
                return;
            }
            // Kept for the rest of the run, so later notifications reuse it.
            static auto* icona = new QSystemTrayIcon(QGuiApplication::windowIcon());
            icona->show();
            icona->showMessage(titolo, messaggio, QSystemTrayIcon::Information, DURATA_MS);
        },
        Qt::QueuedConnection);
}

}  // namespace

void _notifica(const std::string& titolo, const std::string& messaggio) noexcept {
    try {
        mostra(QString::fromStdString(titolo), QString::fromStdString(messaggio));
    } catch (...) {
        // A notification that cannot be shown is simply not shown.
    }
}

}  // namespace zomirel
