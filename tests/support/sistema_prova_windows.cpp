/*
 * Supplies the Windows side of the helpers the tests use to reach the operating system: temporary
 * folders, environment, file times, deep trees, child processes and loopback sockets. Text goes
 * through larga to become the wide strings that the system calls take, and file times pass between
 * nanoseconds since 1970 and FILETIME. The socket functions form a sequence that begins with
 * ascolta_in_locale, the one that starts Winsock; the others work on the sockets that it and
 * accetta return. Helpers that do nothing on this platform answer false, zero or empty text. The
 * remaining ones report failure by a return value, an exception or an abort.
 */
#include "tests/support/sistema_prova.h"

#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

#include "engine/utf8_percorsi.h"

namespace zomirel::prova {
namespace {

// Winsock is started once for the process, before its first socket.
void avvia_winsock() {
    // The initialiser of a local static runs on the first call alone, even when several threads
    // arrive together; later calls only read the stored outcome. WSAStartup returns zero on
    // success.
    static const bool avviato = [] {
        WSADATA dati;
        return WSAStartup(MAKEWORD(2, 2), &dati) == 0;
    }();
    // The caller gets no status from here, so a failed start ends the process.
    if (!avviato) {
        std::abort();
    }
}

std::wstring larga(const std::string& testo) {
    return percorso_da_testo(testo).wstring();
}

// Nanoseconds since 1970 as a FILETIME: 100 ns since 1601.
FILETIME in_filetime(std::int64_t ns) {
    // The division comes first and is signed, so a time before 1970 stays negative and the
    // unsigned sum wraps to the right value: -100 ns becomes one unit less than the constant, 1500
    // ns fifteen more. Remainders under 100 ns are dropped.
    const std::uint64_t unita = static_cast<std::uint64_t>(ns / 100) + 116444736000000000ull;
    return {static_cast<DWORD>(unita), static_cast<DWORD>(unita >> 32)};
}

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined. A
// high half of 1 and a low half of 5 give "4294967301".
std::string testo_filetime(const FILETIME& tempo) {
    return std::to_string((static_cast<std::uint64_t>(tempo.dwHighDateTime) << 32) | tempo.dwLowDateTime);
}

// One argument as the C run-time of the child splits its command line:
// quoted, with the backslashes before a quote doubled.
std::wstring tra_virgolette(const std::wstring& argomento) {
    std::wstring risultato = L"\"";
    std::size_t barre = 0;
    for (const wchar_t c : argomento) {
        // Backslashes are held back, because how many to write depends on the character after
        // them.
        if (c == L'\\') {
            ++barre;
            continue;
        }
        // One backslash before a quote becomes three, two for itself and one to escape the quote;
        // before another character the held ones are written unchanged.
        risultato.append(c == L'"' ? 2 * barre + 1 : barre, L'\\');
        barre = 0;
        risultato += c;
    }
    // An argument ending in a backslash gets two here, or the last one would escape the closing
    // quote.
    risultato.append(2 * barre, L'\\');
    return risultato + L"\"";
}

// The handle is inheritable, which the child needs in order to write through it. CREATE_ALWAYS
// empties a file left by an earlier run.
HANDLE apri_per_il_figlio(const std::filesystem::path& file) {
    SECURITY_ATTRIBUTES ereditabile{sizeof ereditabile, nullptr, TRUE};
    return CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &ereditabile, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

const char* const VARIABILE_HOME = "USERPROFILE";
const std::size_t PERCORSO_MASSIMO = MAX_PATH;
// popen runs cmd.exe; poppler-utils are not among its programs (under Wine
// they are the Linux ones, which cmd.exe cannot start).
const bool SHELL_POSIX = false;

std::filesystem::path nuova_cartella_temporanea(std::string_view prefisso) {
    std::random_device caso;
    for (int tentativo = 0; tentativo < 100; ++tentativo) {
        const std::filesystem::path cartella =
            std::filesystem::temp_directory_path() / (std::string(prefisso) + std::to_string(caso()));
        // Creation fails on an existing name, so success means that this call made the folder and
        // no other process shares it.
        if (CreateDirectoryW(cartella.c_str(), nullptr)) {
            return cartella;
        }
    }
    std::abort();
}

void imposta_ambiente(const std::string& nome, const char* valore) {
    // The C run-time keeps a copy of the environment of its own, which
    // getenv reads: both are set.
    const std::wstring n = larga(nome);
    // Removing a variable is spelled differently in the two calls below: the run-time takes an
    // empty value for it, the system a null pointer.
    const std::wstring v = valore != nullptr ? larga(valore) : std::wstring();
    _wputenv_s(n.c_str(), v.c_str());
    SetEnvironmentVariableW(n.c_str(), valore != nullptr ? v.c_str() : nullptr);
}

std::time_t come_utc(std::tm& ora) {
    return _mkgmtime(&ora);
}

void imposta_tempi(const std::filesystem::path& file, std::int64_t accesso_ns, std::int64_t modifica_ns) {
    // The backup flag is what lets CreateFileW open a folder, so folders can have their times set
    // too.
    const HANDLE h = CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const FILETIME accesso = in_filetime(accesso_ns), modifica = in_filetime(modifica_ns);
    // The null argument leaves the creation time as it is.
    const bool riuscito = h != INVALID_HANDLE_VALUE && SetFileTime(h, nullptr, &accesso, &modifica);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
    }
    if (!riuscito) {
        throw std::runtime_error("SetFileTime non riuscito: " + testo_percorso(file));
    }
}

std::pair<std::int64_t, std::int64_t> tempi_file(const std::filesystem::path& file) {
    WIN32_FILE_ATTRIBUTE_DATA dati;
    if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &dati)) {
        throw std::runtime_error("GetFileAttributesExW non riuscito: " + testo_percorso(file));
    }
    // The reverse of in_filetime: fifteen units past 1970 give 1500 ns. Results are multiples of
    // 100, so finer times do not survive a round trip.
    auto ns = [](const FILETIME& t) {
        const std::uint64_t unita = (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
        return static_cast<std::int64_t>(unita - 116444736000000000ull) * 100;
    };
    return {ns(dati.ftLastAccessTime), ns(dati.ftLastWriteTime)};
}

bool imposta_modo(const std::filesystem::path&, unsigned) {
    return false;
}

unsigned modo(const std::filesystem::path&) {
    return 0;
}

bool imposta_attributo(const std::filesystem::path&, const std::string&, const std::string&) {
    return false;
}

std::string attributo(const std::filesystem::path&, const std::string&) {
    return "";
}

// Wine's ntdll exports this function and the one of Windows does not. The module is already loaded
// in the process, so nothing has to be released.
bool sotto_wine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Puts a file's metadata into one line that can be compared before and after an operation. The
// access time is optional, as merely reading the file may move it.
std::string stato_file(const std::filesystem::path& file, bool con_accesso) {
    WIN32_FILE_ATTRIBUTE_DATA dati;
    if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &dati)) {
        return "mancante";
    }
    return "attributi " + std::to_string(dati.dwFileAttributes) + " creazione " + testo_filetime(dati.ftCreationTime) +
           (con_accesso ? " accesso " + testo_filetime(dati.ftLastAccessTime) : "") + " modifica " +
           testo_filetime(dati.ftLastWriteTime) + " dimensione " +
           std::to_string((static_cast<std::uint64_t>(dati.nFileSizeHigh) << 32) | dati.nFileSizeLow);
}

