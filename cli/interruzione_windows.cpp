#include "cli/interruzione.h"

#ifndef _WIN32
#error "The Windows console's stop requests: Linux has interruzione_linux.cpp"
#endif

#include <windows.h>

#include <io.h>

namespace zomirel::cli {
namespace {

// Static, so that a late request never finds them gone; the handler runs on
// a thread of its own that the console starts.
std::atomic<bool> annulla_richiesto{false};
std::atomic<int> codice_ricevuto{0};

// Ctrl-C and Ctrl-Break: the first asks the batch to stop and is handled
// here; a later one is left to the next handler, the system's, which ends
// the process. Closing the console, logging off and shutting down are left
// to it as well: the system ends the process soon after in any case.
BOOL WINAPI su_interruzione(DWORD evento) {
    if (evento != CTRL_C_EVENT && evento != CTRL_BREAK_EVENT) return FALSE;
    int nessuno = 0;
    if (!codice_ricevuto.compare_exchange_strong(nessuno, 130)) return FALSE;
    annulla_richiesto.store(true);
    constexpr char avviso[] = "\nInterruzione: l'elaborazione si ferma dopo il file in corso.\n";
    [[maybe_unused]] const int scritti = ::_write(2, avviso, sizeof avviso - 1);
    return TRUE;
}

}  // namespace

std::shared_ptr<const std::atomic<bool>> installa_interruzione() {
    ::SetConsoleCtrlHandler(su_interruzione, TRUE);
    return {&annulla_richiesto, [](const std::atomic<bool>*) {}};
}

int codice_interruzione() {
    return codice_ricevuto.load();
}

// Windows has no SIGPIPE: a write to a closed pipe already fails (EPIPE).
void ignora_pipe_chiusa() {}

}  // namespace zomirel::cli
