// The file system layer on Linux.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "engine/file_sistema.h"
#include "engine/file_sistema_piattaforma.h"

namespace zomirel::fs {

namespace {

constexpr int CARTELLA_SENZA_COLLEGAMENTI = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

Errore errore_ultimo(std::string_view prefisso, const std::filesystem::path& percorso) {
    return errore_di_sistema(prefisso, percorso, errno);
}

// Opens a path of any length: one longer than the system takes at once is
// opened a stretch at a time, each stretch relative to the folder before it.
int apri_percorso(const std::string& percorso, int flag) {
    if (percorso.size() < PATH_MAX) return ::open(percorso.c_str(), flag);
    std::string_view resto = percorso;
    Descrittore base(::open(resto.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (resto.front() == '/') resto.remove_prefix(1);
    while (base.valido() && resto.size() >= PATH_MAX) {
        const std::size_t taglio = resto.rfind('/', PATH_MAX - 1);
        if (taglio == std::string_view::npos || taglio == 0) {
            errno = ENAMETOOLONG;
            return -1;
        }
        base = Descrittore(::openat(base.get(), std::string(resto.substr(0, taglio)).c_str(),
                                    O_PATH | O_DIRECTORY | O_CLOEXEC));
        resto.remove_prefix(taglio + 1);
    }
    if (!base.valido()) return -1;
    const int fd = ::openat(base.get(), std::string(resto).c_str(), flag);
    const int codice = errno;
    base.chiudi();
    errno = codice;
    return fd;
}

// O_NOATIME is refused (EPERM) on files the caller does not own; reading
// them may then touch the access time, which the system alone decides.
int apri_in_lettura(const std::string& percorso, int flag) {
    const int base = O_RDONLY | O_CLOEXEC | flag;
    const int fd = apri_percorso(percorso, base | O_NOATIME);
    if (fd >= 0 || errno != EPERM) return fd;
    return apri_percorso(percorso, base);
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

int copia_attributi_estesi(int da, int a) {
    const ssize_t lunghezza_nomi = ::flistxattr(da, nullptr, 0);
    if (lunghezza_nomi <= 0) return 0;
    std::vector<char> nomi(static_cast<std::size_t>(lunghezza_nomi));
    const ssize_t letti = ::flistxattr(da, nomi.data(), nomi.size());
    if (letti <= 0) return 0;
    std::vector<char> valore;
    for (std::size_t i = 0; i < static_cast<std::size_t>(letti); i += std::strlen(nomi.data() + i) + 1) {
        const char* nome = nomi.data() + i;
        const ssize_t dimensione = ::fgetxattr(da, nome, nullptr, 0);
        if (dimensione < 0) continue;
        valore.resize(static_cast<std::size_t>(dimensione));
        const ssize_t n = ::fgetxattr(da, nome, valore.data(), valore.size());
        if (n < 0) continue;
        if (::fsetxattr(a, nome, valore.data(), static_cast<std::size_t>(n), 0) != 0 && !attributo_ignorabile(errno)) {
            return errno;
        }
    }
    return 0;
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

bool e_collegamento(int cartella_fd, const char* nome) {
    struct stat st;
    return ::fstatat(cartella_fd, nome, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// The folder `nome` in `base`, opened without following a link: the
// error names `percorso`, the folder's full path. With `crea`, a missing
// folder is made first.
Esito<Cartella> entra(const Cartella& base, const std::string& nome, bool crea) {
    std::filesystem::path percorso = base.percorso / nome;
    const int cartella_fd = base.fd->get();
    if (crea && ::mkdirat(cartella_fd, nome.c_str(), 0777) != 0 && errno != EEXIST) {
        return errore_ultimo(CREAZIONE, percorso);
    }
    const int fd = ::openat(cartella_fd, nome.c_str(), CARTELLA_SENZA_COLLEGAMENTI);
    if (fd < 0) {
        const int codice = errno;
        if (e_collegamento(cartella_fd, nome.c_str())) return errore_collegamento(percorso);
        return errore_di_sistema(CREAZIONE, percorso, codice);
    }
    return Cartella{std::make_shared<Descrittore>(fd), std::move(percorso)};
}

// A folder, links followed: one the user named himself.
Esito<Cartella> apri_seguendo(const std::filesystem::path& percorso) {
    if (Fallimento f = crea_cartelle(percorso)) return *f;
    return apri_cartella(percorso);
}

// Whether a leftover temporary file is held by a running batch: each
// holds the lock on its own from creation to naming.
bool tenuto_da_un_lotto(int fd) {
    return ::flock(fd, LOCK_EX | LOCK_NB) != 0;
}

// A regular file named `nome` in the folder `cartella_fd` that no running
// batch holds: left by a killed one.
bool lasciato(int cartella_fd, const char* nome) {
    const Descrittore fd(::openat(cartella_fd, nome, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    return fd.valido() && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && !tenuto_da_un_lotto(fd.get());
}

}  // namespace

std::optional<Causa> causa_di(int codice) {
    switch (codice) {
        case ENOENT: return Causa::inesistente;
        case EACCES:
        case EPERM: return Causa::permesso_negato;
        case ENOTDIR: return Causa::non_cartella;
        case EISDIR: return Causa::e_cartella;
        case EEXIST: return Causa::esiste_gia;
        case ENOSPC:
        case EDQUOT: return Causa::spazio_esaurito;
        case EROFS: return Causa::sola_lettura;
        case ENAMETOOLONG: return Causa::nome_troppo_lungo;
        case EIO: return Causa::errore_io;
        case ELOOP:
        case EMLINK: return Causa::troppi_collegamenti;
        case EFBIG: return Causa::file_troppo_grande;
        case EBUSY:
        case ETXTBSY: return Causa::in_uso;
        default: return std::nullopt;
    }
}

namespace piattaforma {

int ultimo_codice() {
    return errno;
}

unsigned long id_processo() {
    return static_cast<unsigned long>(::getpid());
}

int leggi_da_inizio(int fd, std::vector<std::uint8_t>& buffer, std::size_t lunghezza) {
    buffer.resize(lunghezza);
    std::size_t letti = 0;
    while (letti < lunghezza) {
        const ssize_t n = ::pread(fd, buffer.data() + letti, lunghezza - letti, static_cast<off_t>(letti));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        letti += static_cast<std::size_t>(n);
    }
    buffer.resize(letti);
    return 0;
}

Descrittore crea_temporaneo(const Cartella& cartella, const std::string& nome) {
    Descrittore fd(::openat(cartella.fd->get(), nome.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            0666));
    if (fd.valido() && ::flock(fd.get(), LOCK_EX) != 0) {
        const int codice = errno;
        fd.chiudi();
        ::unlinkat(cartella.fd->get(), nome.c_str(), 0);
        errno = codice;
        return {};
    }
    return fd;
}

// renameat2 refuses to replace anything, in one step; a file system that
// does not offer it (EINVAL) gets a hard link, which does not replace
// anything either, and the temporary name is then removed.
int rinomina_senza_sostituire(const Cartella& cartella, const std::string& da, const std::string& a) {
    const int fd = cartella.fd->get();
    if (::renameat2(fd, da.c_str(), fd, a.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::linkat(fd, da.c_str(), fd, a.c_str(), 0) != 0) return errno;
    ::unlinkat(fd, da.c_str(), 0);
    return 0;
}

int rinomina_sostituendo(const Cartella& cartella, const std::string& da, const std::string& a) {
    const int fd = cartella.fd->get();
    return ::renameat(fd, da.c_str(), fd, a.c_str()) == 0 ? 0 : errno;
}

int svuota_su_disco(int fd) {
    return ::fsync(fd) == 0 ? 0 : errno;
}

// A folder's entries reach the disk with the folder's own fsync.
void rendi_durevoli_i_nomi(const Cartella& cartella) {
    ::fsync(cartella.fd->get());
}

void rimuovi_se_lasciato(const Cartella& cartella, const std::string& nome) {
    const int fd = cartella.fd->get();
    if (e_collegamento(fd, nome.c_str()) || lasciato(fd, nome.c_str())) ::unlinkat(fd, nome.c_str(), 0);
}

void rimuovi(const Cartella& cartella, const std::string& nome) {
    ::unlinkat(cartella.fd->get(), nome.c_str(), 0);
}

int crea_cartella(const Cartella& cartella, const std::string& nome) {
    return ::mkdirat(cartella.fd->get(), nome.c_str(), 0777) == 0 ? 0 : errno;
}

}  // namespace piattaforma

int Descrittore::chiudi() {
    if (fd_ < 0) return 0;
    const int esito = ::close(std::exchange(fd_, -1));
    return esito == 0 || errno == EINTR ? 0 : errno;
}

// ---- Sources

Esito<Sorgente> apri_sorgente(const std::filesystem::path& percorso) {
    Sorgente sorgente;
    sorgente.percorso = percorso;
    sorgente.fd = Descrittore(apri_in_lettura(percorso.native(), O_NONBLOCK));
    if (!sorgente.fd.valido()) return errore_ultimo(LETTURA, percorso);
    if (::fstat(sorgente.fd.get(), &sorgente.info) != 0) return errore_ultimo(LETTURA, percorso);
    if (S_ISDIR(sorgente.info.st_mode)) return errore_di_sistema(LETTURA, percorso, EISDIR);
    if (!S_ISREG(sorgente.info.st_mode)) return non_ordinario(percorso);
    return sorgente;
}

Posizione Sorgente::dimensione() const {
    return info.st_size;
}

Fallimento verifica_invariata(const Sorgente& sorgente) {
    struct stat adesso;
    if (::fstat(sorgente.fd.get(), &adesso) != 0) return errore_ultimo(LETTURA, sorgente.percorso);
    const struct timespec& prima = sorgente.info.st_mtim;
    if (adesso.st_size != sorgente.info.st_size || adesso.st_mtim.tv_sec != prima.tv_sec ||
        adesso.st_mtim.tv_nsec != prima.tv_nsec) {
        return file_cambiato(sorgente.percorso);
    }
    return std::nullopt;
}

// ---- Output files

Fallimento FileUscita::scrivi(Span dati) {
    while (!dati.empty()) {
        const ssize_t n = ::write(fd_.get(), dati.data(), dati.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errore_ultimo(SCRITTURA, destinazione());
        dati = dati.subspan(static_cast<std::size_t>(n));
    }
    return std::nullopt;
}

// Both copy up to `fine`; the kernel copy stops early, at `posizione`,
// where this system or file system does not offer it.
namespace {

Fallimento copia_nel_kernel(FileUscita& uscita, const Sorgente& sorgente, off_t& posizione, off_t fine) {
    while (posizione < fine) {
        const auto resto = static_cast<std::size_t>(fine - posizione);
        const ssize_t n = ::copy_file_range(sorgente.fd.get(), &posizione, uscita.fd(), nullptr, resto, 0);
        if (n > 0) continue;
        if (n == 0) return file_cambiato(sorgente.percorso);
        if (errno == EINTR) continue;
        if (copia_nel_kernel_non_disponibile(errno)) break;
        return errore_ultimo(COPIA, uscita.destinazione());
    }
    return std::nullopt;
}

Fallimento copia_a_blocchi(FileUscita& uscita, const Sorgente& sorgente, off_t posizione, off_t fine) {
    if (posizione >= fine) return std::nullopt;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<off_t>(fine - posizione, BLOCCO_COPIA)));
    while (posizione < fine) {
        const auto resto = static_cast<std::size_t>(fine - posizione);
        const ssize_t n = ::pread(sorgente.fd.get(), buffer.data(), std::min(resto, buffer.size()), posizione);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errore_ultimo(LETTURA, sorgente.percorso);
        if (n == 0) return file_cambiato(sorgente.percorso);
        if (Fallimento f = uscita.scrivi(Span(buffer.data(), static_cast<std::size_t>(n)))) return f;
        posizione += n;
    }
    return std::nullopt;
}

}  // namespace

Fallimento FileUscita::copia_da(const Sorgente& sorgente, Posizione inizio, Posizione lunghezza) {
    const off_t fine = inizio + lunghezza;
    off_t posizione = inizio;
    const off_t destinazione = ::lseek(fd_.get(), 0, SEEK_CUR);
    if (destinazione >= 0 && stesso_punto_della_pagina(inizio, destinazione)) {
        if (Fallimento f = copia_nel_kernel(*this, sorgente, posizione, fine)) return f;
    }
    return copia_a_blocchi(*this, sorgente, posizione, fine);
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
    return errore_di_sistema(CREAZIONE, cartella, codice);
}

// ---- Output folders

Esito<Cartella> apri_radice_uscita(const std::filesystem::path& radice, bool segui_collegamenti) {
    if (segui_collegamenti || !radice.has_parent_path() || radice.parent_path() == radice) {
        return apri_seguendo(radice);
    }
    const Esito<Cartella> genitore = apri_seguendo(radice.parent_path());
    if (!genitore.ok()) return genitore;
    return entra(genitore.valore(), radice.filename().native(), true);
}

Esito<Cartella> apri_cartella(const std::filesystem::path& percorso) {
    const int fd = apri_percorso(percorso.empty() ? "." : percorso.native(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errore_ultimo(CREAZIONE, percorso);
    return Cartella{std::make_shared<Descrittore>(fd), percorso};
}

Esito<Cartella> apri_sottocartella(const Cartella& base, const std::filesystem::path& rel) {
    Cartella cartella = base;
    for (const std::filesystem::path& nome : rel) {
        Esito<Cartella> dentro = entra(cartella, nome.native(), true);
        if (!dentro.ok()) return dentro;
        cartella = std::move(dentro).valore();
    }
    return cartella;
}

Fallimento controlla_collegamenti(const Cartella& base, const std::filesystem::path& rel) {
    Cartella cartella = base;
    for (const std::filesystem::path& nome : rel) {
        Esito<Cartella> dentro = entra(cartella, nome.native(), false);
        if (dentro.ok()) {
            cartella = std::move(dentro).valore();
            continue;
        }
        if (e_collegamento(cartella.fd->get(), nome.c_str())) return dentro.motivo();
        return std::nullopt;
    }
    return std::nullopt;
}

void rimuovi_temporanei_lasciati(const Cartella& cartella) {
    const int fd_lista = ::openat(cartella.fd->get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_lista < 0) return;
    DIR* flusso = ::fdopendir(fd_lista);
    if (flusso == nullptr) {
        ::close(fd_lista);
        return;
    }
    std::vector<std::string> lasciati;
    while (const dirent* voce = ::readdir(flusso)) {
        if (e_nome_temporaneo(voce->d_name)) lasciati.emplace_back(voce->d_name);
    }
    ::closedir(flusso);
    for (const std::string& nome : lasciati) {
        if (lasciato(cartella.fd->get(), nome.c_str())) ::unlinkat(cartella.fd->get(), nome.c_str(), 0);
    }
}

Fallimento copia_metadati(const Sorgente& sorgente, const FileUscita& copia) {
    // Only the permission bits: the copy belongs to whoever runs the batch,
    // so set-user-ID and set-group-ID bits would grant that user's rights.
    if (::fchmod(copia.fd(), sorgente.info.st_mode & 0777) != 0) return errore_ultimo(SCRITTURA, copia.destinazione());
    if (const int codice = copia_attributi_estesi(sorgente.fd.get(), copia.fd())) {
        return errore_di_sistema(SCRITTURA, copia.destinazione(), codice);
    }
    const struct timespec tempi[2] = {sorgente.info.st_atim, sorgente.info.st_mtim};
    if (::futimens(copia.fd(), tempi) != 0) return errore_ultimo(SCRITTURA, copia.destinazione());
    return std::nullopt;
}

// ---- Folders

Esito<std::vector<Voce>> leggi_cartella(const std::string& cartella) {
    const int fd_cartella = apri_in_lettura(cartella, O_DIRECTORY);
    if (fd_cartella < 0) return errore_ultimo(LETTURA, cartella);
    DIR* flusso = ::fdopendir(fd_cartella);
    if (flusso == nullptr) {
        const int codice = errno;
        ::close(fd_cartella);
        return errore_di_sistema(LETTURA, cartella, codice);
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
