#include "engine/allegati.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "engine/nomi.h"

namespace zomirel {
namespace {

using std::filesystem::path;

// Folders an archive's entry may lie in, one inside the other.
constexpr std::size_t MAX_LIVELLI = 32;

struct LiberaArchivio {
    void operator()(archive* a) const { archive_read_free(a); }
};

// What one invoice may still write, and how far the names it gave went.
struct Budget {
    std::uint64_t byte = MAX_BYTE_ALLEGATI;
    std::size_t file = MAX_FILE_ALLEGATI;
    std::size_t esclusi = 0;  // plain attachments left out once `file` ran out
    // By folder and name: the first alternative not yet given. Thousands
    // of attachments of one name then cost one try each, not a search
    // through all the names before.
    std::map<std::string, unsigned long> prossimo;
};

// Gives the file its free name, from where the earlier ones of that name stopped.
fs::Fallimento chiudi_numerato(fs::FileUscita& file, const fs::Cartella& cartella, const std::string& nome,
                               Budget& budget) {
    const std::string chiave = testo_percorso(cartella.percorso) + '\n' + chiave_nome(nome_di_sistema(nome));
    unsigned long& prossimo = budget.prossimo[chiave];
    file.numera_da(prossimo);
    if (fs::Fallimento f = file.chiudi()) return f;
    prossimo = file.numero() + 1;
    return std::nullopt;
}

bool e_compresso(std::string_view compressione) {
    const std::string c = minuscolo(compressione);
    return c == "zip" || c == "rar";
}

// One file into `cartella` under its free name; its path, or the reason.
Esito<std::string> scrivi_file(const fs::Cartella& cartella, const std::string& nome, Span contenuto, Budget& budget) {
    Esito<fs::FileUscita> file = fs::crea_file_libero(cartella, nome);
    if (!file.ok()) return Errore{file.errore()};
    if (fs::Fallimento f = file.valore().scrivi(contenuto)) return *f;
    if (fs::Fallimento f = chiudi_numerato(file.valore(), cartella, nome, budget)) return *f;
    return testo_percorso(file.valore().percorso());
}

// The entry's path below the folder, each component made safe; empty when
// nothing is left of it.
std::vector<std::string> componenti_sicure(std::string_view percorso) {
    std::vector<std::string> componenti;
    std::size_t inizio = 0;
    while (inizio <= percorso.size()) {
        const std::size_t fine = std::min(percorso.find_first_of("/\\", inizio), percorso.size());
        const std::string_view parte = percorso.substr(inizio, fine - inizio);
        if (!parte.empty() && parte != "." && parte != "..") componenti.push_back(nome_allegato(parte));
        inizio = fine + 1;
    }
    return componenti;
}

class Scompattatore {
public:
    Scompattatore(const fs::Cartella& cartella, Budget& budget, AllegatiScritti& scritti)
        : cartella_(cartella), budget_(budget), scritti_(scritti) {}

    // Unpacks every entry; the reason it stopped, or nullopt when it read
    // the archive to its end.
    std::optional<std::string> scompatta(const std::vector<std::uint8_t>& dati) {
        std::unique_ptr<archive, LiberaArchivio> a(archive_read_new());
        if (!a) return "memoria insufficiente";
        archive_read_support_format_zip(a.get());
        archive_read_support_format_rar(a.get());
        archive_read_support_format_rar5(a.get());
        if (archive_read_open_memory(a.get(), dati.data(), dati.size()) != ARCHIVE_OK) return motivo(a.get());
        for (;;) {
            archive_entry* voce = nullptr;
            const int esito = archive_read_next_header(a.get(), &voce);
            if (esito == ARCHIVE_EOF) return std::nullopt;
            if (esito < ARCHIVE_WARN) return motivo(a.get());
            if (std::optional<std::string> fermo = voce_(a.get(), voce)) return fermo;
        }
    }

private:
    static std::string motivo(archive* a) {
        const char* testo = archive_error_string(a);
        return testo != nullptr ? std::string("archivio non leggibile: ") + testo : "archivio non leggibile";
    }

    static std::string troppo_grande() {
        return "oltre " + std::to_string(MAX_BYTE_ALLEGATI >> 20) + " MiB una volta estratto";
    }

    static std::string nome_voce(archive_entry* voce) {
        const char* utf8 = archive_entry_pathname_utf8(voce);
        const char* grezzo = utf8 != nullptr ? utf8 : archive_entry_pathname(voce);
        return grezzo != nullptr ? grezzo : "";
    }

