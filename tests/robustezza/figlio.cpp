#include "tests/robustezza/figlio.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "tests/support/cartella_temporanea.h"
#include "tests/support/file_prova.h"

extern char** environ;

namespace zomirel::prova {

namespace {

std::vector<std::string> ambiente_con(const std::vector<std::string>& aggiunte) {
    std::vector<std::string> ambiente;
    for (char** voce = environ; *voce != nullptr; ++voce) {
        const std::string testo = *voce;
        const std::string nome = testo.substr(0, testo.find('=') + 1);
        bool sostituita = false;
        for (const std::string& aggiunta : aggiunte) sostituita = sostituita || aggiunta.starts_with(nome);
        if (!sostituita) ambiente.push_back(testo);
    }
    ambiente.insert(ambiente.end(), aggiunte.begin(), aggiunte.end());
    return ambiente;
}

std::vector<char*> puntatori(std::vector<std::string>& testi) {
    std::vector<char*> out;
    for (std::string& t : testi) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

// rwxr-xr-x: every user may enter the folder and read and run the program.
constexpr std::filesystem::perms PER_TUTTI = std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                             std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                             std::filesystem::perms::others_exec;

// A copy of a program that any user may run, in a fresh folder any user may
// enter: the program's own folder may lie where only its owner goes, as a
// clone in root's home folder (mode 700) does. The programs the tests run
// need no library of the build folder, so the copy needs nothing beside it.
class CopiaRaggiungibile {
public:
    explicit CopiaRaggiungibile(const std::filesystem::path& programma)
        : cartella_("zomirel-programma-"), programma_(cartella_ / programma.filename()) {
        std::filesystem::permissions(cartella_.percorso(), PER_TUTTI);
        std::filesystem::copy_file(programma, programma_);
        std::filesystem::permissions(programma_, PER_TUTTI);
    }

    const std::filesystem::path& programma() const { return programma_; }

private:
    CartellaTemporanea cartella_;
    std::filesystem::path programma_;
};

struct Canali {
    int uscita;
    int errori;
    int esito;  // closed by a successful exec; otherwise carries the errno of the failed step
};

[[noreturn]] void rinuncia(int esito) {
    const int errore = errno;
    while (::write(esito, &errore, sizeof errore) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

// Only async-signal-safe calls between fork and exec: the test may have threads.
// Run as another user, the child works in the root folder: the test's
// working folder may be one that user cannot enter.
[[noreturn]] void nel_figlio(char* const* argv, char* const* envp, const Canali& canali, const OpzioniFiglio& opzioni) {
    if (::dup2(canali.uscita, STDOUT_FILENO) < 0 || ::dup2(canali.errori, STDERR_FILENO) < 0) rinuncia(canali.esito);
    if (opzioni.limite_memoria) {
        const rlimit limite{*opzioni.limite_memoria, *opzioni.limite_memoria};
        if (::setrlimit(RLIMIT_AS, &limite) != 0) rinuncia(canali.esito);
    }
    const std::optional<uid_t>& utente = opzioni.utente;
    if (utente &&
        (::setgroups(0, nullptr) != 0 || ::setgid(*utente) != 0 || ::setuid(*utente) != 0 || ::chdir("/") != 0)) {
        rinuncia(canali.esito);
    }
    ::execve(argv[0], argv, envp);
    rinuncia(canali.esito);
}

// Waits until the child has started its program (the pipe closes on exec)
// or has given up (it sends the errno); throws in the second case.
void attendi_avvio(pid_t pid, int esito, const std::string& programma) {
    int errore = 0;
    ssize_t letti;
    while ((letti = ::read(esito, &errore, sizeof errore)) < 0 && errno == EINTR) {
    }
    ::close(esito);
    if (letti == 0) return;
    int stato = 0;
    while (::waitpid(pid, &stato, 0) < 0 && errno == EINTR) {
    }
    throw std::runtime_error("non si avvia " + programma + ": " + std::strerror(errore));
}

int apri_destinazione(const std::filesystem::path& file) {
    const char* percorso = file.empty() ? "/dev/null" : file.c_str();
    const int fd = ::open(percorso, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("non si apre " + std::string(percorso));
    return fd;
}

}  // namespace

pid_t avvia(const std::vector<std::string>& argomenti, const OpzioniFiglio& opzioni) {
    std::optional<CopiaRaggiungibile> copia;
    if (opzioni.utente) copia.emplace(argomenti.at(0));
    std::vector<std::string> argv_testi = argomenti;
    if (copia) argv_testi[0] = copia->programma().native();
    std::vector<std::string> env_testi = ambiente_con(opzioni.ambiente);
    const std::vector<char*> argv = puntatori(argv_testi);
    const std::vector<char*> envp = puntatori(env_testi);
    const int uscita = apri_destinazione(opzioni.uscita);
    const int errori = apri_destinazione(opzioni.errori);
    int esito[2];
    if (::pipe2(esito, O_CLOEXEC) != 0) throw std::runtime_error("pipe non riuscita");
    const Canali canali{uscita, errori, esito[1]};
    const pid_t pid = ::fork();
    if (pid == 0) nel_figlio(argv.data(), envp.data(), canali, opzioni);
    ::close(canali.uscita);
    ::close(canali.errori);
    ::close(canali.esito);
    if (pid < 0) {
        ::close(esito[0]);
        throw std::runtime_error("fork non riuscito");
    }
    attendi_avvio(pid, esito[0], argomenti[0]);  // the copy may go once the child runs it
    return pid;
}

Fine attendi(pid_t pid) {
    Fine fine;
    rusage uso{};
    while (::wait4(pid, &fine.stato, 0, &uso) < 0) {
        if (errno != EINTR) throw std::runtime_error("wait4 non riuscito");
    }
    fine.memoria_massima_kb = uso.ru_maxrss;
    return fine;
}

Esecuzione esegui(const std::vector<std::string>& argomenti, OpzioniFiglio opzioni) {
    const CartellaTemporanea cartella("zomirel-figlio-");
    opzioni.uscita = cartella / "uscita";
    opzioni.errori = cartella / "errori";
    const Fine fine = attendi(avvia(argomenti, opzioni));
    Esecuzione esecuzione;
    esecuzione.codice = WIFEXITED(fine.stato) ? WEXITSTATUS(fine.stato) : -1;
    esecuzione.uscita = leggi(opzioni.uscita);
    esecuzione.errori = leggi(opzioni.errori);
    esecuzione.memoria_massima_kb = fine.memoria_massima_kb;
    return esecuzione;
}

}  // namespace zomirel::prova
