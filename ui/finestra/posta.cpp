#include "ui/finestra/posta.h"

#include <QMetaObject>
#include <QObject>

namespace zomirel {

void Posta::invia(std::function<void()> azione) {
    // Queued while the lock is held, so the object cannot be destroyed
    // between the test and the queueing; its destructor then drops the call.
    const std::lock_guard blocco(blocco_);
    if (destinatario_ != nullptr) {
        QMetaObject::invokeMethod(destinatario_, std::move(azione), Qt::QueuedConnection);
    }
}

void Posta::chiudi() {
    const std::lock_guard blocco(blocco_);
    destinatario_ = nullptr;
}

}  // namespace zomirel
