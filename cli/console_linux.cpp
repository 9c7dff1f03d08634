#include "cli/console.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace zomirel {
namespace {

// Read by the signal handler; set once before it is installed.
std::atomic<bool>* richiesta_interruzione = nullptr;
const char* avviso_interruzione = "";

extern "C" void su_interruzione(int) {
    richiesta_interruzione->store(true);
    [[maybe_unused]] const ssize_t scritti =
        ::write(STDERR_FILENO, avviso_interruzione, std::strlen(avviso_interruzione));
}

}  // namespace

std::vector<std::string> argomenti_utf8(int argc, char** argv) {
    return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

void alla_prima_interruzione(std::atomic<bool>& richiesta, const char* avviso) {
    richiesta_interruzione = &richiesta;
    avviso_interruzione = avviso;
    struct sigaction azione {};
    azione.sa_handler = su_interruzione;
    azione.sa_flags = SA_RESTART | SA_RESETHAND;
    sigemptyset(&azione.sa_mask);
    ::sigaction(SIGINT, &azione, nullptr);
}

bool errori_su_terminale() { return ::isatty(STDERR_FILENO) != 0; }

}  // namespace zomirel
