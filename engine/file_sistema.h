#pragma once
// File operations of the batch and the analysis, on POSIX and on Windows.
// Sources are only read: opened read-only, without touching their access
// time where the system allows it. Output files are created exclusively,
// never through a link, and removed again when writing them fails. On
// Windows the names and paths given as text are UTF-8.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bytes.h"
#include "engine/esito.h"

namespace zomirel::fs {

// Empty on success, otherwise the failure for the user.
using Fallimento = std::optional<Errore>;

#ifdef _WIN32
// A HANDLE, spelt so that this header needs no <windows.h>.
using Maniglia = void*;
inline constexpr Maniglia NESSUNA_MANIGLIA = nullptr;
using Posizione = std::int64_t;
// What a source's status at opening is compared with, and copied from:
// FILETIME values in 100 ns units, and the file attributes.
struct StatoFile {
    std::int64_t dimensione = 0;
    std::uint64_t accesso = 0;
    std::uint64_t modifica = 0;
    std::uint32_t attributi = 0;
};
#else
using Maniglia = int;
inline constexpr Maniglia NESSUNA_MANIGLIA = -1;
using Posizione = off_t;
using StatoFile = struct stat;
#endif

// Sources of at least this size are mapped instead of read into memory.
inline constexpr std::size_t SOGLIA_MAPPATURA = 8u << 20;

// The Italian prefix, ": " and the platform's text for `codice` (an errno,
// on Windows a GetLastError code): "Lettura non riuscita: Permission denied".
Errore errore_di_sistema(std::string_view prefisso, int codice);

// Owns one file descriptor (a handle on Windows) and closes it when destroyed.
class Descrittore {
public:
    Descrittore() = default;
    explicit Descrittore(Maniglia fd) : fd_(fd) {}
    Descrittore(Descrittore&& altro) noexcept;
    Descrittore& operator=(Descrittore&& altro) noexcept;
    ~Descrittore();

    Maniglia get() const { return fd_; }
    // Closes now; returns the error code of a failed close (a late write
    // error), or 0.
    int chiudi();

private:
    Maniglia fd_ = NESSUNA_MANIGLIA;
};

// A regular file opened for reading only, with its status at opening.
struct Sorgente {
    Descrittore fd;
    StatoFile info {};

    // The size at opening.
    Posizione dimensione() const;
};

// Opens `percorso` (links followed) for reading. Anything but a regular
// file is refused, so a FIFO or device in a tree cannot block or run on.
Esito<Sorgente> apri_sorgente(const std::filesystem::path& percorso);

class Mappatura;

// The bytes of a source, read into memory or mapped read-only.
class Contenuto {
public:
    Span dati() const;
    // Where `vista` starts in the file, when it lies inside the mapped
    // bytes; a view the engine decoded into its own buffer has none.
    std::optional<Posizione> posizione_mappata(Span vista) const;
    // Fails when the source changed while it was read: what was read from
    // it (a mapping reads zeros past a cut) cannot be trusted then.
    Fallimento verifica(const Sorgente& sorgente) const;

private:
    friend Esito<Contenuto> leggi_contenuto(const Sorgente& sorgente);
    std::vector<std::uint8_t> buffer_;
    std::shared_ptr<Mappatura> mappa_;
};

// Fails when the source's size or modification time is no longer what it
// was at opening: another program wrote it while the batch read it.
Fallimento verifica_invariata(const Sorgente& sorgente);

// The whole content of an opened source: files below SOGLIA_MAPPATURA are
// read, larger ones mapped so that memory does not grow with them.
Esito<Contenuto> leggi_contenuto(const Sorgente& sorgente);

// At most `massimo` bytes from the start of a file; empty when it cannot be read.
std::vector<std::uint8_t> leggi_inizio(const std::filesystem::path& percorso, std::size_t massimo);

// An output file being written. Unless chiudi() succeeds, the file is
// removed again when this object goes, so no truncated file is left.
class FileUscita {
public:
    FileUscita(Descrittore fd, std::filesystem::path percorso);
    FileUscita(FileUscita&& altro) noexcept;
    FileUscita& operator=(FileUscita&&) = delete;
    ~FileUscita();

    Maniglia fd() const { return fd_.get(); }
    const std::filesystem::path& percorso() const { return percorso_; }

    Fallimento scrivi(Span dati);
    // `lunghezza` bytes of `sorgente` from `inizio`, appended: copied in the
    // kernel where that is fast, through a bounded buffer otherwise. A
    // source that ends sooner was cut while it was read.
    Fallimento copia_da(Maniglia sorgente, Posizione inizio, Posizione lunghezza);
    // Closes the file and keeps it; on failure it is removed.
    Fallimento chiudi();

private:
    // Both copy up to `fine`; the kernel copy stops early, at `posizione`,
    // where this system or file system does not offer it.
    Fallimento copia_nel_kernel(int sorgente, off_t& posizione, off_t fine);
    Fallimento copia_a_blocchi(int sorgente, off_t posizione, off_t fine);

    Descrittore fd_;
    std::filesystem::path percorso_;
    bool completato_ = false;
};

// Creates `nome` in `cartella` with O_EXCL (CREATE_NEW on Windows), or,
// when something of that name exists (a dangling link too), "stem (1)ext",
// "stem (2)ext" and so on: a name taken by another program in the meantime
// is never overwritten.
Esito<FileUscita> crea_file_libero(const std::filesystem::path& cartella, const std::string& nome);

// Creates a folder with any missing parents; an existing folder is fine.
Fallimento crea_cartelle(const std::filesystem::path& cartella);

// Gives `copia` the permission bits, extended attributes and access and
// modification times of `sorgente`. Attributes the target cannot hold are
// left out; the times come last so that nothing changes them afterwards.
// On Windows the read-only attribute stands for the permission bits and
// the alternate data streams for the extended attributes.
Fallimento copia_metadati(const Sorgente& sorgente, const FileUscita& copia);

enum class TipoVoce { cartella, collegamento_a_cartella, altro };

struct Voce {
    std::string nome;
    TipoVoce tipo;
};

// The entries of a folder in the order the file system lists them, without
// "." and "..", or nullopt when the folder cannot be listed.
std::optional<std::vector<Voce>> leggi_cartella(const std::string& cartella);

}  // namespace zomirel::fs
