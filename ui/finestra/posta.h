#pragma once
// Handing work from background threads to the UI thread.
#include <functional>
#include <mutex>

class QObject;

namespace zomirel {

// A mailbox addressed to one object on the UI thread. Background threads
// keep it (through a shared pointer) for as long as they run; the object
// closes it in its destructor, after which posts are dropped, so a late
// answer never reaches an object that is gone.
class Posta {
public:
    explicit Posta(QObject* destinatario) : destinatario_(destinatario) {}
    Posta(const Posta&) = delete;
    Posta& operator=(const Posta&) = delete;

    // Queues `azione` to run on the destinatario's thread as soon as its
    // event loop gets to it, unless the mailbox is closed by then. Callable
    // from any thread.
    void invia(std::function<void()> azione);

    // Drops every later post. Called on the destinatario's thread before it
    // is destroyed; the queued ones are discarded with the object.
    void chiudi();

private:
    std::mutex blocco_;
    QObject* destinatario_;
};

}  // namespace zomirel
