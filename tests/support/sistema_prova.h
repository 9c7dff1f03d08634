#pragma once
// What the tests' helpers do their own way on each system: temporary
// folders, the environment, sockets on 127.0.0.1.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace zomirel::prova {

// A new, empty folder in the system's temporary folder: `prefisso` and
// random characters.
std::filesystem::path nuova_cartella_temporanea(std::string_view prefisso);

// Sets the environment variable `nome` to `valore` (UTF-8), or removes it
// when `valore` is null.
void imposta_ambiente(const std::string& nome, const char* valore);

// The moment that `ora`, read as UTC, names (timegm).
std::time_t come_utc(std::tm& ora);

// The variable the program takes its home folder from.
extern const char* const VARIABILE_HOME;

// Whether popen runs a POSIX shell that finds the system's own programs,
// such as the PDF readers of poppler-utils.
extern const bool SHELL_POSIX;

// Whether the program sees the throws made inside the C++ library itself:
// it does where the library's calls to __cxa_throw go through the symbol
// table, not where the library is a DLL that calls its own.
extern const bool LANCI_DELLA_LIBRERIA_VISTI;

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
