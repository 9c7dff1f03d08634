#pragma once
// The application object: the event loop with the interface's error hook.
#include <functional>

#include <QApplication>

namespace zomirel {

// Runs `consegna`; an exception escaping it is logged as "Errore UI: " with
// its trace and answered as an event nobody handled, so the loop goes on.
bool consegna_protetta(const std::function<bool()>& consegna) noexcept;

// Every event, posted call and timer of the program passes through
// `notify`, which is where errors escaping a handler are caught.
class Applicazione : public QApplication {
public:
    Applicazione(int& argc, char** argv);

    bool notify(QObject* destinatario, QEvent* evento) override;
};

}  // namespace zomirel
