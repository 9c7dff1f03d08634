#include "tests/robustezza/figlio.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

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

// Only async-signal-safe calls between fork and exec: the test may have threads.
[[noreturn]] void nel_figlio(char* const* argv, char* const* envp, int uscita, int errori,
                             const std::optional<uid_t>& utente) {
    if (::dup2(uscita, STDOUT_FILENO) < 0 || ::dup2(errori, STDERR_FILENO) < 0) ::_exit(126);
    if (utente && (::setgroups(0, nullptr) != 0 || ::setgid(*utente) != 0 || ::setuid(*utente) != 0)) ::_exit(126);
    ::execve(argv[0], argv, envp);
    ::_exit(127);
}

int apri_destinazione(const std::filesystem::path& file) {
    const char* percorso = file.empty() ? "/dev/null" : file.c_str();
    const int fd = ::open(percorso, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("non si apre " + std::string(percorso));
    return fd;
}

std::string contenuto(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

pid_t avvia(const std::vector<std::string>& argomenti, const OpzioniFiglio& opzioni) {
    std::vector<std::string> argv_testi = argomenti;
    std::vector<std::string> env_testi = ambiente_con(opzioni.ambiente);
    const std::vector<char*> argv = puntatori(argv_testi);
    const std::vector<char*> envp = puntatori(env_testi);
    const int uscita = apri_destinazione(opzioni.uscita);
    const int errori = apri_destinazione(opzioni.errori);
    const pid_t pid = ::fork();
    if (pid == 0) nel_figlio(argv.data(), envp.data(), uscita, errori, opzioni.utente);
    ::close(uscita);
    ::close(errori);
    if (pid < 0) throw std::runtime_error("fork non riuscito");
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
    std::string modello = (std::filesystem::temp_directory_path() / "zomirel-figlio-XXXXXX").native();
    if (::mkdtemp(modello.data()) == nullptr) throw std::runtime_error("mkdtemp non riuscito");
    const std::filesystem::path cartella = modello;
    opzioni.uscita = cartella / "uscita";
    opzioni.errori = cartella / "errori";
    const Fine fine = attendi(avvia(argomenti, opzioni));
    Esecuzione esecuzione;
    esecuzione.codice = WIFEXITED(fine.stato) ? WEXITSTATUS(fine.stato) : -1;
    esecuzione.uscita = contenuto(opzioni.uscita);
    esecuzione.errori = contenuto(opzioni.errori);
    esecuzione.memoria_massima_kb = fine.memoria_massima_kb;
    std::filesystem::remove_all(cartella);
    return esecuzione;
}

}  // namespace zomirel::prova
