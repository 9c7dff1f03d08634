#pragma once
// File operations of the batch and the analysis. The shared part lives in
// file_sistema.cpp, each system's in file_sistema_linux.cpp and
// file_sistema_windows.cpp, and the handle types in maniglia.h, one per
// system, chosen by CMake.
//
// Sources are only read: opened read-only, without touching their access
// time where the system allows it. Output folders are opened one level at a
// time without following links, below a root that the user named himself or
// that the program derived. Output files are written under a temporary name
// that the program alone uses, then given the first free name without ever
// replacing a file, or, for a file written whole (scrittura_file.h), the
// name it is meant for; a file whose writing fails is removed. On Windows
// the names and paths given as text are UTF-8.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bytes.h"
#include "engine/esito.h"
#include "engine/scrittura_file.h"
#include "maniglia.h"
#include "engine/utf8_percorsi.h"

namespace zomirel::fs {

// Empty on success, otherwise the failure for the user.
using Fallimento = std::optional<Errore>;

// Sources of at least this size are mapped instead of read into memory.
inline constexpr std::size_t SOGLIA_MAPPATURA = 8u << 20;

// The common causes of a failed system call, in the user's words.
enum class Causa {
    inesistente,
    permesso_negato,
    non_cartella,
    e_cartella,
    esiste_gia,
    spazio_esaurito,
    sola_lettura,
    nome_troppo_lungo,
    errore_io,
    troppi_collegamenti,
    file_troppo_grande,
    in_uso,
};

// "file o cartella inesistente", "permesso negato" and so on.
std::string_view parole(Causa causa);

// The cause of a system error code (an errno, on Windows a GetLastError
// code), when it is one of the common ones.
std::optional<Causa> causa_di(int codice);

// The Italian words for `codice`, or "errore di sistema N" for a code that
// has none.
std::string testo_di_sistema(int codice);

// "prefisso: PATH: motivo", the one form of a file's failure, with `codice`
// (0 when no system call failed) and the path kept in the record.
Errore errore_su(std::string_view prefisso, const std::filesystem::path& percorso, std::string_view motivo,
                 int codice = 0);

// "prefisso: PATH: words": "Lettura non riuscita: /a/b.p7m: permesso negato".
Errore errore_di_sistema(std::string_view prefisso, const std::filesystem::path& percorso, int codice);

// "Lettura non riuscita: PATH: il file è cambiato durante la lettura".
Errore file_cambiato(const std::filesystem::path& percorso);
// "Lettura non riuscita: PATH: non è un file ordinario".
Errore non_ordinario(const std::filesystem::path& percorso);

// Owns one file descriptor (a handle on Windows) and closes it when destroyed.
class Descrittore {
public:
    Descrittore() = default;
    explicit Descrittore(Maniglia fd) : fd_(fd) {}
    Descrittore(Descrittore&& altro) noexcept;
    Descrittore& operator=(Descrittore&& altro) noexcept;
    ~Descrittore();

    Maniglia get() const { return fd_; }
    bool valido() const { return fd_ != NESSUNA_MANIGLIA; }
    // Closes now; returns the error code of a failed close (a late write
    // error), or 0.
    int chiudi();

private:
    Maniglia fd_ = NESSUNA_MANIGLIA;
};

// A regular file opened for reading only, with its status at opening.
struct Sorgente {
    Descrittore fd;
    StatoFile info{};
    std::filesystem::path percorso;

