/*
 * Starts a program with posix_spawnp and blocks the calling thread until it ends. AttributiFiglio
 * holds the signal settings for the child and frees them on every way out.
 */
#include "services/processo.h"

#include <cerrno>
#include <csignal>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace zomirel::servizi {
namespace {

// The child starts with no blocked signals and SIGPIPE at its default,
// whatever the calling thread has set up for itself.
struct AttributiFiglio {
    posix_spawnattr_t attributi{};

    AttributiFiglio() {
        posix_spawnattr_init(&attributi);
        sigset_t nessuno;
        sigemptyset(&nessuno);
        posix_spawnattr_setsigmask(&attributi, &nessuno);
        sigset_t predefiniti;
        sigemptyset(&predefiniti);
        sigaddset(&predefiniti, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributi, &predefiniti);
        // Without these flags the mask and the default set above would be ignored, and the child
        // would inherit the caller's blocked and ignored signals.
        posix_spawnattr_setflags(&attributi, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~AttributiFiglio() { posix_spawnattr_destroy(&attributi); }
    AttributiFiglio(const AttributiFiglio&) = delete;
    AttributiFiglio& operator=(const AttributiFiglio&) = delete;
};

}  // namespace

std::error_code esegui_e_attendi(const std::vector<std::string>& argomenti) noexcept {
    try {
        if (argomenti.empty()) {
            return std::make_error_code(std::errc::invalid_argument);
        }
        std::vector<char*> argv;
        for (const std::string& argomento : argomenti) {
            // The pointers borrow the caller's strings, which outlive the call.
            argv.push_back(const_cast<char*>(argomento.c_str()));
        }
        argv.push_back(nullptr);
        const AttributiFiglio figlio;
        pid_t pid = 0;
        // The error is the return value itself, not errno.
        if (const int errore = posix_spawnp(&pid, argv[0], nullptr, &figlio.attributi, argv.data(), environ)) {
            return {errore, std::generic_category()};
        }
        int stato = 0;
        // A signal can interrupt the wait; giving up then would leave the ended child unreaped.
        while (waitpid(pid, &stato, 0) < 0 && errno == EINTR) {
        }
        return {};
    } catch (...) {
        return std::make_error_code(std::errc::not_enough_memory);
    }
}

}  // namespace zomirel::servizi
