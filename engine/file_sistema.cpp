#include "engine/file_sistema.h"

#ifdef _WIN32
// min and max stay the standard ones.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "engine/mappatura.h"
#include "engine/nomi.h"

namespace zomirel::fs {

namespace {

constexpr std::string_view LETTURA = "Lettura non riuscita";
constexpr std::string_view SCRITTURA = "Scrittura non riuscita";
constexpr std::string_view COPIA = "Copia non riuscita";
#ifdef _WIN32
Errore errore_ultimo(std::string_view prefisso) {
    return errore_di_sistema(prefisso, static_cast<int>(GetLastError()));
}
#else
Errore errore_ultimo(std::string_view prefisso) { return errore_di_sistema(prefisso, errno); }
#endif

Errore file_cambiato() { return Errore{"Lettura non riuscita: il file è cambiato durante la lettura"}; }

#ifdef _WIN32
// In the Windows section at the end of this file.
Fallimento leggi_da_inizio(Maniglia fd, std::vector<std::uint8_t>& buffer, std::size_t lunghezza);
void rimuovi(const std::filesystem::path& percorso);
#else
// O_NOATIME is refused (EPERM) on files the caller does not own; reading
// them may then touch the access time, which the system alone decides.
int apri_in_lettura(const char* percorso, int flag) {
    const int base = O_RDONLY | O_CLOEXEC | flag;
    const int fd = ::open(percorso, base | O_NOATIME);
    if (fd >= 0 || errno != EPERM) return fd;
    return ::open(percorso, base);
}

// Reads up to `lunghezza` bytes from offset 0; fewer when the file ends first.
Fallimento leggi_da_inizio(int fd, std::vector<std::uint8_t>& buffer, std::size_t lunghezza) {
    buffer.resize(lunghezza);
    std::size_t letti = 0;
    while (letti < lunghezza) {
        const ssize_t n = ::pread(fd, buffer.data() + letti, lunghezza - letti, static_cast<off_t>(letti));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errore_ultimo(LETTURA);
        if (n == 0) break;
        letti += static_cast<std::size_t>(n);
    }
    buffer.resize(letti);
    return std::nullopt;
}

// Errors of copy_file_range after which plain reads and writes still work.
bool copia_nel_kernel_non_disponibile(int codice) {
    return codice == EXDEV || codice == EINVAL || codice == ENOSYS || codice == EOPNOTSUPP || codice == EBADF;
}

// copy_file_range moves whole pages of the page cache when source and
// destination offsets fall at the same point of a page; otherwise it copies
// each page in two pieces, slower than reading and writing through a buffer.
bool stesso_punto_della_pagina(off_t da, off_t a) {
    static const off_t pagina = ::sysconf(_SC_PAGESIZE);
    return (da - a) % pagina == 0;
}

// Block of the copy through a buffer. Writes of 256 KiB and more were now
// and then several times slower, in the kernel's copy into the page cache;
// 128 KiB blocks were steady, cost few system calls and keep memory flat.
constexpr off_t BLOCCO_COPIA = 128 << 10;

// Extended attributes the target refuses (another file system, a
// namespace reserved to the administrator) are left out.
bool attributo_ignorabile(int codice) {
    return codice == ENOTSUP || codice == EPERM || codice == EACCES || codice == ENODATA || codice == ERANGE;
}

Fallimento copia_attributi_estesi(int da, int a) {
    const ssize_t lunghezza_nomi = ::flistxattr(da, nullptr, 0);
    if (lunghezza_nomi <= 0) return std::nullopt;
    std::vector<char> nomi(static_cast<std::size_t>(lunghezza_nomi));
    const ssize_t letti = ::flistxattr(da, nomi.data(), nomi.size());
    if (letti <= 0) return std::nullopt;
    std::vector<char> valore;
    for (std::size_t i = 0; i < static_cast<std::size_t>(letti); i += std::strlen(nomi.data() + i) + 1) {
        const char* nome = nomi.data() + i;
        const ssize_t dimensione = ::fgetxattr(da, nome, nullptr, 0);
        if (dimensione < 0) continue;
        valore.resize(static_cast<std::size_t>(dimensione));
        const ssize_t n = ::fgetxattr(da, nome, valore.data(), valore.size());
        if (n < 0) continue;
        if (::fsetxattr(a, nome, valore.data(), static_cast<std::size_t>(n), 0) != 0 &&
            !attributo_ignorabile(errno)) {
            return errore_ultimo(SCRITTURA);
        }
    }
    return std::nullopt;
}

TipoVoce tipo_da_stat(int cartella_fd, const char* nome, mode_t modo) {
    if (S_ISDIR(modo)) return TipoVoce::cartella;
    if (!S_ISLNK(modo)) return TipoVoce::altro;
    struct stat destinazione;
    // A dangling link is an ordinary entry.
    if (::fstatat(cartella_fd, nome, &destinazione, 0) == 0 && S_ISDIR(destinazione.st_mode)) {
        return TipoVoce::collegamento_a_cartella;
    }
    return TipoVoce::altro;
}

std::optional<TipoVoce> tipo_voce(int cartella_fd, const dirent& voce) {
    switch (voce.d_type) {
        case DT_DIR: return TipoVoce::cartella;
        case DT_LNK: return tipo_da_stat(cartella_fd, voce.d_name, S_IFLNK);
        case DT_UNKNOWN: break;
        default: return TipoVoce::altro;
    }
    struct stat st;
    if (::fstatat(cartella_fd, voce.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return tipo_da_stat(cartella_fd, voce.d_name, st.st_mode);
}
#endif

}  // namespace

#ifndef _WIN32
Errore errore_di_sistema(std::string_view prefisso, int codice) {
    return Errore{std::string(prefisso) + ": " + std::strerror(codice)};
}
#endif

// ---- Descrittore

Descrittore::Descrittore(Descrittore&& altro) noexcept : fd_(std::exchange(altro.fd_, NESSUNA_MANIGLIA)) {}

Descrittore& Descrittore::operator=(Descrittore&& altro) noexcept {
    std::swap(fd_, altro.fd_);
    return *this;
}

Descrittore::~Descrittore() { chiudi(); }

#ifndef _WIN32
int Descrittore::chiudi() {
    if (fd_ < 0) return 0;
    const int esito = ::close(std::exchange(fd_, -1));
    return esito == 0 || errno == EINTR ? 0 : errno;
}

// ---- Sources

Esito<Sorgente> apri_sorgente(const std::filesystem::path& percorso) {
    Sorgente sorgente;
    sorgente.fd = Descrittore(apri_in_lettura(percorso.c_str(), O_NONBLOCK));
    if (sorgente.fd.get() < 0) return errore_ultimo(LETTURA);
    if (::fstat(sorgente.fd.get(), &sorgente.info) != 0) return errore_ultimo(LETTURA);
    if (S_ISDIR(sorgente.info.st_mode)) return errore_di_sistema(LETTURA, EISDIR);
    if (!S_ISREG(sorgente.info.st_mode)) return Errore{std::string(LETTURA) + ": non è un file ordinario"};
    return sorgente;
}

Posizione Sorgente::dimensione() const { return info.st_size; }
#endif

Span Contenuto::dati() const { return mappa_ ? mappa_->dati() : Span(buffer_); }

std::optional<Posizione> Contenuto::posizione_mappata(Span vista) const {
    if (!mappa_) return std::nullopt;
    const Span mappati = mappa_->dati();
    const std::uintptr_t da = reinterpret_cast<std::uintptr_t>(mappati.data());
    const std::uintptr_t v = reinterpret_cast<std::uintptr_t>(vista.data());
    if (v < da || v + vista.size() > da + mappati.size()) return std::nullopt;
    return static_cast<Posizione>(v - da);
}

Fallimento Contenuto::verifica(const Sorgente& sorgente) const {
    if (mappa_ && mappa_->troncata()) return file_cambiato();
    return verifica_invariata(sorgente);
}

#ifndef _WIN32
Fallimento verifica_invariata(const Sorgente& sorgente) {
    struct stat adesso;
    if (::fstat(sorgente.fd.get(), &adesso) != 0) return errore_ultimo(LETTURA);
    const struct timespec& prima = sorgente.info.st_mtim;
    if (adesso.st_size != sorgente.info.st_size || adesso.st_mtim.tv_sec != prima.tv_sec ||
        adesso.st_mtim.tv_nsec != prima.tv_nsec) {
        return file_cambiato();
    }
    return std::nullopt;
}
#endif

Esito<Contenuto> leggi_contenuto(const Sorgente& sorgente) {
    Contenuto contenuto;
    const auto dimensione = static_cast<std::size_t>(sorgente.dimensione());
    if (dimensione < SOGLIA_MAPPATURA) {
        if (Fallimento f = leggi_da_inizio(sorgente.fd.get(), contenuto.buffer_, dimensione)) return *f;
        return contenuto;
    }
    contenuto.mappa_ = Mappatura::crea(sorgente.fd.get(), dimensione);
    if (!contenuto.mappa_) return errore_ultimo(LETTURA);
    return contenuto;
}

std::vector<std::uint8_t> leggi_inizio(const std::filesystem::path& percorso, std::size_t massimo) {
    std::vector<std::uint8_t> buffer;
    Esito<Sorgente> sorgente = apri_sorgente(percorso);
    if (!sorgente.ok() || leggi_da_inizio(sorgente.valore().fd.get(), buffer, massimo)) return {};
    return buffer;
}

// ---- Output files

FileUscita::FileUscita(Descrittore fd, std::filesystem::path percorso)
    : fd_(std::move(fd)), percorso_(std::move(percorso)) {}

FileUscita::FileUscita(FileUscita&& altro) noexcept
    : fd_(std::move(altro.fd_)),
      percorso_(std::move(altro.percorso_)),
      completato_(std::exchange(altro.completato_, true)) {}

FileUscita::~FileUscita() {
    if (completato_) return;
    fd_.chiudi();
#ifdef _WIN32
    rimuovi(percorso_);
#else
    ::unlink(percorso_.c_str());
#endif
}

#ifndef _WIN32
Fallimento FileUscita::scrivi(Span dati) {
    while (!dati.empty()) {
        const ssize_t n = ::write(fd_.get(), dati.data(), dati.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errore_ultimo(SCRITTURA);
        dati = dati.subspan(static_cast<std::size_t>(n));
    }
    return std::nullopt;
}

Fallimento FileUscita::copia_da(Maniglia sorgente, Posizione inizio, Posizione lunghezza) {
    const off_t fine = inizio + lunghezza;
    off_t posizione = inizio;
    const off_t destinazione = ::lseek(fd_.get(), 0, SEEK_CUR);
    if (destinazione >= 0 && stesso_punto_della_pagina(inizio, destinazione)) {
        if (Fallimento f = copia_nel_kernel(sorgente, posizione, fine)) return f;
    }
    return copia_a_blocchi(sorgente, posizione, fine);
}

Fallimento FileUscita::copia_nel_kernel(int sorgente, off_t& posizione, off_t fine) {
    while (posizione < fine) {
        const auto resto = static_cast<std::size_t>(fine - posizione);
        const ssize_t n = ::copy_file_range(sorgente, &posizione, fd_.get(), nullptr, resto, 0);
        if (n > 0) continue;
        if (n == 0) return file_cambiato();
        if (errno == EINTR) continue;
        if (copia_nel_kernel_non_disponibile(errno)) break;
        return errore_ultimo(COPIA);
    }
    return std::nullopt;
}

Fallimento FileUscita::copia_a_blocchi(int sorgente, off_t posizione, off_t fine) {
    if (posizione >= fine) return std::nullopt;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<off_t>(fine - posizione, BLOCCO_COPIA)));
    while (posizione < fine) {
        const auto resto = static_cast<std::size_t>(fine - posizione);
        const ssize_t n = ::pread(sorgente, buffer.data(), std::min(resto, buffer.size()), posizione);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errore_ultimo(LETTURA);
        if (n == 0) return file_cambiato();
        if (Fallimento f = scrivi(Span(buffer.data(), static_cast<std::size_t>(n)))) return f;
        posizione += n;
    }
    return std::nullopt;
}
#endif

Fallimento FileUscita::chiudi() {
    if (const int codice = fd_.chiudi()) return errore_di_sistema(SCRITTURA, codice);
    completato_ = true;
    return std::nullopt;
}

#ifndef _WIN32
Esito<FileUscita> crea_file_libero(const std::filesystem::path& cartella, const std::string& nome) {
    constexpr int flag = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
    for (unsigned long n = 0;; ++n) {
        std::filesystem::path percorso = cartella / (n == 0 ? nome : _nome_numerato(nome, n));
        const int fd = ::open(percorso.c_str(), flag, 0666);
        if (fd >= 0) return FileUscita(Descrittore(fd), std::move(percorso));
        if (errno != EEXIST) return errore_ultimo(SCRITTURA);
    }
}

Fallimento crea_cartelle(const std::filesystem::path& cartella) {
    if (::mkdir(cartella.c_str(), 0777) == 0) return std::nullopt;
    int codice = errno;
    if (codice == ENOENT && cartella.has_relative_path() && cartella.parent_path() != cartella) {
        if (Fallimento f = crea_cartelle(cartella.parent_path())) return f;
        if (::mkdir(cartella.c_str(), 0777) == 0) return std::nullopt;
        codice = errno;
    }
    struct stat st;
    if (codice == EEXIST) {
        if (::stat(cartella.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::nullopt;
        codice = ENOTDIR;
    }
    return Errore{"Creazione cartella non riuscita: " + cartella.string() + ": " + std::strerror(codice)};
}

Fallimento copia_metadati(const Sorgente& sorgente, const FileUscita& copia) {
    // Only the permission bits: the copy belongs to whoever runs the batch,
    // so set-user-ID and set-group-ID bits would grant that user's rights.
    if (::fchmod(copia.fd(), sorgente.info.st_mode & 0777) != 0) return errore_ultimo(SCRITTURA);
    if (Fallimento f = copia_attributi_estesi(sorgente.fd.get(), copia.fd())) return f;
    const struct timespec tempi[2] = {sorgente.info.st_atim, sorgente.info.st_mtim};
    if (::futimens(copia.fd(), tempi) != 0) return errore_ultimo(SCRITTURA);
    return std::nullopt;
}

// ---- Folders

std::optional<std::vector<Voce>> leggi_cartella(const std::string& cartella) {
    const int fd_cartella = apri_in_lettura(cartella.c_str(), O_DIRECTORY);
    if (fd_cartella < 0) return std::nullopt;
    DIR* flusso = ::fdopendir(fd_cartella);
    if (flusso == nullptr) {
        ::close(fd_cartella);
        return std::nullopt;
    }
    std::vector<Voce> voci;
    while (const dirent* voce = ::readdir(flusso)) {
        const std::string_view nome = voce->d_name;
        if (nome == "." || nome == "..") continue;
        if (std::optional<TipoVoce> tipo = tipo_voce(fd_cartella, *voce)) voci.push_back({std::string(nome), *tipo});
    }
    ::closedir(flusso);
    return voci;
}
#endif

#ifdef _WIN32
// ---- Windows

namespace {

// Sources are shared for reading only: while the batch holds one, no
// program can open it for writing, and one already writing it makes the
// opening fail instead of the batch reading it half written.
constexpr DWORD CONDIVISIONE_SORGENTE = FILE_SHARE_READ;
// ReadFile and WriteFile take a DWORD count; larger spans go in pieces.
constexpr std::size_t PEZZO_MASSIMO = 1u << 30;

std::string in_utf8(const std::filesystem::path& percorso) {
    const std::u8string testo = percorso.u8string();
    return std::string(testo.begin(), testo.end());
}

std::filesystem::path da_utf8(std::string_view testo) {
    return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(testo.data()), testo.size()));
}

// The system's text for `codice`: in Italian, as the rest of the program
// speaks, where that language is installed, otherwise in the user's own.
std::string testo_di_sistema(DWORD codice) {
    constexpr DWORD modo =
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER;
    wchar_t* testo = nullptr;
    const auto scrivi_in = reinterpret_cast<LPWSTR>(&testo);
    const DWORD italiano = MAKELANGID(LANG_ITALIAN, SUBLANG_ITALIAN);
    DWORD lunghezza = FormatMessageW(modo, nullptr, codice, italiano, scrivi_in, 0, nullptr);
    if (lunghezza == 0) lunghezza = FormatMessageW(modo, nullptr, codice, 0, scrivi_in, 0, nullptr);
    if (lunghezza == 0) return "errore " + std::to_string(codice);
    std::wstring_view riga(testo, lunghezza);
    // "Accesso negato.\r\n" reads as strerror's "Permission denied".
    while (!riga.empty() && std::wstring_view(L"\r\n .").find(riga.back()) != std::wstring_view::npos) {
        riga.remove_suffix(1);
    }
    std::string risultato = in_utf8(std::filesystem::path(riga));
    LocalFree(testo);
    return risultato;
}

// The texts the POSIX side gives for the same cases, from the C library.
Errore errore_posix(std::string_view prefisso, int codice) {
    return Errore{std::string(prefisso) + ": " + std::strerror(codice)};
}

Errore non_ordinario() { return Errore{std::string(LETTURA) + ": non è un file ordinario"}; }

bool e_cartella(DWORD attributi) {
    return attributi != INVALID_FILE_ATTRIBUTES && (attributi & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::uint64_t in_intero(const FILETIME& tempo) {
    return (static_cast<std::uint64_t>(tempo.dwHighDateTime) << 32) | tempo.dwLowDateTime;
}

bool leggi_stato(HANDLE fd, StatoFile& stato) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(fd, &info)) return false;
    const std::uint64_t dimensione = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    stato.dimensione = static_cast<std::int64_t>(dimensione);
    stato.accesso = in_intero(info.ftLastAccessTime);
    stato.modifica = in_intero(info.ftLastWriteTime);
    stato.attributi = info.dwFileAttributes;
    return true;
}

// A handle that may write attributes can freeze the access time for its
// own reads (SetFileTime with all bits set); where that access is refused,
// as on a read-only share or medium, the file is read without, and the
// system alone decides about the access time. The second attempt's error
// is the one reported.
HANDLE apri_in_lettura(const std::filesystem::path& percorso) {
    HANDLE fd = CreateFileW(percorso.c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES, CONDIVISIONE_SORGENTE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (fd != INVALID_HANDLE_VALUE) {
        const FILETIME invariato{0xFFFFFFFF, 0xFFFFFFFF};
        SetFileTime(fd, nullptr, &invariato, nullptr);
        return fd;
    }
    fd = CreateFileW(percorso.c_str(), GENERIC_READ, CONDIVISIONE_SORGENTE, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
    return fd == INVALID_HANDLE_VALUE ? NESSUNA_MANIGLIA : fd;
}

// Reads at `posizione` like pread: a synchronous handle takes the offset
// from the OVERLAPPED. Past the end `letti` is 0.
bool leggi_a(HANDLE fd, std::uint8_t* dove, std::size_t quanti, Posizione posizione, DWORD& letti) {
    OVERLAPPED dove_leggere{};
    dove_leggere.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(posizione));
    dove_leggere.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(posizione) >> 32);
    const auto n = static_cast<DWORD>(std::min(quanti, PEZZO_MASSIMO));
    if (ReadFile(fd, dove, n, &letti, &dove_leggere)) return true;
    letti = 0;
    return GetLastError() == ERROR_HANDLE_EOF;
}

// A link or junction to a folder carries the folder attribute itself; it
// is opened, which follows it, to see whether it still leads to a folder.
// Other reparse points (cloud placeholders, deduplicated files) are the
// files and folders they stand for.
TipoVoce tipo_voce(const std::filesystem::path& percorso, const WIN32_FIND_DATAW& voce) {
    const DWORD etichetta = voce.dwReserved0;
    const bool collegamento = (voce.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                              (etichetta == IO_REPARSE_TAG_SYMLINK || etichetta == IO_REPARSE_TAG_MOUNT_POINT);
    if (!collegamento) return e_cartella(voce.dwFileAttributes) ? TipoVoce::cartella : TipoVoce::altro;
    const HANDLE fd = CreateFileW(percorso.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (fd == INVALID_HANDLE_VALUE) return TipoVoce::altro;
    BY_HANDLE_FILE_INFORMATION info;
    const bool cartella = GetFileInformationByHandle(fd, &info) && e_cartella(info.dwFileAttributes);
    CloseHandle(fd);
    return cartella ? TipoVoce::collegamento_a_cartella : TipoVoce::altro;
}

Fallimento leggi_da_inizio(Maniglia fd, std::vector<std::uint8_t>& buffer, std::size_t lunghezza) {
    buffer.resize(lunghezza);
    std::size_t letti = 0;
    while (letti < lunghezza) {
        DWORD n = 0;
        if (!leggi_a(fd, buffer.data() + letti, lunghezza - letti, static_cast<Posizione>(letti), n)) {
            return errore_ultimo(LETTURA);
        }
        if (n == 0) break;
        letti += n;
    }
    buffer.resize(letti);
    return std::nullopt;
}

// The path the handle was opened at, links resolved.
std::filesystem::path percorso_di(HANDLE fd) {
    std::wstring percorso(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFinalPathNameByHandleW(fd, percorso.data(), static_cast<DWORD>(percorso.size()), 0);
        if (n == 0) return {};
        if (n < percorso.size()) {
            percorso.resize(n);
            return percorso;
        }
        percorso.resize(n);
    }
}

// The names (":Zone.Identifier:$DATA") of a file's alternate data streams,
// the Windows counterpart of extended attributes; the main one is left out.
std::vector<std::wstring> flussi_alternativi(const std::filesystem::path& percorso) {
    std::vector<std::wstring> nomi;
    WIN32_FIND_STREAM_DATA flusso;
    const HANDLE ricerca = FindFirstStreamW(percorso.c_str(), FindStreamInfoStandard, &flusso, 0);
    if (ricerca == INVALID_HANDLE_VALUE) return nomi;
    do {
        if (std::wstring_view(flusso.cStreamName) != L"::$DATA") nomi.emplace_back(flusso.cStreamName);
    } while (FindNextStreamW(ricerca, &flusso));
    FindClose(ricerca);
    return nomi;
}

// Copies the alternate data streams of `sorgente`, among them the mark of
// a file from the Internet, which keeps the system's warnings on the copy.
// A stream that cannot be opened, or that the copy's file system cannot
// hold (FAT), is left out, as the attributes the POSIX side skips.
Fallimento copia_flussi(HANDLE sorgente, const FileUscita& copia) {
    const std::filesystem::path origine = percorso_di(sorgente);
    if (origine.empty()) return std::nullopt;
    for (const std::wstring& nome : flussi_alternativi(origine)) {
        const std::wstring da_copiare = origine.native() + nome;
        const HANDLE fd = CreateFileW(da_copiare.c_str(), GENERIC_READ, CONDIVISIONE_SORGENTE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
        if (fd == INVALID_HANDLE_VALUE) continue;
        const Descrittore da(fd);
        LARGE_INTEGER dimensione;
        if (!GetFileSizeEx(fd, &dimensione)) continue;
        std::filesystem::path destinazione = copia.percorso().native() + nome;
        const HANDLE a = CreateFileW(destinazione.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (a == INVALID_HANDLE_VALUE) continue;
        FileUscita flusso(Descrittore(a), std::move(destinazione));
        if (Fallimento f = flusso.copia_da(da.get(), 0, dimensione.QuadPart)) return f;
        if (Fallimento f = flusso.chiudi()) return f;
    }
    return std::nullopt;
}

// A copy made read-only by copia_metadati can still be removed.
void rimuovi(const std::filesystem::path& percorso) {
    if (DeleteFileW(percorso.c_str()) || GetLastError() != ERROR_ACCESS_DENIED) return;
    SetFileAttributesW(percorso.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(percorso.c_str());
}

}  // namespace

Errore errore_di_sistema(std::string_view prefisso, int codice) {
    return Errore{std::string(prefisso) + ": " + testo_di_sistema(static_cast<DWORD>(codice))};
}

int Descrittore::chiudi() {
    if (fd_ == NESSUNA_MANIGLIA) return 0;
    return CloseHandle(std::exchange(fd_, NESSUNA_MANIGLIA)) ? 0 : static_cast<int>(GetLastError());
}

// A folder cannot be opened as a file (ERROR_ACCESS_DENIED); it is told
// apart as the POSIX side tells it. Devices, pipes and consoles are not
// disk files.
Esito<Sorgente> apri_sorgente(const std::filesystem::path& percorso) {
    Sorgente sorgente;
    sorgente.fd = Descrittore(apri_in_lettura(percorso));
    if (sorgente.fd.get() == NESSUNA_MANIGLIA) {
        const DWORD codice = GetLastError();
        if (e_cartella(GetFileAttributesW(percorso.c_str()))) return errore_posix(LETTURA, EISDIR);
        return errore_di_sistema(LETTURA, static_cast<int>(codice));
    }
    if (GetFileType(sorgente.fd.get()) != FILE_TYPE_DISK) return non_ordinario();
    if (!leggi_stato(sorgente.fd.get(), sorgente.info)) return errore_ultimo(LETTURA);
    if (e_cartella(sorgente.info.attributi)) return errore_posix(LETTURA, EISDIR);
    return sorgente;
}

Posizione Sorgente::dimensione() const { return info.dimensione; }

Fallimento verifica_invariata(const Sorgente& sorgente) {
    StatoFile adesso;
    if (!leggi_stato(sorgente.fd.get(), adesso)) return errore_ultimo(LETTURA);
    if (adesso.dimensione != sorgente.info.dimensione || adesso.modifica != sorgente.info.modifica) {
        return file_cambiato();
    }
    return std::nullopt;
}

Fallimento FileUscita::scrivi(Span dati) {
    while (!dati.empty()) {
        DWORD n = 0;
        if (!WriteFile(fd_.get(), dati.data(), static_cast<DWORD>(std::min(dati.size(), PEZZO_MASSIMO)), &n, nullptr)) {
            return errore_ultimo(SCRITTURA);
        }
        dati = dati.subspan(n);
    }
    return std::nullopt;
}

Fallimento FileUscita::copia_da(Maniglia sorgente, Posizione inizio, Posizione lunghezza) {
    std::vector<std::uint8_t> buffer(1u << 17);
    const Posizione fine = inizio + lunghezza;
    for (Posizione posizione = inizio; posizione < fine;) {
        const auto resto = static_cast<std::size_t>(fine - posizione);
        DWORD n = 0;
        if (!leggi_a(sorgente, buffer.data(), std::min(resto, buffer.size()), posizione, n)) {
            return errore_ultimo(LETTURA);
        }
        if (n == 0) return file_cambiato();
        if (Fallimento f = scrivi(Span(buffer.data(), n))) return f;
        posizione += n;
    }
    return std::nullopt;
}

// CREATE_NEW fails on any name already taken, a link (dangling too)
// included, without following it. A reserved name (CON, NUL) opens a
// device instead of creating a file: that is refused.
Esito<FileUscita> crea_file_libero(const std::filesystem::path& cartella, const std::string& nome) {
    for (unsigned long n = 0;; ++n) {
        std::filesystem::path percorso = cartella / da_utf8(n == 0 ? nome : _nome_numerato(nome, n));
        const HANDLE fd =
            CreateFileW(percorso.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (fd != INVALID_HANDLE_VALUE) {
            Descrittore proprio(fd);
            if (GetFileType(fd) != FILE_TYPE_DISK) {
                return Errore{std::string(SCRITTURA) + ": nome riservato a un dispositivo"};
            }
            return FileUscita(std::move(proprio), std::move(percorso));
        }
        const DWORD codice = GetLastError();
        if (codice != ERROR_FILE_EXISTS && codice != ERROR_ALREADY_EXISTS) {
            return errore_di_sistema(SCRITTURA, static_cast<int>(codice));
        }
    }
}

Fallimento crea_cartelle(const std::filesystem::path& cartella) {
    if (CreateDirectoryW(cartella.c_str(), nullptr)) return std::nullopt;
    DWORD codice = GetLastError();
    if (codice == ERROR_PATH_NOT_FOUND && cartella.has_relative_path() && cartella.parent_path() != cartella) {
        if (Fallimento f = crea_cartelle(cartella.parent_path())) return f;
        if (CreateDirectoryW(cartella.c_str(), nullptr)) return std::nullopt;
        codice = GetLastError();
    }
    std::string testo;
    if (codice == ERROR_ALREADY_EXISTS) {
        if (e_cartella(GetFileAttributesW(cartella.c_str()))) return std::nullopt;
        testo = std::strerror(ENOTDIR);
    } else {
        testo = testo_di_sistema(codice);
    }
    return Errore{"Creazione cartella non riuscita: " + in_utf8(cartella) + ": " + testo};
}

// The streams first: writing them changes the copy's times. Then times and
// attributes in one call; a zero leaves that field as it is, so the
// creation time stays the copy's own and only the read-only attribute is
// carried over.
Fallimento copia_metadati(const Sorgente& sorgente, const FileUscita& copia) {
    if (Fallimento f = copia_flussi(sorgente.fd.get(), copia)) return f;
    FILE_BASIC_INFO base{};
    base.LastAccessTime.QuadPart = static_cast<LONGLONG>(sorgente.info.accesso);
    base.LastWriteTime.QuadPart = static_cast<LONGLONG>(sorgente.info.modifica);
    base.FileAttributes = sorgente.info.attributi & FILE_ATTRIBUTE_READONLY;
    if (!SetFileInformationByHandle(copia.fd(), FileBasicInfo, &base, sizeof base)) return errore_ultimo(SCRITTURA);
    return std::nullopt;
}

std::optional<std::vector<Voce>> leggi_cartella(const std::string& cartella) {
    const std::filesystem::path radice = da_utf8(cartella);
    WIN32_FIND_DATAW voce;
    const HANDLE ricerca = FindFirstFileExW((radice / L"*").c_str(), FindExInfoBasic, &voce, FindExSearchNameMatch,
                                            nullptr, FIND_FIRST_EX_LARGE_FETCH);
    // The root of an empty drive lists not even "." and "..".
    if (ricerca == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_FILE_NOT_FOUND ? std::optional(std::vector<Voce>{}) : std::nullopt;
    }
    std::vector<Voce> voci;
    do {
        const std::wstring_view nome = voce.cFileName;
        if (nome == L"." || nome == L"..") continue;
        voci.push_back({in_utf8(std::filesystem::path(nome)), tipo_voce(radice / nome, voce)});
    } while (FindNextFileW(ricerca, &voce));
    FindClose(ricerca);
    return voci;
}
#endif

}  // namespace zomirel::fs
