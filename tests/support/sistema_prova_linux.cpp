/*
 * Carries out the test helpers with Linux system calls. Several helpers change state of the whole
 * process (environment, signal handling, file size limit) or of the calling thread (capabilities);
 * the two guard classes save what they change and put it back on destruction, so nested guards
 * must end in reverse order. Deep folder trees are made and removed through descriptors, one level
 * at a time. A test server calls ascolta_in_locale, then connessione_in_attesa and accetta, and
 * sets limita_attese before it moves bytes.
 */
#include "tests/support/sistema_prova.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <utility>

// Handed to posix_spawnp, so a started program sees what imposta_ambiente has set.
extern char** environ;

namespace zomirel::prova {
namespace {

constexpr std::uint32_t bit_capacita(int capacita) {
    return 1u << capacita;
}
// CAP_DAC_OVERRIDE is 1 and CAP_DAC_READ_SEARCH is 2, so the mask is 2 | 4 = 6. Both lie below 32,
// hence in the first of the two capability words.
constexpr std::uint32_t SCAVALCA = bit_capacita(CAP_DAC_OVERRIDE) | bit_capacita(CAP_DAC_READ_SEARCH);

// Version 3 of the interface fills two 32-bit words per set, so the array must have exactly two
// elements. The 0 in the header means the calling thread.
bool leggi_capacita(__user_cap_data_struct (&dati)[2]) {
    __user_cap_header_struct intestazione{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &intestazione, dati) == 0;
}

bool imposta_capacita(__user_cap_data_struct (&dati)[2]) {
    __user_cap_header_struct intestazione{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &intestazione, dati) == 0;
}

// 1'500'000'000 becomes 1 s and 500'000'000 ns.
timespec in_timespec(std::int64_t ns) {
    return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

// Removes the tree below an open folder, by handles: its paths may be too
// long for the calls that take a whole path.
void rimuovi_sotto(int cartella) {
    // closedir closes the descriptor it was given, so the stream gets a duplicate and cartella
    // stays open for the calls below. The names are all collected before anything is removed, so
    // removals cannot disturb the reading.
    DIR* flusso = ::fdopendir(::dup(cartella));
    std::vector<std::pair<std::string, bool>> voci;
    while (const dirent* voce = ::readdir(flusso)) {
        const std::string nome = voce->d_name;
        if (nome != "." && nome != "..") {
            // A symbolic link to a folder is not DT_DIR: the link itself is unlinked and its
            // target is left alone.
            voci.emplace_back(nome, voce->d_type == DT_DIR);
        }
    }
    ::closedir(flusso);
    for (const auto& [nome, sottocartella] : voci) {
        if (sottocartella) {
            const int fd = ::openat(cartella, nome.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            // Contents go first, because AT_REMOVEDIR accepts only an empty folder. One descriptor
            // stays open for each level of the descent.
            rimuovi_sotto(fd);
            ::close(fd);
        }
        ::unlinkat(cartella, nome.c_str(), sottocartella ? AT_REMOVEDIR : 0);
    }
}

}  // namespace

const char* const VARIABILE_HOME = "HOME";
const std::size_t PERCORSO_MASSIMO = PATH_MAX;
const bool SHELL_POSIX = true;

std::filesystem::path nuova_cartella_temporanea(std::string_view prefisso) {
    // mkdtemp overwrites the six X in place, so it needs a writable string, which then holds the
    // final path.
    std::string modello = (std::filesystem::temp_directory_path() / prefisso).string() + "XXXXXX";
    if (mkdtemp(modello.data()) == nullptr) {
        std::abort();
    }
    return modello;
}

void imposta_ambiente(const std::string& nome, const char* valore) {
    if (valore != nullptr) {
        // setenv copies the value, so a caller may pass the text of a temporary string.
        setenv(nome.c_str(), valore, 1);
    } else {
        unsetenv(nome.c_str());
    }
}

std::time_t come_utc(std::tm& ora) {
    return timegm(&ora);
}

void imposta_tempi(const std::filesystem::path& file, std::int64_t accesso_ns, std::int64_t modifica_ns) {
    const timespec tempi[2] = {in_timespec(accesso_ns), in_timespec(modifica_ns)};
    if (::utimensat(AT_FDCWD, file.c_str(), tempi, 0) != 0) {
        throw std::runtime_error("utimensat non riuscito: " + file.native());
    }
}

std::pair<std::int64_t, std::int64_t> tempi_file(const std::filesystem::path& file) {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) {
        throw std::runtime_error("stat non riuscito: " + file.native());
    }
    auto ns = [](const timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; };
    return {ns(st.st_atim), ns(st.st_mtim)};
}

bool imposta_modo(const std::filesystem::path& file, unsigned modo) {
    if (::chmod(file.c_str(), modo) != 0) {
        throw std::runtime_error("chmod non riuscito: " + file.native());
    }
    return true;
}

// The result includes the file type bits: a regular file of mode 0644 gives 0100644. Mask with
// 07777 to compare permissions alone.
unsigned modo(const std::filesystem::path& file) {
    struct stat st;
    return ::stat(file.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Some file systems (tmpfs before Linux 6.6) keep no user attributes.
bool imposta_attributo(const std::filesystem::path& file, const std::string& nome, const std::string& valore) {
    return ::setxattr(file.c_str(), nome.c_str(), valore.data(), valore.size(), 0) == 0;
}

std::string attributo(const std::filesystem::path& file, const std::string& nome) {
    // A value longer than 256 bytes makes getxattr fail and reads as "", just as an empty or
    // absent attribute does.
    char valore[256];
    const ssize_t n = ::getxattr(file.c_str(), nome.c_str(), valore, sizeof valore);
    return n > 0 ? std::string(valore, static_cast<std::size_t>(n)) : std::string();
}

bool sotto_wine() {
    return false;
}

// lstat describes a symbolic link itself, not its target. The change time is included because
// utimensat cannot set it back, so restoring the other times still shows. Nanoseconds are not
// padded (5 ns after second 12 is "12.5"): the text is for comparing, not for parsing.
std::string stato_file(const std::filesystem::path& file, bool con_accesso) {
    struct stat st;
    if (::lstat(file.c_str(), &st) != 0) {
        return "mancante";
    }
    auto ns = [](const timespec& t) { return std::to_string(t.tv_sec) + "." + std::to_string(t.tv_nsec); };
    return "modo " + std::to_string(st.st_mode) + (con_accesso ? " accesso " + ns(st.st_atim) : "") + " modifica " +
           ns(st.st_mtim) + " cambio " + ns(st.st_ctim) + " dimensione " + std::to_string(st.st_size);
}

void solleva_sigbus() {
    std::raise(SIGBUS);
    // Reached when SIGBUS is ignored or its handler returns; the function must not return.
    std::abort();
}

bool crea_fifo(const std::filesystem::path& percorso) {
    if (::mkfifo(percorso.c_str(), 0600) != 0) {
        throw std::runtime_error("mkfifo non riuscito: " + percorso.native());
    }
    return true;
}

// Root can still enter unless a SenzaScavalcarePermessi is alive.
bool togli_permessi(const std::filesystem::path& percorso) {
    if (::chmod(percorso.c_str(), 0) != 0) {
        throw std::runtime_error("chmod non riuscito: " + percorso.native());
    }
    return true;
}

std::filesystem::path percorso_esteso(const std::filesystem::path& percorso) {
    return percorso;
}

bool collegamenti_possibili(const std::filesystem::path&) {
    return true;
}

std::string crea_in_profondita(const std::filesystem::path& cartella, const std::string& nome, int livelli,
                               const std::string& file, std::string_view contenuto) {
    int fd = ::open(cartella.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string rel;
    // Each step uses only one name relative to the open parent, so the whole path may exceed
    // PATH_MAX. With nome "a" and 3 levels, rel ends as "a/a/a/"; a failed step leaves fd at -1,
    // which stops the loop and leads to the throw below.
    for (int i = 0; i < livelli && fd >= 0; ++i) {
        const int dentro = ::mkdirat(fd, nome.c_str(), 0777) == 0
                               ? ::openat(fd, nome.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                               : -1;
        ::close(fd);
        fd = dentro;
        rel += nome + "/";
    }
    const int scritto = fd >= 0 ? ::openat(fd, file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644) : -1;
    const bool riuscito =
        scritto >= 0 && ::write(scritto, contenuto.data(), contenuto.size()) == static_cast<ssize_t>(contenuto.size());
    ::close(scritto);
    ::close(fd);
    if (!riuscito) {
        throw std::runtime_error("albero profondo non creato sotto " + cartella.native());
    }
    return rel;
}

void svuota_in_profondita(const std::filesystem::path& cartella) {
    const int fd = ::open(cartella.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        rimuovi_sotto(fd);
        ::close(fd);
    }
}

int esegui_programma(const std::vector<std::string>& argomenti, const std::filesystem::path& uscita,
                     const std::filesystem::path& errori) {
    // posix_spawnp takes non-const pointers. argv points into this copy, which must not change
    // until the call is over.
    std::vector<std::string> testi = argomenti;
    std::vector<char*> argv;
    for (std::string& testo : testi) {
        argv.push_back(testo.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t azioni;
    posix_spawn_file_actions_init(&azioni);
    // A program that reads its input meets end of file instead of waiting on the terminal.
    posix_spawn_file_actions_addopen(&azioni, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&azioni, STDOUT_FILENO, uscita.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&azioni, STDERR_FILENO, errori.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int avvio = posix_spawnp(&pid, argv[0], &azioni, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&azioni);
    int stato = 0;
    // When the start failed there is no child to wait for, so waitpid is skipped.
    if (avvio != 0 || ::waitpid(pid, &stato, 0) != pid) {
        return -1;
    }
    return WIFEXITED(stato) ? WEXITSTATUS(stato) : -1;
}

Presa ascolta_in_locale(std::uint16_t& porta) {
    // A client that gives up mid-answer must not kill the test with SIGPIPE:
    // OpenSSL writes on the socket without MSG_NOSIGNAL.
    std::signal(SIGPIPE, SIG_IGN);
    const int presa = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, which lets the kernel choose a free one; getsockname then reads which it
    // was.
    sockaddr_in indirizzo{};
    indirizzo.sin_family = AF_INET;
    indirizzo.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t lunghezza = sizeof indirizzo;
    if (presa < 0 || bind(presa, reinterpret_cast<sockaddr*>(&indirizzo), sizeof indirizzo) != 0 ||
        listen(presa, 16) != 0 || getsockname(presa, reinterpret_cast<sockaddr*>(&indirizzo), &lunghezza) != 0) {
        if (presa >= 0) {
            close(presa);
        }
        return -1;
    }
    porta = ntohs(indirizzo.sin_port);
    return presa;
}

// False covers both a timeout and a failed poll.
bool connessione_in_attesa(Presa ascolto, int millisecondi) {
    pollfd attesa{static_cast<int>(ascolto), POLLIN, 0};
    return poll(&attesa, 1, millisecondi) > 0;
}

// The listening socket blocks, so this waits for a client unless connessione_in_attesa has just
// answered true.
Presa accetta(Presa ascolto) {
    return accept4(static_cast<int>(ascolto), nullptr, nullptr, SOCK_CLOEXEC);
}

// A limit of 0 seconds means no limit at all. Past the limit, recv and send return -1.
void limita_attese(Presa connessione, int secondi) {
    const timeval limite{secondi, 0};
    setsockopt(static_cast<int>(connessione), SOL_SOCKET, SO_RCVTIMEO, &limite, sizeof limite);
    setsockopt(static_cast<int>(connessione), SOL_SOCKET, SO_SNDTIMEO, &limite, sizeof limite);
}

// Returns 0 once the other side has closed, and may return fewer bytes than asked, so callers need
// a loop for a full message.
long ricevi_byte(Presa connessione, char* dati, std::size_t quanti) {
    return recv(static_cast<int>(connessione), dati, quanti, 0);
}

long invia_byte(Presa connessione, const char* dati, std::size_t quanti) {
    return send(static_cast<int>(connessione), dati, quanti, MSG_NOSIGNAL);
}

void chiudi_presa(Presa presa) {
    close(static_cast<int>(presa));
}

// With SIGXFSZ ignored, a write past the limit returns an error. Only the soft limit is lowered,
// because an ordinary process could not raise the hard one again; a value above the hard limit is
// refused and leaves attivo_ false.
LimiteDeiFile::LimiteDeiFile(std::uintmax_t byte) : segnale_(std::signal(SIGXFSZ, SIG_IGN)) {
    rlimit limite{};
    ::getrlimit(RLIMIT_FSIZE, &limite);
    prima_ = limite.rlim_cur;
    limite.rlim_cur = byte;
    attivo_ = ::setrlimit(RLIMIT_FSIZE, &limite) == 0;
}

// The limit is put back before the signal's old handling, so no write can meet the low limit while
// SIGXFSZ is deadly.
LimiteDeiFile::~LimiteDeiFile() {
    rlimit limite{};
    ::getrlimit(RLIMIT_FSIZE, &limite);
    limite.rlim_cur = prima_;
    ::setrlimit(RLIMIT_FSIZE, &limite);
    std::signal(SIGXFSZ, segnale_);
}

SenzaScavalcarePermessi::SenzaScavalcarePermessi() {
    __user_cap_data_struct dati[2]{};
    if (!leggi_capacita(dati) || (dati[0].effective & SCAVALCA) == 0) {
        return;
    }
    efficaci_[0] = dati[0].effective;
    efficaci_[1] = dati[1].effective;
    // Only the effective set loses the bits (0x0f becomes 0x09). The permitted set keeps them,
    // which is what lets the destructor take them back.
    dati[0].effective &= ~SCAVALCA;
    if (!imposta_capacita(dati)) {
        throw std::runtime_error("capset non riuscito");
    }
    attivo_ = true;
}

// Capabilities belong to a thread, so the object must be destroyed on the thread that made it. The
// sets are read again so that only the effective words are replaced.
SenzaScavalcarePermessi::~SenzaScavalcarePermessi() {
    __user_cap_data_struct dati[2]{};
    if (!attivo_ || !leggi_capacita(dati)) {
        return;
    }
    dati[0].effective = efficaci_[0];
    dati[1].effective = efficaci_[1];
    imposta_capacita(dati);
}

}  // namespace zomirel::prova
