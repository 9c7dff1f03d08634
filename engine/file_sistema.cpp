/*
 * Puts the system-independent logic of reading sources and creating output on top of the
 * primitives in `piattaforma`, which return a system error code, 0 meaning success. A source is
 * opened, read or mapped by leggi_contenuto, and checked with Contenuto::verifica after its bytes
 * have been used. An output file starts under a temporary name from crea_file_libero and gets its
 * real one from chiudi or chiudi_al_posto; until one of them succeeds, its destructor removes it.
 * Free names are found by trying to take them and moving on when the system answers that they
 * exist.
 */
#include "engine/file_sistema.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "engine/file_sistema_piattaforma.h"
#include "engine/mappatura.h"
#include "engine/nomi.h"

namespace zomirel::fs {

namespace {

// nome_temporaneo and e_nome_temporaneo both build on these two parts, so names left by a run are
// recognised only while the two functions agree on the pattern.
constexpr std::string_view TEMPORANEO = ".zomirel-";
constexpr std::string_view FINE_TEMPORANEO = ".tmp";

bool solo_cifre(std::string_view testo) {
    return !testo.empty() && std::all_of(testo.begin(), testo.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ".zomirel-PID-N.tmp", N counting the files of this process.
std::string nome_temporaneo() {
    // Atomic, so that threads creating files at the same time get different numbers.
    static std::atomic<unsigned long> contatore{0};
    return std::string(TEMPORANEO) + std::to_string(piattaforma::id_processo()) + "-" +
           std::to_string(contatore.fetch_add(1)) + std::string(FINE_TEMPORANEO);
}

}  // namespace

// ---- Errors

std::string_view parole(Causa causa) {
    switch (causa) {
        case Causa::inesistente: return "file o cartella inesistente";
        case Causa::permesso_negato: return "permesso negato";
        case Causa::non_cartella: return "non è una cartella";
        case Causa::e_cartella: return "è una cartella";
        case Causa::esiste_gia: return "esiste già";
        case Causa::spazio_esaurito: return "spazio esaurito sul disco";
        case Causa::sola_lettura: return "file system di sola lettura";
        case Causa::nome_troppo_lungo: return "nome troppo lungo";
        case Causa::errore_io: return "errore di lettura o scrittura sul dispositivo";
        case Causa::troppi_collegamenti: return "troppi livelli di collegamenti";
        case Causa::file_troppo_grande: return "file troppo grande";
        // The last cause leaves the switch to share the final return, which gives the function a
        // value on every path.
        case Causa::in_uso: break;
    }
    return "file in uso da un altro programma";
}

// Codes without a known cause keep their number in the text, so the user can still report it.
std::string testo_di_sistema(int codice) {
    if (const std::optional<Causa> causa = causa_di(codice)) return std::string(parole(*causa));
    return "errore di sistema " + std::to_string(codice);
}

Errore errore_su(std::string_view prefisso, const std::filesystem::path& percorso, std::string_view motivo,
                 int codice) {
    return Errore{std::string(prefisso) + ": " + testo_percorso(percorso) + ": " + std::string(motivo), codice,
                  percorso};
}

Errore errore_di_sistema(std::string_view prefisso, const std::filesystem::path& percorso, int codice) {
    return errore_su(prefisso, percorso, testo_di_sistema(codice), codice);
}

Errore file_cambiato(const std::filesystem::path& percorso) {
    return errore_su(LETTURA, percorso, "il file è cambiato durante la lettura");
}

Errore non_ordinario(const std::filesystem::path& percorso) {
    return errore_su(LETTURA, percorso, "non è un file ordinario");
}

// The code is 0 because no system call failed: the link itself is the reason.
Errore errore_collegamento(const std::filesystem::path& percorso) {
    return Errore{"La cartella di uscita è un collegamento: " + testo_percorso(percorso), 0, percorso};
}

// ---- Descrittore

Descrittore::Descrittore(Descrittore&& altro) noexcept : fd_(std::exchange(altro.fd_, NESSUNA_MANIGLIA)) {}

// The old handle passes to `altro`, which closes it when it is destroyed. Assigning an object to
// itself changes nothing.
Descrittore& Descrittore::operator=(Descrittore&& altro) noexcept {
    std::swap(fd_, altro.fd_);
    return *this;
}

// A failed close goes unnoticed here, so FileUscita closes explicitly where a late write error
// matters.
Descrittore::~Descrittore() {
    chiudi();
}

// ---- Sources

Span Contenuto::dati() const {
    return mappa_ ? mappa_->dati() : Span(buffer_);
}

// Compares addresses, so `vista` must point into the mapping itself. With 500 bytes mapped at
// address 1000, a view of 300 bytes at 1200 gives 200, and one of 301 bytes ends past 1500 and
// gives nothing.
std::optional<Posizione> Contenuto::posizione_mappata(Span vista) const {
    if (!mappa_) return std::nullopt;
    const Span mappati = mappa_->dati();
    const std::uintptr_t da = reinterpret_cast<std::uintptr_t>(mappati.data());
    const std::uintptr_t v = reinterpret_cast<std::uintptr_t>(vista.data());
    if (v < da || v + vista.size() > da + mappati.size()) return std::nullopt;
    return static_cast<Posizione>(v - da);
}

Fallimento Contenuto::verifica(const Sorgente& sorgente) const {
    // A cut noticed by the mapping is reported first; otherwise the file's status is compared with
    // the one at opening.
    if (mappa_ && mappa_->troncata()) return file_cambiato(sorgente.percorso);
    return verifica_invariata(sorgente);
}

Esito<Contenuto> leggi_contenuto(const Sorgente& sorgente) {
    Contenuto contenuto;
    const auto dimensione = static_cast<std::size_t>(sorgente.dimensione());
    // The size is the one taken at opening. With the threshold at 8 MiB, a file of 8388607 bytes
    // is read into the buffer and one of 8388608 is mapped.
    if (dimensione < SOGLIA_MAPPATURA) {
        if (const int codice = piattaforma::leggi_da_inizio(sorgente.fd.get(), contenuto.buffer_, dimensione)) {
            return errore_di_sistema(LETTURA, sorgente.percorso, codice);
        }
        return contenuto;
    }
    contenuto.mappa_ = Mappatura::crea(sorgente.fd.get(), dimensione);
    // The code is fetched at once, since a later system call could overwrite it.
    if (!contenuto.mappa_) return errore_di_sistema(LETTURA, sorgente.percorso, piattaforma::ultimo_codice());
    return contenuto;
}

Esito<std::vector<std::uint8_t>> leggi_inizio(const std::filesystem::path& percorso, std::size_t massimo) {
    const Esito<Sorgente> sorgente = apri_sorgente(percorso);
    if (!sorgente.ok()) return sorgente.motivo();
    std::vector<std::uint8_t> buffer;
    if (const int codice = piattaforma::leggi_da_inizio(sorgente.valore().fd.get(), buffer, massimo)) {
        return errore_di_sistema(LETTURA, percorso, codice);
    }
    return buffer;
}

// ---- Output files

bool e_nome_temporaneo(std::string_view nome) {
    // ".zomirel-4120-7.tmp" is cut down to "4120-7" and passes, both sides of the first hyphen
    // being digits. "4120-7-1" fails because "7-1" is not all digits, and "4120-" because an empty
    // part does not count.
    if (!nome.starts_with(TEMPORANEO) || !nome.ends_with(FINE_TEMPORANEO)) return false;
    nome.remove_prefix(TEMPORANEO.size());
    nome.remove_suffix(FINE_TEMPORANEO.size());
    const std::size_t trattino = nome.find('-');
    return trattino != std::string_view::npos && solo_cifre(nome.substr(0, trattino)) &&
           solo_cifre(nome.substr(trattino + 1));
}

// percorso_ is built from the members, not from the parameters, which have been moved from by
// then; it therefore has to stay declared after cartella_ and temporaneo_.
FileUscita::FileUscita(Descrittore fd, Cartella cartella, std::string temporaneo, std::string nome,
                       std::shared_ptr<const std::set<std::string>> riservati)
    : fd_(std::move(fd)),
      cartella_(std::move(cartella)),
      temporaneo_(std::move(temporaneo)),
      nome_(std::move(nome)),
      riservati_(std::move(riservati)),
      percorso_(cartella_.percorso / temporaneo_) {}

// The source is marked as completed, or its destructor would remove the file that now belongs to
// this object.
FileUscita::FileUscita(FileUscita&& altro) noexcept
    : fd_(std::move(altro.fd_)),
      cartella_(std::move(altro.cartella_)),
      temporaneo_(std::move(altro.temporaneo_)),
      nome_(std::move(altro.nome_)),
      riservati_(std::move(altro.riservati_)),
      percorso_(std::move(altro.percorso_)),
      numero_(altro.numero_),
      completato_(std::exchange(altro.completato_, true)) {}

FileUscita::~FileUscita() {
    if (completato_) return;
    // Closed before the removal, because Windows does not normally delete a file that is still
    // open.
    fd_.chiudi();
    piattaforma::rimuovi(cartella_, temporaneo_);
}

std::filesystem::path FileUscita::destinazione() const {
    return cartella_.percorso / percorso_da_testo(nome_);
}

Fallimento FileUscita::chiudi() {
    // A failed close can be a late write error, so the file gets no final name and the destructor
    // removes it.
    if (const int codice = fd_.chiudi()) return errore_di_sistema(SCRITTURA, destinazione(), codice);
    return dai_nome();
}

// The rename itself decides whether a name is free. Checking first and renaming afterwards would
// let another program take the name in between.
Fallimento FileUscita::dai_nome() {
    for (unsigned long n = numero_;; ++n) {
        std::string candidato = n == 0 ? nome_ : _nome_numerato(nome_, n);
        // Reserved names are compared by their chiave_nome key and skipped without touching the
        // disk.
        if (riservati_ && riservati_->contains(chiave_nome(candidato))) continue;
        const int codice = piattaforma::rinomina_senza_sostituire(cartella_, temporaneo_, candidato);
        if (codice == 0) {
            percorso_ = cartella_.percorso / percorso_da_testo(candidato);
            // Kept so that a caller can pass it to numera_da for the next file of the same name
            // and spare the attempts on names already taken.
            numero_ = n;
            completato_ = true;
            return std::nullopt;
        }
        // Only a taken name moves on to the next number; another error would recur, so it ends the
        // search.
        if (causa_di(codice) != Causa::esiste_gia) {
            return errore_di_sistema(SCRITTURA, cartella_.percorso / percorso_da_testo(candidato), codice);
        }
    }
}

// The order matters: the data is flushed while the handle is open, then the file is closed, then
// renamed, so the final name never refers to contents not yet flushed. Neither numbering nor
// `riservati_` plays a part here.
Fallimento FileUscita::chiudi_al_posto(Sostituzione sostituzione) {
    if (const int codice = piattaforma::svuota_su_disco(fd_.get())) {
        return errore_di_sistema(SCRITTURA, destinazione(), codice);
    }
    if (const int codice = fd_.chiudi()) return errore_di_sistema(SCRITTURA, destinazione(), codice);
    const int codice = sostituzione == Sostituzione::ammessa
                           ? piattaforma::rinomina_sostituendo(cartella_, temporaneo_, nome_)
                           : piattaforma::rinomina_senza_sostituire(cartella_, temporaneo_, nome_);
    if (codice) return errore_di_sistema(SCRITTURA, destinazione(), codice);
    percorso_ = destinazione();
    // The file has its name from here on, so the destructor must leave it alone; the step that
    // follows does not change the result.
    completato_ = true;
    piattaforma::rendi_durevoli_i_nomi(cartella_);
    return std::nullopt;
}

Esito<FileUscita> crea_file_libero(const Cartella& cartella, const std::string& nome,
                                   std::shared_ptr<const std::set<std::string>> riservati) {
    for (;;) {
        std::string temporaneo = nome_temporaneo();
        Descrittore fd = piattaforma::crea_temporaneo(cartella, temporaneo);
        if (fd.valido()) {
            // The folder is copied with its shared descriptor, so it stays open as long as the
            // file object needs it for the rename or the removal.
            return FileUscita(std::move(fd), cartella, std::move(temporaneo), nome_di_sistema(nome),
                              std::move(riservati));
        }
        const int codice = piattaforma::ultimo_codice();
        // Only a leftover of an earlier process with this same id.
        if (causa_di(codice) != Causa::esiste_gia)
            return errore_di_sistema(SCRITTURA, cartella.percorso / percorso_da_testo(nome), codice);
    }
}

// Creating the folder is also the test of whether the name is free, so two runs cannot both get
// the same one. An existing folder is passed over even when empty.
Esito<Cartella> crea_cartella_libera(const Cartella& cartella, const std::string& nome,
                                     std::shared_ptr<const std::set<std::string>> riservati) {
    const std::string richiesto = nome_di_sistema(nome);
    for (unsigned long n = 0;; ++n) {
        const std::string candidato = n == 0 ? richiesto : _nome_cartella_numerato(richiesto, n);
        if (riservati && riservati->contains(chiave_nome(candidato))) continue;
        const int codice = piattaforma::crea_cartella(cartella, candidato);
        // Opened through apri_sottocartella, which refuses a link put in the new folder's place in
        // the meantime.
        if (codice == 0) return apri_sottocartella(cartella, percorso_da_testo(candidato));
        if (causa_di(codice) != Causa::esiste_gia) {
            return errore_di_sistema(CREAZIONE, cartella.percorso / percorso_da_testo(candidato), codice);
        }
    }
}

}  // namespace zomirel::fs
