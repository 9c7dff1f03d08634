// _notifica: a desktop notification, through D-Bus (org.freedesktop.Notifications).
#include <QString>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include "services/desktop.h"

namespace zomirel {
namespace {

constexpr int DURATA_MS = 5000;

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

}  // namespace

void _notifica(const std::string& titolo, const std::string& messaggio) noexcept {
    try {
        mostra(QString::fromStdString(titolo), QString::fromStdString(messaggio));
    } catch (...) {
        // A notification that cannot be shown is simply not shown.
    }
}

}  // namespace zomirel