    // The size at opening.
    Posizione dimensione() const;
};

// Opens `percorso` (links followed) for reading, however deep it lies.
// Anything but a regular file is refused, so a FIFO or device in a tree
// cannot block or run on.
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

// At most `massimo` bytes from the start of a file, or why it cannot be read.
Esito<std::vector<std::uint8_t>> leggi_inizio(const std::filesystem::path& percorso, std::size_t massimo);

// An output folder, held open so that what is created in it lands in the
// folder that was checked, whatever happens to its path meanwhile.
struct Cartella {
    std::shared_ptr<Descrittore> fd;
    std::filesystem::path percorso;
};

// "La cartella di uscita è un collegamento: PATH".
Errore errore_collegamento(const std::filesystem::path& percorso);

// Opens the output root, created first with any missing parents; an
// existing folder is fine. A root the user named himself
// (`segui_collegamenti`) may be a link and is followed. The root the
// program derives may not: its last component is opened without following
// links, and a link there fails with errore_collegamento.
Esito<Cartella> apri_radice_uscita(const std::filesystem::path& radice, bool segui_collegamenti);

// Opens a folder that exists, links followed: one the user or the system
// named.
Esito<Cartella> apri_cartella(const std::filesystem::path& percorso);

// Opens `rel` below `base` one folder at a time, creating the missing ones,
// never through a link (errore_collegamento). `rel` is relative, without "..".
Esito<Cartella> apri_sottocartella(const Cartella& base, const std::filesystem::path& rel);

// Fails with errore_collegamento when a folder on the way from `base` to
// `rel` is a link; folders that do not exist yet are fine. Creates nothing.
Fallimento controlla_collegamenti(const Cartella& base, const std::filesystem::path& rel);

// Removes the temporary files that a killed run left in `cartella`: only
// names of the program's own pattern (".zomirel-PID-N.tmp") that no running
// batch holds (each holds a lock on its own while it writes).
void rimuovi_temporanei_lasciati(const Cartella& cartella);

// True for a name of the program's own temporary pattern.
bool e_nome_temporaneo(std::string_view nome);

// An output file being written under a temporary name. chiudi() gives it
// its final name; unless that succeeds, the file is removed again when this
// object goes, so no truncated file is ever left under a document's name.
class FileUscita {
public:
    FileUscita(Descrittore fd, Cartella cartella, std::string temporaneo, std::string nome,
               std::shared_ptr<const std::set<std::string>> riservati);
    FileUscita(FileUscita&& altro) noexcept;
    FileUscita& operator=(FileUscita&&) = delete;
    ~FileUscita();

    Maniglia fd() const { return fd_.get(); }
    // The final path once chiudi() succeeded, the temporary one before.
    const std::filesystem::path& percorso() const { return percorso_; }
    // The path the file is meant for, which its errors name.
    std::filesystem::path destinazione() const;

    Fallimento scrivi(Span dati);
    // `lunghezza` bytes of `sorgente` from `inizio`, appended: copied in the
    // kernel where that is fast, through a bounded buffer otherwise. A
    // source that ends sooner was cut while it was read.
    Fallimento copia_da(const Sorgente& sorgente, Posizione inizio, Posizione lunghezza);
    // Closes the file and gives it the first free name based on the one
    // asked for: the name itself, then "stem (1)ext", "stem (2)ext" and so
    // on, the stem shortened where the numbered name would be too long. A
    // name taken by anything (a dangling link too), or reserved for a
    // folder of the batch, is skipped, and nothing is ever replaced. On
    // failure the file is removed.
    Fallimento chiudi();
    // Flushes the file to the disk, closes it and gives it the very name it
    // is meant for: over the file of that name, if any, with
    // Sostituzione::ammessa, while with Sostituzione::esclusa a name taken
    // fails ("esiste già") and stays as it is. The step is atomic, and made
    // to last through a power cut where the system allows it. On failure
    // the file is removed.
    Fallimento chiudi_al_posto(Sostituzione sostituzione);
    // For many files of one name in one folder: the names before the n-th
    // alternative are known to be taken, and chiudi() starts its search
    // there (0, the default, is the name itself). After chiudi() has
    // succeeded, numero() is the alternative it gave.
    void numera_da(unsigned long n) { numero_ = n; }
    unsigned long numero() const { return numero_; }

private:
    Fallimento dai_nome();

    Descrittore fd_;
    Cartella cartella_;
    std::string temporaneo_;
    std::string nome_;
    std::shared_ptr<const std::set<std::string>> riservati_;
    std::filesystem::path percorso_;
    unsigned long numero_ = 0;
    bool completato_ = false;
};

// Creates a new temporary file in `cartella` for a file to be named `nome`,
// as the system takes it (nome_di_sistema; see FileUscita::chiudi);
// `riservati` are the keys (chiave_nome) of names of that folder that the
// batch keeps for folders.
Esito<FileUscita> crea_file_libero(const Cartella& cartella, const std::string& nome,
                                   std::shared_ptr<const std::set<std::string>> riservati = nullptr);

// Creates a new folder in `cartella` under the first free name based on
// `nome`: the name as the system takes it, then "nome (1)", "nome (2)" and
// so on (_nome_cartella_numerato), never taking one that exists, and
// opens it without following links. `riservati` as for crea_file_libero.
Esito<Cartella> crea_cartella_libera(const Cartella& cartella, const std::string& nome,
                                     std::shared_ptr<const std::set<std::string>> riservati = nullptr);

// Creates a folder with any missing parents, links followed; an existing
// folder is fine.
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
// "." and "..", however deep the folder lies; or why it cannot be listed.
Esito<std::vector<Voce>> leggi_cartella(const std::string& cartella);

}  // namespace zomirel::fs
