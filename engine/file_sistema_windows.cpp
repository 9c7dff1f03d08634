// The file system layer on Windows.
#include "engine/preambolo_windows.h"

#include <algorithm>
#include <utility>

#include "engine/file_sistema.h"
#include "engine/file_sistema_piattaforma.h"

namespace zomirel::fs {

namespace {

// Sources are shared for reading only: while the batch holds one, no
// program can open it for writing, and one already writing it makes the
// opening fail instead of the batch reading it half written.
constexpr DWORD CONDIVISIONE_SORGENTE = FILE_SHARE_READ;
// ReadFile and WriteFile take a DWORD count; larger spans go in pieces.
constexpr std::size_t PEZZO_MASSIMO = 1u << 30;

// An absolute path made without GetFullPathNameW where it can be, since
// that call reads "CON.p7m", in any folder, as the console on some
// versions, and drops the trailing dots and spaces of every name.
std::filesystem::path assoluto_senza_dispositivi(const std::filesystem::path& percorso, std::error_code& errore) {
    if (percorso.has_root_name() && percorso.has_root_directory()) return percorso;
    if (!percorso.has_root_name() && !percorso.has_root_directory()) {
        return std::filesystem::current_path(errore) / percorso;
    }
    return std::filesystem::absolute(percorso, errore);
}

// The \\?\ form of a path, which the system takes past MAX_PATH (260)
// characters: absolute, since that form names no current folder, and
// with "\" alone and without "." and "..", which it leaves unresolved. A
// share "\\server\share" becomes "\\?\UNC\server\share"; a path in that
// form already or of a device ("\\.\") stays as it is.
std::wstring esteso(const std::filesystem::path& percorso) {
    const std::wstring& testo = percorso.native();
    if (testo.empty() || testo.starts_with(L"\\\\?\\") || testo.starts_with(L"\\\\.\\")) return testo;
    std::error_code errore;
    const std::filesystem::path assoluto = assoluto_senza_dispositivi(percorso, errore);
    if (errore) return testo;
    const std::wstring pieno = assoluto.lexically_normal().make_preferred().native();
    if (pieno.starts_with(L"\\\\?\\") || pieno.starts_with(L"\\\\.\\")) return pieno;
    if (pieno.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + pieno.substr(2);
    return L"\\\\?\\" + pieno;
}

Errore errore_ultimo(std::string_view prefisso, const std::filesystem::path& percorso) {
    return errore_di_sistema(prefisso, percorso, static_cast<int>(GetLastError()));
}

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
    HANDLE fd = CreateFileW(esteso(percorso).c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES, CONDIVISIONE_SORGENTE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (fd != INVALID_HANDLE_VALUE) {
        const FILETIME invariato{0xFFFFFFFF, 0xFFFFFFFF};
        SetFileTime(fd, nullptr, &invariato, nullptr);
        return fd;
    }
    fd = CreateFileW(esteso(percorso).c_str(), GENERIC_READ, CONDIVISIONE_SORGENTE, nullptr, OPEN_EXISTING,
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
    const HANDLE fd = CreateFileW(esteso(percorso).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (fd == INVALID_HANDLE_VALUE) return TipoVoce::altro;
    BY_HANDLE_FILE_INFORMATION info;
    const bool cartella = GetFileInformationByHandle(fd, &info) && e_cartella(info.dwFileAttributes);
    CloseHandle(fd);
    return cartella ? TipoVoce::collegamento_a_cartella : TipoVoce::altro;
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
    const HANDLE ricerca = FindFirstStreamW(esteso(percorso).c_str(), FindStreamInfoStandard, &flusso, 0);
    if (ricerca == INVALID_HANDLE_VALUE) return nomi;
    do {
        if (std::wstring_view(flusso.cStreamName) != L"::$DATA") nomi.emplace_back(flusso.cStreamName);
    } while (FindNextStreamW(ricerca, &flusso));
    FindClose(ricerca);
    return nomi;
}

// Writes a whole stream of `sorgente` into the new stream `destinazione`.
Fallimento copia_flusso(Sorgente& sorgente, const std::filesystem::path& destinazione) {
    Descrittore a(CreateFileW(esteso(destinazione).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (a.get() == INVALID_HANDLE_VALUE) return std::nullopt;
    std::vector<std::uint8_t> buffer(1u << 17);
    for (Posizione posizione = 0; posizione < sorgente.info.dimensione;) {
        DWORD n = 0;
        if (!leggi_a(sorgente.fd.get(), buffer.data(), buffer.size(), posizione, n)) {
            return errore_ultimo(LETTURA, sorgente.percorso);
        }
        if (n == 0) break;
        DWORD scritti = 0;
        if (!WriteFile(a.get(), buffer.data(), n, &scritti, nullptr)) return errore_ultimo(SCRITTURA, destinazione);
        posizione += n;
    }
    if (const int codice = a.chiudi()) return errore_di_sistema(SCRITTURA, destinazione, codice);
    return std::nullopt;
}

// Copies the alternate data streams of `sorgente`, among them the mark of
// a file from the Internet, which keeps the system's warnings on the copy.
// A stream that cannot be opened, or that the copy's file system cannot
// hold (FAT), is left out, as the attributes the Linux side skips.
Fallimento copia_flussi(HANDLE sorgente, const FileUscita& copia) {
    const std::filesystem::path origine = percorso_di(sorgente);
    if (origine.empty()) return std::nullopt;
    for (const std::wstring& nome : flussi_alternativi(origine)) {
        const std::wstring da_copiare = origine.native() + nome;
        Sorgente flusso;
        flusso.percorso = da_copiare;
        flusso.fd = Descrittore(CreateFileW(esteso(da_copiare).c_str(), GENERIC_READ, CONDIVISIONE_SORGENTE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (flusso.fd.get() == INVALID_HANDLE_VALUE || !leggi_stato(flusso.fd.get(), flusso.info)) continue;
        if (Fallimento f = copia_flusso(flusso, copia.percorso().native() + nome)) return f;
    }
    return std::nullopt;
}

// A handle of a folder that refuses what is a link or junction (any reparse
// point) instead of following it. It is held without FILE_SHARE_DELETE, so
// the folder cannot be renamed or replaced while the batch works in it.
Esito<Cartella> apri_senza_collegamenti(const std::filesystem::path& percorso) {
    const HANDLE fd = CreateFileW(esteso(percorso).c_str(), FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (fd == INVALID_HANDLE_VALUE) return errore_ultimo(CREAZIONE, percorso);
    auto cartella = std::make_shared<Descrittore>(fd);
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(fd, &info)) return errore_ultimo(CREAZIONE, percorso);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return errore_collegamento(percorso);
    if (!e_cartella(info.dwFileAttributes)) return errore_di_sistema(CREAZIONE, percorso, ERROR_DIRECTORY);
    return Cartella{std::move(cartella), percorso};
}

// The folder `nome` in `base`, made first with `crea`.
Esito<Cartella> entra(const Cartella& base, const std::filesystem::path& nome, bool crea) {
    const std::filesystem::path percorso = base.percorso / nome;
    if (crea && !CreateDirectoryW(esteso(percorso).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return errore_ultimo(CREAZIONE, percorso);
    }
    return apri_senza_collegamenti(percorso);
}

// A folder, links followed: one the user named himself.
Esito<Cartella> apri_seguendo(const std::filesystem::path& percorso) {
    if (Fallimento f = crea_cartelle(percorso)) return *f;
    return apri_cartella(percorso);
}

// The whole file, locked: what a later run tries to take before it removes
// a leftover temporary file.
bool blocca(HANDLE fd) {
    OVERLAPPED dove{};
    return LockFileEx(fd, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &dove);
}

}  // namespace

std::optional<Causa> causa_di(int codice) {
    switch (static_cast<DWORD>(codice)) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH: return Causa::inesistente;
        case ERROR_ACCESS_DENIED: return Causa::permesso_negato;
        case ERROR_DIRECTORY: return Causa::non_cartella;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return Causa::esiste_gia;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return Causa::spazio_esaurito;
        case ERROR_WRITE_PROTECT: return Causa::sola_lettura;
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_BUFFER_OVERFLOW: return Causa::nome_troppo_lungo;
        case ERROR_CRC:
        case ERROR_IO_DEVICE:
        case ERROR_READ_FAULT:
        case ERROR_WRITE_FAULT: return Causa::errore_io;
        case ERROR_CANT_RESOLVE_FILENAME:
        case ERROR_TOO_MANY_LINKS: return Causa::troppi_collegamenti;
        case ERROR_FILE_TOO_LARGE: return Causa::file_troppo_grande;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return Causa::in_uso;
        default: return std::nullopt;
    }
}

namespace piattaforma {

int ultimo_codice() {
    return static_cast<int>(GetLastError());
}

unsigned long id_processo() {
    return GetCurrentProcessId();
}

int leggi_da_inizio(Maniglia fd, std::vector<std::uint8_t>& buffer, std::size_t lunghezza) {
    buffer.resize(lunghezza);
    std::size_t letti = 0;
    while (letti < lunghezza) {
        DWORD n = 0;
        if (!leggi_a(fd, buffer.data() + letti, lunghezza - letti, static_cast<Posizione>(letti), n)) {
            return static_cast<int>(GetLastError());
        }
        if (n == 0) break;
        letti += n;
    }
    buffer.resize(letti);
    return 0;
}

// CREATE_NEW fails on any name already taken, a link (dangling too)
// included, without following it. The file is shared with no one, so
// nothing else can open, move or remove it while the batch writes it.
Descrittore crea_temporaneo(const Cartella& cartella, const std::string& nome) {
    const std::filesystem::path percorso = cartella.percorso / percorso_da_testo(nome);
    Descrittore fd(CreateFileW(esteso(percorso).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (fd.get() == INVALID_HANDLE_VALUE) return Descrittore(NESSUNA_MANIGLIA);
    if (!blocca(fd.get())) {
        const DWORD codice = GetLastError();
        fd.chiudi();
        DeleteFileW(esteso(percorso).c_str());
        SetLastError(codice);
        return {};
    }
    return fd;
}

// Without MOVEFILE_REPLACE_EXISTING, a name already taken fails with
// ERROR_ALREADY_EXISTS and is left as it is.
int rinomina_senza_sostituire(const Cartella& cartella, const std::string& da, const std::string& a) {
    const std::filesystem::path vecchio = cartella.percorso / percorso_da_testo(da);
    const std::filesystem::path nuovo = cartella.percorso / percorso_da_testo(a);
    return MoveFileExW(esteso(vecchio).c_str(), esteso(nuovo).c_str(), 0) ? 0 : static_cast<int>(GetLastError());
}

int rinomina_sostituendo(const Cartella& cartella, const std::string& da, const std::string& a) {
    const std::filesystem::path vecchio = cartella.percorso / percorso_da_testo(da);
    const std::filesystem::path nuovo = cartella.percorso / percorso_da_testo(a);
    const DWORD modo = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    return MoveFileExW(esteso(vecchio).c_str(), esteso(nuovo).c_str(), modo) ? 0 : static_cast<int>(GetLastError());
}

int svuota_su_disco(Maniglia fd) {
    return FlushFileBuffers(fd) ? 0 : static_cast<int>(GetLastError());
}

// Windows has no flush of a folder's entries: MOVEFILE_WRITE_THROUGH is
// what it offers, and after a power cut a rename may still be undone,
// which leaves the earlier file whole.
void rendi_durevoli_i_nomi(const Cartella&) {}

// Opened unshared, for deleting on close: a file that a running writer
// holds (unshared too) cannot be opened; a link is opened, and deleted,
// itself; a folder is not opened as a file.
void rimuovi_se_lasciato(const Cartella& cartella, const std::string& nome) {
    const std::filesystem::path percorso = cartella.percorso / percorso_da_testo(nome);
    const HANDLE fd = CreateFileW(esteso(percorso).c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (fd != INVALID_HANDLE_VALUE) CloseHandle(fd);
}

// A copy made read-only by copia_metadati can still be removed.
void rimuovi(const Cartella& cartella, const std::string& nome) {
    const std::filesystem::path percorso = cartella.percorso / percorso_da_testo(nome);
    if (DeleteFileW(esteso(percorso).c_str()) || GetLastError() != ERROR_ACCESS_DENIED) return;
    SetFileAttributesW(esteso(percorso).c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(esteso(percorso).c_str());
}

int crea_cartella(const Cartella& cartella, const std::string& nome) {
    const std::filesystem::path percorso = cartella.percorso / percorso_da_testo(nome);
    return CreateDirectoryW(esteso(percorso).c_str(), nullptr) ? 0 : static_cast<int>(GetLastError());
}

}  // namespace piattaforma

int Descrittore::chiudi() {
    if (fd_ == NESSUNA_MANIGLIA || fd_ == INVALID_HANDLE_VALUE) {
        fd_ = NESSUNA_MANIGLIA;
        return 0;
    }
    return CloseHandle(std::exchange(fd_, NESSUNA_MANIGLIA)) ? 0 : static_cast<int>(GetLastError());
}

// ---- Sources

// A folder cannot be opened as a file (ERROR_ACCESS_DENIED); it is told
// apart as the Linux side tells it. Devices, pipes and consoles are not
// disk files.
Esito<Sorgente> apri_sorgente(const std::filesystem::path& percorso) {
    Sorgente sorgente;
    sorgente.percorso = percorso;
    sorgente.fd = Descrittore(apri_in_lettura(percorso));
    if (!sorgente.fd.valido()) {
        const DWORD codice = GetLastError();
        if (e_cartella(GetFileAttributesW(esteso(percorso).c_str()))) {
            return errore_su(LETTURA, percorso, parole(Causa::e_cartella), static_cast<int>(codice));
        }
        return errore_di_sistema(LETTURA, percorso, static_cast<int>(codice));
    }
    if (GetFileType(sorgente.fd.get()) != FILE_TYPE_DISK) return non_ordinario(percorso);
    if (!leggi_stato(sorgente.fd.get(), sorgente.info)) return errore_ultimo(LETTURA, percorso);
    if (e_cartella(sorgente.info.attributi)) {
        return errore_su(LETTURA, percorso, parole(Causa::e_cartella));
    }
    return sorgente;
}

Posizione Sorgente::dimensione() const {
    return info.dimensione;
}

Fallimento verifica_invariata(const Sorgente& sorgente) {
    StatoFile adesso;
    if (!leggi_stato(sorgente.fd.get(), adesso)) return errore_ultimo(LETTURA, sorgente.percorso);
    if (adesso.dimensione != sorgente.info.dimensione || adesso.modifica != sorgente.info.modifica) {
        return file_cambiato(sorgente.percorso);
    }
    return std::nullopt;
}

// ---- Output files

Fallimento FileUscita::scrivi(Span dati) {
    while (!dati.empty()) {
        DWORD n = 0;
        if (!WriteFile(fd_.get(), dati.data(), static_cast<DWORD>(std::min(dati.size(), PEZZO_MASSIMO)), &n, nullptr)) {
            return errore_ultimo(SCRITTURA, destinazione());
        }
        dati = dati.subspan(n);
    }
    return std::nullopt;
}

// Windows has no copy between two handles in the kernel: always by blocks.
Fallimento FileUscita::copia_da(const Sorgente& sorgente, Posizione inizio, Posizione lunghezza) {
    std::vector<std::uint8_t> buffer(1u << 17);
    const Posizione fine = inizio + lunghezza;
    for (Posizione posizione = inizio; posizione < fine;) {
        const auto resto = static_cast<std::size_t>(fine - posizione);
        DWORD n = 0;
        if (!leggi_a(sorgente.fd.get(), buffer.data(), std::min(resto, buffer.size()), posizione, n)) {
            return errore_ultimo(LETTURA, sorgente.percorso);
        }
        if (n == 0) return file_cambiato(sorgente.percorso);
        if (Fallimento f = scrivi(Span(buffer.data(), n))) return f;
        posizione += n;
    }
    return std::nullopt;
}

Fallimento crea_cartelle(const std::filesystem::path& cartella) {
    if (CreateDirectoryW(esteso(cartella).c_str(), nullptr)) return std::nullopt;
    DWORD codice = GetLastError();
    if (codice == ERROR_PATH_NOT_FOUND && cartella.has_relative_path() && cartella.parent_path() != cartella) {
        if (Fallimento f = crea_cartelle(cartella.parent_path())) return f;
        if (CreateDirectoryW(esteso(cartella).c_str(), nullptr)) return std::nullopt;
        codice = GetLastError();
    }
    if (codice == ERROR_ALREADY_EXISTS) {
        if (e_cartella(GetFileAttributesW(esteso(cartella).c_str()))) return std::nullopt;
        codice = ERROR_DIRECTORY;
    }
    return errore_di_sistema(CREAZIONE, cartella, static_cast<int>(codice));
}

// ---- Output folders

Esito<Cartella> apri_radice_uscita(const std::filesystem::path& radice, bool segui_collegamenti) {
    if (segui_collegamenti || !radice.has_relative_path() || radice.parent_path() == radice) {
        return apri_seguendo(radice);
    }
    const Esito<Cartella> genitore = apri_seguendo(radice.parent_path());
    if (!genitore.ok()) return genitore;
    return entra(genitore.valore(), radice.filename(), true);
}

// A folder's handle is opened with FILE_FLAG_BACKUP_SEMANTICS; a file
// opens that way too, and is refused.
Esito<Cartella> apri_cartella(const std::filesystem::path& percorso) {
    const std::filesystem::path cartella = percorso.empty() ? std::filesystem::path(L".") : percorso;
    const HANDLE fd = CreateFileW(esteso(cartella).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (fd == INVALID_HANDLE_VALUE) return errore_ultimo(CREAZIONE, percorso);
    Cartella aperta{std::make_shared<Descrittore>(fd), percorso};
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(fd, &info)) return errore_ultimo(CREAZIONE, percorso);
    if (!e_cartella(info.dwFileAttributes)) return errore_di_sistema(CREAZIONE, percorso, ERROR_DIRECTORY);
    return aperta;
}

Esito<Cartella> apri_sottocartella(const Cartella& base, const std::filesystem::path& rel) {
    Cartella cartella = base;
    for (const std::filesystem::path& nome : rel) {
        Esito<Cartella> dentro = entra(cartella, nome, true);
        if (!dentro.ok()) return dentro;
        cartella = std::move(dentro).valore();
    }
    return cartella;
}

Fallimento controlla_collegamenti(const Cartella& base, const std::filesystem::path& rel) {
    std::filesystem::path percorso = base.percorso;
    for (const std::filesystem::path& nome : rel) {
        percorso /= nome;
        const DWORD attributi = GetFileAttributesW(esteso(percorso).c_str());
        if (attributi == INVALID_FILE_ATTRIBUTES || !e_cartella(attributi)) return std::nullopt;
        if (attributi & FILE_ATTRIBUTE_REPARSE_POINT) return errore_collegamento(percorso);
    }
    return std::nullopt;
}

// A leftover that opens with no sharing at all is held by no one: a batch
// writing it holds it open, shared with no one, and locked.
void rimuovi_temporanei_lasciati(const Cartella& cartella) {
    WIN32_FIND_DATAW voce;
    const HANDLE ricerca = FindFirstFileExW(esteso(cartella.percorso / L".zomirel-*.tmp").c_str(), FindExInfoBasic,
                                            &voce, FindExSearchNameMatch, nullptr, 0);
    if (ricerca == INVALID_HANDLE_VALUE) return;
    std::vector<std::filesystem::path> lasciati;
    do {
        const std::filesystem::path nome = voce.cFileName;
        const bool file = (voce.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
        if (file && e_nome_temporaneo(testo_percorso(nome))) lasciati.push_back(nome);
    } while (FindNextFileW(ricerca, &voce));
    FindClose(ricerca);
    for (const std::filesystem::path& nome : lasciati) piattaforma::rimuovi_se_lasciato(cartella, testo_percorso(nome));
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
    if (!SetFileInformationByHandle(copia.fd(), FileBasicInfo, &base, sizeof base)) {
        return errore_ultimo(SCRITTURA, copia.destinazione());
    }
    return std::nullopt;
}

// ---- Folders

Esito<std::vector<Voce>> leggi_cartella(const std::string& cartella) {
    const std::filesystem::path radice = percorso_da_testo(cartella);
    WIN32_FIND_DATAW voce;
    const HANDLE ricerca = FindFirstFileExW(esteso(radice / L"*").c_str(), FindExInfoBasic, &voce,
                                            FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    // The root of an empty drive lists not even "." and "..".
    if (ricerca == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return std::vector<Voce>{};
        return errore_ultimo(LETTURA, radice);
    }
    std::vector<Voce> voci;
    do {
        const std::wstring_view nome = voce.cFileName;
        if (nome == L"." || nome == L"..") continue;
        voci.push_back({testo_percorso(std::filesystem::path(nome)), tipo_voce(radice / nome, voce)});
    } while (FindNextFileW(ricerca, &voce));
    FindClose(ricerca);
    return voci;
}

}  // namespace zomirel::fs
