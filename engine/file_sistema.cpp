#include "engine/file_sistema.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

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
Errore errore_ultimo(std::string_view prefisso) { return errore_di_sistema(prefisso, errno); }

Errore file_cambiato() { return Errore{"Lettura non riuscita: il file è cambiato durante la lettura"}; }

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

}  // namespace

Errore errore_di_sistema(std::string_view prefisso, int codice) {
    return Errore{std::string(prefisso) + ": " + std::strerror(codice)};
}

// ---- Descrittore

Descrittore::Descrittore(Descrittore&& altro) noexcept : fd_(std::exchange(altro.fd_, -1)) {}

Descrittore& Descrittore::operator=(Descrittore&& altro) noexcept {
    std::swap(fd_, altro.fd_);
    return *this;
}

Descrittore::~Descrittore() { chiudi(); }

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

Span Contenuto::dati() const { return mappa_ ? mappa_->dati() : Span(buffer_); }

std::optional<off_t> Contenuto::posizione_mappata(Span vista) const {
    if (!mappa_) return std::nullopt;
    const Span mappati = mappa_->dati();
    const std::uintptr_t da = reinterpret_cast<std::uintptr_t>(mappati.data());
    const std::uintptr_t v = reinterpret_cast<std::uintptr_t>(vista.data());
    if (v < da || v + vista.size() > da + mappati.size()) return std::nullopt;
    return static_cast<off_t>(v - da);
}

Fallimento Contenuto::verifica(const Sorgente& sorgente) const {
    if (mappa_ && mappa_->troncata()) return file_cambiato();
    return verifica_invariata(sorgente);
}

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

Esito<Contenuto> leggi_contenuto(const Sorgente& sorgente) {
    Contenuto contenuto;
    const auto dimensione = static_cast<std::size_t>(sorgente.info.st_size);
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
    ::unlink(percorso_.c_str());
}

Fallimento FileUscita::scrivi(Span dati) {
    while (!dati.empty()) {
        const ssize_t n = ::write(fd_.get(), dati.data(), dati.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errore_ultimo(SCRITTURA);
        dati = dati.subspan(static_cast<std::size_t>(n));
    }
    return std::nullopt;
}

Fallimento FileUscita::copia_da(int sorgente, off_t inizio, off_t lunghezza) {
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

Fallimento FileUscita::chiudi() {
    if (const int codice = fd_.chiudi()) return errore_di_sistema(SCRITTURA, codice);
    completato_ = true;
    return std::nullopt;
}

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

}  // namespace zomirel::fs