void solleva_sigbus() {
    std::abort();
}

bool crea_fifo(const std::filesystem::path&) {
    return false;
}

bool togli_permessi(const std::filesystem::path&) {
    return false;
}

// The prefix lifts the MAX_PATH limit but also stops Windows from tidying the path, so it must be
// absolute and use backslashes beforehand: C:/a/b becomes \\?\C:\a\b.
std::filesystem::path percorso_esteso(const std::filesystem::path& percorso) {
    return L"\\\\?\\" + std::filesystem::absolute(percorso).make_preferred().wstring();
}

// Tries a link whose target need not exist. The removal does not touch errore, which still holds
// the outcome of the creation.
bool collegamenti_possibili(const std::filesystem::path& cartella) {
    std::error_code errore;
    std::filesystem::create_symlink(cartella / "bersaglio", cartella / "collegamento-di-prova", errore);
    std::filesystem::remove(cartella / "collegamento-di-prova");
    return !errore;
}

// Goes down one level at a time on the extended path, so the whole may exceed MAX_PATH. The
// returned path is relative and ends in a slash: three levels of "a" give "a/a/a/".
std::string crea_in_profondita(const std::filesystem::path& cartella, const std::string& nome, int livelli,
                               const std::string& file, std::string_view contenuto) {
    std::filesystem::path percorso = percorso_esteso(cartella);
    std::string rel;
    for (int i = 0; i < livelli; ++i) {
        percorso /= percorso_da_testo(nome);
        std::filesystem::create_directory(percorso);
        rel += nome + "/";
    }
    std::ofstream uscita(percorso / percorso_da_testo(file), std::ios::binary);
    uscita.write(contenuto.data(), static_cast<std::streamsize>(contenuto.size()));
    // Flushing before the test brings out write errors that the destructor would swallow; a file
    // that did not open fails here too.
    if (!uscita.flush()) {
        throw std::runtime_error("albero profondo non creato sotto " + testo_percorso(cartella));
    }
    return rel;
}

