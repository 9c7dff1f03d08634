// _notifica: a desktop notification, through the facility of each platform.
#include <QString>

#include "services/desktop.h"

#if defined(_WIN32) || defined(__APPLE__)
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QSystemTrayIcon>
#else
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>
#endif

namespace zomirel {
namespace {

constexpr int DURATA_MS = 5000;

#if defined(_WIN32) || defined(__APPLE__)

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

#else

// A notification daemon answers at once; one that hangs must not hold up
// the end of a run for D-Bus's default 25 seconds.
constexpr int ATTESA_RISPOSTA_MS = 2000;

void mostra(const QString& titolo, const QString& messaggio) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage chiamata =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                       QStringLiteral("/org/freedesktop/Notifications"),
                                       QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
    chiamata << QStringLiteral("ZoMirel") << 0u << QString() << titolo << messaggio << QStringList() << QVariantMap()
             << DURATA_MS;
    bus.call(chiamata, QDBus::Block, ATTESA_RISPOSTA_MS);
}

#endif

}  // namespace

void _notifica(const std::string& titolo, const std::string& messaggio) noexcept {
    try {
        mostra(QString::fromStdString(titolo), QString::fromStdString(messaggio));
    } catch (...) {
        // A notification that cannot be shown is simply not shown.
    }
}

}  // namespace zomirel
