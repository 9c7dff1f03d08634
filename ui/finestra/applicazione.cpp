/*
 * Wraps Qt's event delivery so that an exception thrown by a handler is logged and does not leave
 * the event loop.
 */
#include "ui/finestra/applicazione.h"

#include <exception>

#include "services/errore_ui.h"
#include "services/log.h"
#include "ui/aspetto/piattaforma_ui.h"

namespace zomirel {

bool consegna_protetta(const std::function<bool()>& consegna) noexcept {
    try {
        return consegna();
    } catch (...) {
        _log(testo_errore_ui(std::current_exception()));
        return false;
    }
}

Applicazione::Applicazione(int& argc, char** argv) : QApplication(argc, argv) {
    // Runs in the body, once the `QApplication` base exists, because Qt's font database needs it.
    carica_font_del_programma();
}

bool Applicazione::notify(QObject* destinatario, QEvent* evento) {
    return consegna_protetta([&] { return QApplication::notify(destinatario, evento); });
}

}  // namespace zomirel