// Leaves the folder itself in place and ignores errors; a folder that cannot be listed gives an
// empty loop.
void svuota_in_profondita(const std::filesystem::path& cartella) {
    std::error_code errore;
    for (const auto& voce : std::filesystem::directory_iterator(percorso_esteso(cartella), errore)) {
        std::filesystem::remove_all(voce.path(), errore);
    }
}

int esegui_programma(const std::vector<std::string>& argomenti, const std::filesystem::path& uscita,
                     const std::filesystem::path& errori) {
    std::wstring riga;
    for (const std::string& argomento : argomenti) {
        riga += (riga.empty() ? L"" : L" ") + tra_virgolette(larga(argomento));
    }
    STARTUPINFOW avvio{};
    avvio.cb = sizeof avvio;
    avvio.dwFlags = STARTF_USESTDHANDLES;
    avvio.hStdInput = INVALID_HANDLE_VALUE;
    avvio.hStdOutput = apri_per_il_figlio(uscita);
    avvio.hStdError = apri_per_il_figlio(errori);
    PROCESS_INFORMATION processo{};
    const std::wstring programma = larga(argomenti.at(0));
    // CreateProcessW may write into its command line, hence the mutable buffer. Inheritance must
    // be on for the child to receive the two output handles.
    const bool partito = CreateProcessW(programma.c_str(), riga.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                        nullptr, nullptr, &avvio, &processo);
    // The child has its own copies by now, so these are closed whether or not it started.
    CloseHandle(avvio.hStdOutput);
    CloseHandle(avvio.hStdError);
    if (!partito) {
        return -1;
    }
    DWORD codice = 0;
    // Without the wait the exit code could still read as "running".
    WaitForSingleObject(processo.hProcess, INFINITE);
    GetExitCodeProcess(processo.hProcess, &codice);
    CloseHandle(processo.hThread);
    CloseHandle(processo.hProcess);
    return static_cast<int>(codice);
}

Presa ascolta_in_locale(std::uint16_t& porta) {
    avvia_winsock();
    const SOCKET presa = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in indirizzo{};
    // The port stays zero, which asks the system for a free one; getsockname then reads back which
    // it chose. On failure porta keeps its old value.
    indirizzo.sin_family = AF_INET;
    indirizzo.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int lunghezza = sizeof indirizzo;
    if (presa == INVALID_SOCKET || bind(presa, reinterpret_cast<sockaddr*>(&indirizzo), sizeof indirizzo) != 0 ||
        listen(presa, 16) != 0 || getsockname(presa, reinterpret_cast<sockaddr*>(&indirizzo), &lunghezza) != 0) {
        if (presa != INVALID_SOCKET) {
            closesocket(presa);
        }
        return -1;
    }
    porta = ntohs(indirizzo.sin_port);
    return static_cast<Presa>(presa);
}

bool connessione_in_attesa(Presa ascolto, int millisecondi) {
    // A listening socket becomes readable when a connection is waiting. Both a timeout and an
    // error count as none.
    WSAPOLLFD attesa{static_cast<SOCKET>(ascolto), POLLRDNORM, 0};
    return WSAPoll(&attesa, 1, millisecondi) > 0;
}

Presa accetta(Presa ascolto) {
    const SOCKET connessione = accept(static_cast<SOCKET>(ascolto), nullptr, nullptr);
    return connessione == INVALID_SOCKET ? -1 : static_cast<Presa>(connessione);
}

void limita_attese(Presa connessione, int secondi) {
    // Winsock takes these limits as milliseconds in a DWORD, so 2 seconds are passed as 2000; zero
    // would mean no limit.
    const DWORD limite = static_cast<DWORD>(secondi) * 1000;
    const auto* valore = reinterpret_cast<const char*>(&limite);
    setsockopt(static_cast<SOCKET>(connessione), SOL_SOCKET, SO_RCVTIMEO, valore, sizeof limite);
    setsockopt(static_cast<SOCKET>(connessione), SOL_SOCKET, SO_SNDTIMEO, valore, sizeof limite);
}

// Zero means that the peer has closed its side, a negative value an error.
long ricevi_byte(Presa connessione, char* dati, std::size_t quanti) {
    return recv(static_cast<SOCKET>(connessione), dati, static_cast<int>(quanti), 0);
}

long invia_byte(Presa connessione, const char* dati, std::size_t quanti) {
    return send(static_cast<SOCKET>(connessione), dati, static_cast<int>(quanti), 0);
}

void chiudi_presa(Presa presa) {
    closesocket(static_cast<SOCKET>(presa));
}

// Windows limits a file's size only through a job's or a disk's quota,
// neither of which a test can set on its own process.
LimiteDeiFile::LimiteDeiFile(std::uintmax_t) {}

LimiteDeiFile::~LimiteDeiFile() = default;

SenzaScavalcarePermessi::SenzaScavalcarePermessi() {}

SenzaScavalcarePermessi::~SenzaScavalcarePermessi() = default;

}  // namespace zomirel::prova
