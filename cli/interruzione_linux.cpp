/*
 * Turns the first SIGINT or SIGTERM into a flag that the batch polls, and restores the default
 * action of both signals, so that the next one kills the process. The signal's number is stored
 * beside the flag, and the exit status is derived from it after the run.
 */
#include "cli/interruzione.h"

#include <signal.h>
#include <unistd.h>

namespace zomirel::cli {
namespace {

// Static, so that a late signal never finds them gone; the handler only
// stores into them.
std::atomic<bool> annulla_richiesto{false};
std::atomic<int> segnale_ricevuto{0};
static_assert(std::atomic<int>::is_always_lock_free);

void imposta(int segnale, void (*gestore)(int)) {
    struct sigaction azione {};
    azione.sa_handler = gestore;
    azione.sa_flags = SA_RESTART;
    sigemptyset(&azione.sa_mask);
    ::sigaction(segnale, &azione, nullptr);
}

// Only async-signal-safe calls: stores, write and sigaction.
extern "C" void su_interruzione(int segnale) {
    int nessuno = 0;
    // Swapping 0 for the number lets one signal win when both arrive together.
    if (!segnale_ricevuto.compare_exchange_strong(nessuno, segnale)) return;
    annulla_richiesto.store(true);
    imposta(SIGINT, SIG_DFL);
    imposta(SIGTERM, SIG_DFL);
    constexpr char avviso[] = "\nInterruzione: l'elaborazione si ferma dopo il file in corso.\n";
    [[maybe_unused]] const ssize_t scritti = ::write(STDERR_FILENO, avviso, sizeof avviso - 1);
}

}  // namespace

std::shared_ptr<const std::atomic<bool>> installa_interruzione() {
    imposta(SIGINT, su_interruzione);
    imposta(SIGTERM, su_interruzione);
    // The deleter does nothing because the flag is static and must not be freed.
    return {&annulla_richiesto, [](const std::atomic<bool>*) {}};
}

int codice_interruzione() {
    const int segnale = segnale_ricevuto.load();
    return segnale == 0 ? 0 : 128 + segnale;
}

void ignora_pipe_chiusa() {
    imposta(SIGPIPE, SIG_IGN);
}

}  // namespace zomirel::cli
