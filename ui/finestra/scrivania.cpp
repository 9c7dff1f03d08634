/*
 * Binds each desktop hand-off to its service function, so the window calls replaceable functions
 * instead of depending on those services directly.
 */
#include "ui/finestra/scrivania.h"

#include "services/desktop.h"

namespace zomirel {

Scrivania scrivania_di_sistema() {
    return {
        .apri = [](const std::filesystem::path& percorso) { _open(percorso); },
        .apri_indirizzo = [](const std::string& indirizzo) { apri_indirizzo(indirizzo); },
        .notifica = [](const std::string& titolo, const std::string& messaggio) { _notifica(titolo, messaggio); },
        .suono = [] { _suono(); },
    };
}

}  // namespace zomirel