    // One entry: a regular file is written, a folder made, anything else
    // left out with a note. A reason to stop the whole archive, or nullopt.
    std::optional<std::string> voce_(archive* a, archive_entry* voce) {
        const std::string nome = nome_voce(voce);
        std::vector<std::string> componenti = componenti_sicure(nome);
        const auto tipo = archive_entry_filetype(voce);
        if (tipo == AE_IFDIR) return std::nullopt;  // made when a file needs it
        if (tipo != AE_IFREG || archive_entry_hardlink(voce) != nullptr) {
            scritti_.note.push_back("Voce dell'archivio non estratta (non è un file ordinario): " + nome);
            return std::nullopt;
        }
        if (componenti.empty() || componenti.size() > MAX_LIVELLI) {
            scritti_.note.push_back("Voce dell'archivio non estratta (nome non utilizzabile): " + nome);
            return std::nullopt;
        }
        if (budget_.file == 0) return "più di " + std::to_string(MAX_FILE_ALLEGATI) + " file";
        // The size the archive declares is checked first: a bomb stops
        // before anything of it is written. What is read is counted too,
        // since the declaration may lie.
        if (archive_entry_size_is_set(voce) != 0 && static_cast<std::uint64_t>(archive_entry_size(voce)) > budget_.byte)
            return troppo_grande();
        const std::string nome_file = componenti.back();
        componenti.pop_back();
        path sotto;
        for (const std::string& c : componenti) sotto /= percorso_da_testo(c);
        Esito<fs::Cartella> dove =
            sotto.empty() ? Esito<fs::Cartella>(cartella_) : fs::apri_sottocartella(cartella_, sotto);
        if (!dove.ok()) return dove.errore();
        return copia_voce(a, dove.valore(), nome_file);
    }

    std::optional<std::string> copia_voce(archive* a, const fs::Cartella& dove, const std::string& nome) {
        Esito<fs::FileUscita> file = fs::crea_file_libero(dove, nome);
        if (!file.ok()) return file.errore();
        std::vector<std::uint8_t> blocco(1 << 16);
        for (;;) {
            const la_ssize_t letti = archive_read_data(a, blocco.data(), blocco.size());
            if (letti == 0) break;
            if (letti < 0) return motivo(a);
            const auto n = static_cast<std::uint64_t>(letti);
            // The file begun is removed with its FileUscita.
            if (n > budget_.byte) return troppo_grande();
            budget_.byte -= n;
            const Span letto(blocco.data(), static_cast<std::size_t>(n));
            if (fs::Fallimento f = file.valore().scrivi(letto)) return f->messaggio;
        }
        if (fs::Fallimento f = chiudi_numerato(file.valore(), dove, nome, budget_)) return f->messaggio;
        --budget_.file;
        scritti_.file.push_back(testo_percorso(file.valore().percorso()));
        return std::nullopt;
    }

    const fs::Cartella& cartella_;
    Budget& budget_;
    AllegatiScritti& scritti_;
};

// The attachment as it is, under its own name, or the archive's name when
// it is an archive that could not be unpacked: that one is written
// whatever the bounds, since it is no bigger than the invoice.
void scrivi_intero(const fs::Cartella& cartella, const AllegatoFattura& allegato, bool archivio, Budget& budget,
                   AllegatiScritti& scritti) {
    std::string nome = nome_allegato(allegato.nome, allegato.formato);
    const std::string estensione = "." + minuscolo(allegato.compressione);
    if (archivio && !finisce_con(nome, estensione)) nome = nome_allegato(nome + estensione);
    if (budget.file == 0 && !archivio) {
        ++budget.esclusi;
        return;
    }
    const Esito<std::string> scritto = scrivi_file(cartella, nome, Span(allegato.contenuto), budget);
    if (!scritto.ok()) {
        scritti.note.push_back("Allegato non estratto: " + allegato.nome + ": " + scritto.errore());
        return;
    }
    if (budget.file > 0) --budget.file;
    scritti.file.push_back(scritto.valore());
}

}  // namespace

AllegatiScritti scrivi_allegati(const fs::Cartella& cartella, const std::string& nome_fattura,
                                const DatiFattura& dati) {
    AllegatiScritti scritti;
    const bool ce_ne_sono =
        std::any_of(dati.corpi.begin(), dati.corpi.end(), [](const CorpoFattura& c) { return !c.allegati.empty(); });
    if (!ce_ne_sono) return scritti;
    const Esito<fs::Cartella> aperta =
        fs::apri_sottocartella(cartella, percorso_da_testo(nome_di_sistema(nome_cartella_allegati(nome_fattura))));
    if (!aperta.ok()) {
        scritti.note.push_back("Allegati non estratti: " + aperta.errore());
        return scritti;
    }
    // What a killed run left there is removed, as in the batch's folders.
    fs::rimuovi_temporanei_lasciati(aperta.valore());
    Budget budget;
    for (const CorpoFattura& corpo : dati.corpi) {
        for (const AllegatoFattura& allegato : corpo.allegati) {
            const bool archivio = e_compresso(allegato.compressione);
            if (archivio) {
                const std::size_t prima = scritti.file.size();
                std::optional<std::string> fermo =
                    Scompattatore(aperta.valore(), budget, scritti).scompatta(allegato.contenuto);
                if (!fermo) continue;
                scritti.note.push_back("Allegato " + allegato.nome + " non estratto per intero (" + *fermo +
                                       "): scritto com'è, compresso; estratti " +
                                       std::to_string(scritti.file.size() - prima) + " file");
            }
            scrivi_intero(aperta.valore(), allegato, archivio, budget, scritti);
        }
    }
    // One note for them all: an invoice may carry thousands.
    if (budget.esclusi > 0) {
        scritti.note.push_back(std::to_string(budget.esclusi) + " allegati non estratti: più di " +
                               std::to_string(MAX_FILE_ALLEGATI) + " file per fattura");
    }
    return scritti;
}

}  // namespace zomirel
