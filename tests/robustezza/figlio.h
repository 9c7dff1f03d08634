#pragma once
// Programs run by the tests as child processes: the command-line tool under
// a fault-injecting library, the helper that saves preferences until it is
// killed, or one run as another user.
#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zomirel::prova {

struct OpzioniFiglio {
    // "NOME=valore" entries added to (or replacing those of) the test's own environment.
    std::vector<std::string> ambiente{};
    // Standard output and error go to these files (created or truncated);
    // empty: /dev/null.
    std::filesystem::path uscita{};
    std::filesystem::path errori{};
    // Runs with this user and group id instead of the test's (needs root),
    // from a copy of the program that user can reach.
    std::optional<uid_t> utente{};
    // Bound on the child's address space in bytes (RLIMIT_AS), so that an
    // allocation beyond it fails there as on a machine short of memory.
    std::optional<rlim_t> limite_memoria{};
};

// Starts argomenti[0] with these arguments and returns once the child runs
// it; throws when it cannot start.
pid_t avvia(const std::vector<std::string>& argomenti, const OpzioniFiglio& opzioni = {});

struct Fine {
    int stato = 0;  // as waitpid reports it
    long memoria_massima_kb = 0;
};

// Waits for the child to end.
Fine attendi(pid_t pid);

struct Esecuzione {
    int codice = -1;  // exit code; -1 when ended by a signal
    std::string uscita;
    std::string errori;
    long memoria_massima_kb = 0;
};

// Runs the program to its end, its standard output and error collected
// (the files named in `opzioni` are not used).
Esecuzione esegui(const std::vector<std::string>& argomenti, OpzioniFiglio opzioni = {});

}  // namespace zomirel::prova
