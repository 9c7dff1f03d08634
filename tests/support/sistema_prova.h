#pragma once
// What the tests' helpers do their own way on each system: temporary
// folders, the environment, files' times and modes, programs started,
// sockets on 127.0.0.1.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zomirel::prova {

// A new, empty folder in the system's temporary folder: `prefisso` and
// random characters.
std::filesystem::path nuova_cartella_temporanea(std::string_view prefisso);

// Sets the environment variable `nome` to `valore` (UTF-8), or removes it
// when `valore` is null.
void imposta_ambiente(const std::string& nome, const char* valore);

// The moment that `ora`, read as UTC, names (timegm).
std::time_t come_utc(std::tm& ora);

// Sets the access and modification times of `file`, in nanoseconds since
// 1970 (Windows keeps them to 100 ns).
void imposta_tempi(const std::filesystem::path& file, std::int64_t accesso_ns, std::int64_t modifica_ns);

// Its access and modification times, in nanoseconds since 1970.
std::pair<std::int64_t, std::int64_t> tempi_file(const std::filesystem::path& file);

// The mode bits of `file` (chmod), and what they are; false, and 0, where
// files have none (Windows).
bool imposta_modo(const std::filesystem::path& file, unsigned modo);
unsigned modo(const std::filesystem::path& file);

// The extended attribute `nome` of `file`, set and read; false, and "",
// where the file system or the system keeps none (Windows).
bool imposta_attributo(const std::filesystem::path& file, const std::string& nome, const std::string& valore);
std::string attributo(const std::filesystem::path& file, const std::string& nome);

// What reading `file` could change about it, as one text: its mode or
// attributes, its times (the access time only `con_accesso`), its size;
// "mancante" when it is not there.
std::string stato_file(const std::filesystem::path& file, bool con_accesso = true);

// Whether the tests run under Wine, whose files are the host's: there a
// read sets the access time whatever the handle asked, and a copy's access
// time is the moment of its last write.
bool sotto_wine();

// Makes a FIFO named `percorso`; false where the file system has none
// (Windows).
bool crea_fifo(const std::filesystem::path& percorso);

// Takes every permission away from `percorso` (mode 000); false where
// files have no such bits (Windows, whose access lists the tests cannot
// count on: under Wine they are not enforced).
bool togli_permessi(const std::filesystem::path& percorso);

// Whether a symbolic link can be made in `cartella` (Windows gives the
// right to make one only to some users).
bool collegamenti_possibili(const std::filesystem::path& cartella);

// `percorso` in the form that the system's calls take whatever its length
// and whatever names it holds (on Windows "\\?\C:\...", which also
// reaches names such as "CON"); itself on Linux.
std::filesystem::path percorso_esteso(const std::filesystem::path& percorso);

// The longest path the system's calls take whole (PATH_MAX, MAX_PATH).
extern const std::size_t PERCORSO_MASSIMO;

// Creates under `cartella` `livelli` folders each inside the one before,
// all named `nome`, and in the deepest the file `file` holding
// `contenuto`, whatever the length of the whole path; returns the path
// from `cartella` to the deepest folder, "nome/nome/.../".
std::string crea_in_profondita(const std::filesystem::path& cartella, const std::string& nome, int livelli,
                               const std::string& file, std::string_view contenuto);

// Removes everything under `cartella`, however deep.
void svuota_in_profondita(const std::filesystem::path& cartella);

// Runs the program argomenti[0] with the other arguments (UTF-8 text, each
// received whole), its standard output and error written to the files
// `uscita` and `errori`; returns its exit code, -1 when it could not start
// or a signal ended it.
int esegui_programma(const std::vector<std::string>& argomenti, const std::filesystem::path& uscita,
                     const std::filesystem::path& errori);

// Raises SIGBUS in the calling process; where the system has no such
// signal (Windows), ends the process.
[[noreturn]] void solleva_sigbus();

// The variable the program takes its home folder from.
extern const char* const VARIABILE_HOME;

// Whether popen runs a POSIX shell that finds the system's own programs,
// such as the PDF readers of poppler-utils.
extern const bool SHELL_POSIX;

// A socket (a descriptor on Linux, a SOCKET on Windows); -1 for none.
using Presa = std::intptr_t;

// A socket listening on 127.0.0.1, on a free port written to `porta`; -1
// when none can be opened.
Presa ascolta_in_locale(std::uint16_t& porta);

// Whether a connection waits on `ascolto` within `millisecondi`.
bool connessione_in_attesa(Presa ascolto, int millisecondi);

// The waiting connection; -1 when there is none.
Presa accetta(Presa ascolto);

// Reads and writes on `connessione` give up after `secondi`.
void limita_attese(Presa connessione, int secondi);

// As recv and send: the bytes moved, or a negative value. Writing to a
// connection the other side has closed is an error, never a signal.
long ricevi_byte(Presa connessione, char* dati, std::size_t quanti);
long invia_byte(Presa connessione, const char* dati, std::size_t quanti);

void chiudi_presa(Presa presa);

// While it lives, no file of the process grows past `byte`: a write beyond
// fails instead of ending the process. Not `attivo()` where the system has
// no such limit for a process (Windows).
class LimiteDeiFile {
public:
    explicit LimiteDeiFile(std::uintmax_t byte);
    ~LimiteDeiFile();
    LimiteDeiFile(const LimiteDeiFile&) = delete;
    LimiteDeiFile& operator=(const LimiteDeiFile&) = delete;
    bool attivo() const { return attivo_; }

private:
    bool attivo_ = false;
    std::uintmax_t prima_ = 0;
    void (*segnale_)(int) = nullptr;
};

// While it lives, the calling thread works without the administrator's
// right to bypass file permissions, so a folder of mode 000 really is
// unreadable in tests run as root on Linux. Does nothing for other users,
// nor on Windows, which has no such bits.
class SenzaScavalcarePermessi {
public:
    SenzaScavalcarePermessi();
    ~SenzaScavalcarePermessi();
    SenzaScavalcarePermessi(const SenzaScavalcarePermessi&) = delete;
    SenzaScavalcarePermessi& operator=(const SenzaScavalcarePermessi&) = delete;

private:
    bool attivo_ = false;
    std::uint32_t efficaci_[2] = {0, 0};
};

}  // namespace zomirel::prova
