#include "engine/estrazione.h"

#include <algorithm>
#include <map>
#include <new>
#include <set>
#include <stdexcept>
#include <utility>

#include "engine/allegati.h"
#include "engine/base64.h"
#include "engine/busta.h"
#include "engine/cammino.h"
#include "engine/classifica.h"
#include "engine/costanti.h"
#include "engine/file_sistema.h"
#include "engine/firma_separata.h"
#include "engine/integrita.h"
#include "engine/nomi.h"

namespace zomirel {

namespace {

using std::filesystem::path;

template <typename T>
Errore errore_di(const Esito<T>& esito) {
    return esito.motivo();
}

path radice_uscita(const path& root, const std::string& out_dir) {
    return out_dir.empty() ? root / OUTPUT_DIR_NAME : percorso_assoluto(percorso_da_testo(out_dir));
}

// True for `uscita` itself and every folder below it, by plain text.
bool sotto_uscita(const path& cartella, const std::string& uscita_con_separatore) {
    const std::string testo = testo_percorso(cartella);
    return testo.starts_with(uscita_con_separatore) ||
           (testo.size() + 1 == uscita_con_separatore.size() && uscita_con_separatore.starts_with(testo));
}

// Where a file's document or copy goes, below the output root, and the
// path its row shows.
struct Collocazione {
    std::string rel;
    path cartella_rel;  // empty for the output root itself
};

// A file outside the root (its relative path climbs with "..") goes into
// the output root itself: nothing is ever written outside the output root.
Collocazione collocazione_di(const path& file, const path& root) {
    const path rel = file.lexically_relative(root);
    path cartella_rel = file.parent_path().lexically_relative(root);
    Collocazione collocazione;
    collocazione.rel = rel.empty() || rel == "." ? testo_percorso(file.filename()) : testo_percorso(rel);
    const bool nella_radice = cartella_rel.empty() || cartella_rel == "." || *cartella_rel.begin() == "..";
    if (!nella_radice) collocazione.cartella_rel = std::move(cartella_rel);
    return collocazione;
}

// True when `dentro` lies in `cartella` or is it, component by component.
bool dentro_di(const path& dentro, const path& cartella) {
    return std::mismatch(cartella.begin(), cartella.end(), dentro.begin(), dentro.end()).first == cartella.end();
}

// The document of an envelope that lies in the mapped input is copied from
// the file by the kernel, so a large document is never paged into memory.
fs::Fallimento scrivi_documento(fs::FileUscita& uscita, const fs::Sorgente& sorgente, const fs::Contenuto& contenuto,
                                Span documento) {
    if (const std::optional<fs::Posizione> inizio = contenuto.posizione_mappata(documento)) {
        return uscita.copia_da(sorgente, *inizio, static_cast<fs::Posizione>(documento.size()));
    }
    return uscita.scrivi(documento);
}

// One batch over a list against its root and output root. Output folders
// are opened by handle, one level at a time, from the output root; each
// file's folder is opened again when it was left, so that the files after a
// removal of the output still find their place.
class Lotto {
public:
    Lotto(path root, path uscita, const OpzioniEstrazione& opzioni)
        : root_(std::move(root)),
          uscita_(std::move(uscita)),
          radice_scelta_(!opzioni.out_dir.empty()),
          copia_altri_(opzioni.copia_altri),
          verifica_(opzioni.verifica_integrita),
          estrai_pec_(opzioni.estrai_pec),
          firme_separate_(opzioni.firme_separate),
          allegati_(opzioni.estrai_allegati),
          fatture_(opzioni.leggi_fatture || opzioni.estrai_allegati) {}

    // Opens the output root and checks, before anything is written, that no
    // folder the batch will write to is a link; works out the positions and
    // the names that folders of the batch keep.
    fs::Fallimento prepara(const std::vector<path>& file_list) {
        if (fs::Fallimento f = apri_radice()) return f;
        collocazioni_.reserve(file_list.size());
        const path* ultima = nullptr;
        for (const path& file : file_list) {
            collocazioni_.push_back(collocazione_di(file, root_));
            const path& cartella = collocazioni_.back().cartella_rel;
            if (!scrive_qualcosa(file) || (ultima != nullptr && *ultima == cartella)) continue;
            ultima = &cartella;
            if (!riserva(cartella)) continue;
            if (fs::Fallimento f = fs::controlla_collegamenti(*radice_, cartella)) return f;
        }
        return std::nullopt;
    }

    // A file that needs more memory than the process can have fails alone,
    // once what it held is released: its row says so and the batch goes on.
    RigaRisultato elabora(std::size_t i, const path& file) {
        try {
            return elabora_file(collocazioni_[i], file);
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) {
        }
        return {Stato::ERRORE, collocazioni_[i].rel, "Memoria insufficiente per questo file", {}, std::nullopt};
    }

    std::vector<RigaPec> prendi_messaggi_pec() { return std::move(messaggi_pec_); }

private:
    // The row of the file, then what the options add beside it, which
    // leaves the row's status as it is.
    RigaRisultato elabora_file(const Collocazione& collocazione, const path& file) {
        RigaRisultato riga = elabora_documento(collocazione, file);
        const std::string nome = testo_percorso(file.filename());
        if (firme_separate_ && riga.stato != Stato::ERRORE && e_firma_separata(nome)) {
            leggi_firma_separata(file, nome, riga);
        }
        if (estrai_pec_ && e_messaggio(nome)) messaggi_pec_.push_back(estrai_pec(collocazione, file, riga.rel));
        return riga;
    }

    static bool e_messaggio(const std::string& nome) { return finisce_con(nome, ".eml"); }
    static bool e_firma_separata(const std::string& nome) { return nome.size() > 4 && finisce_con(nome, ".p7s"); }

    RigaPec estrai_pec(const Collocazione& collocazione, const path& file, const std::string& rel) {
        RigaPec riga;
        const Esito<fs::Cartella> destinazione = cartella(collocazione.cartella_rel);
        const Esito<fs::Sorgente> sorgente = fs::apri_sorgente(file);
        const Esito<fs::Contenuto> contenuto =
            sorgente.ok() ? fs::leggi_contenuto(sorgente.valore()) : Esito<fs::Contenuto>(errore_di(sorgente));
        if (!destinazione.ok() || !contenuto.ok()) {
            riga.note.push_back(destinazione.ok() ? contenuto.errore() : destinazione.errore());
        } else {
            riga = estrai_messaggio(contenuto.valore().dati(), testo_percorso(file.filename()), destinazione.valore(),
                                    riservati_in(collocazione.cartella_rel), verifica_);
        }
        riga.rel = rel;
        return riga;
    }

    // The signers of a .p7s, checked against the document of its name
    // beside it; a document that cannot be read counts as absent.
    void leggi_firma_separata(const path& file, const std::string& nome, RigaRisultato& riga) {
        const Esito<fs::Sorgente> firma = fs::apri_sorgente(file);
        const Esito<fs::Contenuto> busta =
            firma.ok() ? fs::leggi_contenuto(firma.valore()) : Esito<fs::Contenuto>(errore_di(firma));
        if (!busta.ok()) return;
        const std::string documento = nome.substr(0, nome.size() - 4);
        const Esito<fs::Sorgente> sorgente = fs::apri_sorgente(file.parent_path() / percorso_da_testo(documento));
        const Esito<fs::Contenuto> contenuto =
            sorgente.ok() ? fs::leggi_contenuto(sorgente.valore()) : Esito<fs::Contenuto>(errore_di(sorgente));
        const std::optional<Span> dati = contenuto.ok() ? std::optional<Span>(contenuto.valore().dati()) : std::nullopt;
        riga.firme = firmatari_separati(busta.valore().dati(), verifica_, dati);
        riga.firma_separata_di = documento;
    }

    RigaRisultato elabora_documento(const Collocazione& collocazione, const path& file) {
        const std::string nome = testo_percorso(file.filename());
        RigaRisultato riga{Stato::SALTATO, collocazione.rel, {}, {}, std::nullopt};
        const bool firmato = e_nome_firmato(nome);
        if (!firmato && !copia_altri_) return riga;
        Esito<std::string> scritto = firmato ? estrai(file, collocazione.cartella_rel, _senza_p7m(nome), riga)
                                             : copia(file, collocazione.cartella_rel, nome, riga);
        if (!scritto.ok()) return {Stato::ERRORE, std::move(riga.rel), scritto.errore(), {}, std::nullopt};
        riga.stato = firmato ? Stato::ESTRATTO : Stato::COPIATO;
        riga.out_path = std::move(scritto).valore();
        return riga;
    }

    bool scrive_qualcosa(const path& file) const {
        const std::string nome = testo_percorso(file.filename());
        return copia_altri_ || e_nome_firmato(nome) || (estrai_pec_ && e_messaggio(nome));
    }

    // A folder the user named may be a link; the one derived beside the
    // source may not.
    fs::Fallimento apri_radice() {
        Esito<fs::Cartella> radice = fs::apri_radice_uscita(uscita_, radice_scelta_);
        if (!radice.ok()) return radice.motivo();
        radice_ = std::move(radice).valore();
        ultima_.reset();
        return std::nullopt;
    }

    // Records that the batch mirrors `cartella` and every folder above it,
    // so that no document takes one of their names first. False when it
    // was recorded already.
    bool riserva(const path& cartella) {
        bool nuova = false;
        for (path figlio = cartella; !figlio.empty(); figlio = figlio.parent_path()) {
            std::shared_ptr<std::set<std::string>>& nomi = riservati_[testo_percorso(figlio.parent_path())];
            if (!nomi) nomi = std::make_shared<std::set<std::string>>();
            if (!nomi->insert(chiave_nome(testo_percorso(figlio.filename()))).second) break;
            nuova = true;
        }
        return nuova || cartella.empty();
    }

    std::shared_ptr<const std::set<std::string>> riservati_in(const path& cartella_rel) const {
        const auto trovati = riservati_.find(testo_percorso(cartella_rel));
        return trovati == riservati_.end() ? nullptr : trovati->second;
    }

    // The output folder `cartella_rel`, opened from the nearest folder
    // already open: files of one folder follow each other in a walk, and
    // its subfolders come right after. A folder is cleared of the leftovers
    // of a killed run the first time the batch comes to it.
    Esito<fs::Cartella> cartella(const path& cartella_rel) {
        if (ultima_ && ultima_rel_ == cartella_rel) return *ultima_;
        const bool sotto_ultima = ultima_ && dentro_di(cartella_rel, ultima_rel_);
        Esito<fs::Cartella> aperta =
            fs::apri_sottocartella(sotto_ultima ? *ultima_ : *radice_,
                                   sotto_ultima ? cartella_rel.lexically_relative(ultima_rel_) : cartella_rel);
        if (!aperta.ok()) return aperta;
        if (pulite_.insert(testo_percorso(cartella_rel)).second) fs::rimuovi_temporanei_lasciati(aperta.valore());
        ultima_ = aperta.valore();
        ultima_rel_ = cartella_rel;
        return aperta;
    }

    // A file that cannot be created is tried once more after the output
    // root and its folder are opened again: they may have been removed
    // while the batch ran.
    Esito<fs::FileUscita> crea_uscita(const path& cartella_rel, const std::string& nome) {
        Esito<fs::Cartella> destinazione = cartella(cartella_rel);
        if (destinazione.ok()) {
            Esito<fs::FileUscita> uscita =
                fs::crea_file_libero(destinazione.valore(), nome, riservati_in(cartella_rel));
            if (uscita.ok()) return uscita;
        }
        if (fs::Fallimento f = apri_radice()) return *f;
        destinazione = cartella(cartella_rel);
        if (!destinazione.ok()) return errore_di(destinazione);
        return fs::crea_file_libero(destinazione.valore(), nome, riservati_in(cartella_rel));
    }

    Esito<std::string> estrai(const path& file, const path& cartella_rel, const std::string& nome_documento,
                              RigaRisultato& riga) {
        if (const Esito<fs::Cartella> c = cartella(cartella_rel); !c.ok()) return errore_di(c);
        const Esito<fs::Sorgente> sorgente = fs::apri_sorgente(file);
        if (!sorgente.ok()) return errore_di(sorgente);
        const Esito<fs::Contenuto> contenuto = fs::leggi_contenuto(sorgente.valore());
        if (!contenuto.ok()) return errore_di(contenuto);
        // Decoded once: the signers are read from the same envelope.
        const Bytes dati = _forse_base64(Bytes::di(contenuto.valore().dati()));
        BusteAttraversate buste;
        const Esito<Bytes> documento = _estrai_decodificati(dati, 0, verifica_ ? &buste : nullptr);
        if (!documento.ok()) return errore_di(documento);
        Esito<fs::FileUscita> uscita = crea_uscita(cartella_rel, nome_documento);
        if (!uscita.ok()) return errore_di(uscita);
        fs::FileUscita& file_uscita = uscita.valore();
        if (fs::Fallimento f =
                scrivi_documento(file_uscita, sorgente.valore(), contenuto.valore(), documento.valore().vista)) {
            return *f;
        }
        if (verifica_) {
            FirmeVerificate verificate = firme_verificate(buste);
            riga.firme = std::move(verificate.firme);
            riga.marche = std::move(verificate.marche);
        } else {
            riga.firme = estrai_info_firma(dati.vista);
        }
        // Checked last: the signers are read from the source too.
        if (fs::Fallimento f = contenuto.valore().verifica(sorgente.valore())) return *f;
        if (fs::Fallimento f = file_uscita.chiudi()) return *f;
        leggi_se_fattura(cartella_rel, file_uscita.percorso(), documento.valore().vista, riga);
        return testo_percorso(file_uscita.percorso());
    }

    // An invoice just written is read, and its attachments written beside
    // it; what fails here goes into the row's `fattura`, never into its
    // status: the document itself is there.
    void leggi_se_fattura(const path& cartella_rel, const path& scritto, Span contenuto, RigaRisultato& riga) {
        const std::string nome = testo_percorso(scritto.filename());
        if (!fatture_ || !e_fattura_elettronica(nome, contenuto)) return;
        FatturaLetta letta;
        Esito<DatiFattura> dati = leggi_fattura(contenuto, allegati_);
        if (!dati.ok()) {
            letta.errore = dati.errore();
        } else {
            if (allegati_) {
                const Esito<fs::Cartella> destinazione = cartella(cartella_rel);
                if (destinazione.ok()) {
                    letta.allegati = scrivi_allegati(destinazione.valore(), nome, dati.valore());
                } else {
                    letta.allegati.note.push_back("Allegati non estratti: " + destinazione.errore());
                }
            }
            for (CorpoFattura& corpo : dati.valore().corpi) {
                for (AllegatoFattura& allegato : corpo.allegati) std::vector<std::uint8_t>().swap(allegato.contenuto);
            }
            letta.dati = std::move(dati).valore();
        }
        riga.fattura = std::move(letta);
    }

    Esito<std::string> copia(const path& file, const path& cartella_rel, const std::string& nome, RigaRisultato& riga) {
        if (const Esito<fs::Cartella> c = cartella(cartella_rel); !c.ok()) return errore_di(c);
        const Esito<fs::Sorgente> sorgente = fs::apri_sorgente(file);
        if (!sorgente.ok()) return errore_di(sorgente);
        Esito<fs::FileUscita> uscita = crea_uscita(cartella_rel, nome);
        if (!uscita.ok()) return errore_di(uscita);
        fs::FileUscita& copia = uscita.valore();
        const fs::Sorgente& origine = sorgente.valore();
        if (fs::Fallimento f = copia.copia_da(origine, 0, origine.dimensione())) return *f;
        if (fs::Fallimento f = fs::verifica_invariata(origine)) return *f;
        if (fs::Fallimento f = fs::copia_metadati(origine, copia)) return *f;
        if (fs::Fallimento f = copia.chiudi()) return *f;
        if (fatture_ && finisce_con(nome, ".xml")) {
            const Esito<fs::Contenuto> contenuto = fs::leggi_contenuto(origine);
            if (contenuto.ok()) leggi_se_fattura(cartella_rel, copia.percorso(), contenuto.valore().dati(), riga);
        }
        return testo_percorso(copia.percorso());
    }

    path root_;
    path uscita_;
    bool radice_scelta_;
    bool copia_altri_;
    bool verifica_;
    bool estrai_pec_;
    bool firme_separate_;
    std::vector<RigaPec> messaggi_pec_;
    bool allegati_;
    bool fatture_;
    std::vector<Collocazione> collocazioni_;
    std::optional<fs::Cartella> radice_;
    std::optional<fs::Cartella> ultima_;
    path ultima_rel_;
    std::set<std::string> pulite_;
    std::map<std::string, std::shared_ptr<std::set<std::string>>> riservati_;
};

void conta(RisultatoEstrazione& risultato, Stato stato) {
    switch (stato) {
        case Stato::ESTRATTO: ++risultato.estratti; break;
        case Stato::COPIATO: ++risultato.copiati; break;
        case Stato::SALTATO: ++risultato.saltati; break;
        case Stato::ERRORE: ++risultato.errori; break;
    }
}

// The longest common path of absolute paths, component by component.
path percorso_comune(const std::vector<path>& percorsi) {
    path comune = percorsi.front();
    for (const path& percorso : percorsi) {
        auto [fine_comune, fine_percorso] =
            std::mismatch(comune.begin(), comune.end(), percorso.begin(), percorso.end());
        path prefisso;
        for (auto it = comune.begin(); it != fine_comune; ++it) prefisso /= *it;
        comune = std::move(prefisso);
    }
    return comune;
}

path radice_della_selezione(const std::vector<path>& percorsi) {
    if (percorsi.empty()) return percorso_assoluto(".");
    if (percorsi.size() == 1) return percorsi.front().parent_path();
    path comune = percorso_comune(percorsi);
    std::error_code errore;
    // All entries are the same file: the root is its folder.
    if (std::find(percorsi.begin(), percorsi.end(), comune) != percorsi.end() &&
        !std::filesystem::is_directory(comune, errore)) {
        return comune.parent_path();
    }
    return comune;
}

}  // namespace

std::string_view nome_stato(Stato stato) {
    switch (stato) {
        case Stato::ESTRATTO: return "ESTRATTO";
        case Stato::COPIATO: return "COPIATO";
        case Stato::SALTATO: return "SALTATO";
        case Stato::ERRORE: break;
    }
    return "ERRORE";
}

Esito<RisultatoEstrazione> _elabora_lista(const path& root, const std::vector<path>& file_list,
                                          const OpzioniEstrazione& opzioni) {
    const path uscita = radice_uscita(root, opzioni.out_dir);
    Lotto lotto(root, uscita, opzioni);
    if (fs::Fallimento f = lotto.prepara(file_list)) return *f;
    RisultatoEstrazione risultato;
    risultato.percorso_uscita = testo_percorso(uscita);
    risultato.cartella_origine = testo_percorso(root);
    risultato.totale = file_list.size();
    for (std::size_t i = 0; i < file_list.size(); ++i) {
        if (opzioni.cancel_event && opzioni.cancel_event->load()) {
            risultato.annullato = true;
            break;
        }
        RigaRisultato riga = lotto.elabora(i, file_list[i]);
        conta(risultato, riga.stato);
        risultato.righe.push_back(std::move(riga));
        if (opzioni.progress_callback) opzioni.progress_callback(i + 1, risultato.totale, risultato.righe.back().rel);
    }
    risultato.messaggi_pec = lotto.prendi_messaggi_pec();
    return risultato;
}

Esito<RisultatoEstrazione> elabora_cartella(const path& cartella_origine, const OpzioniEstrazione& opzioni) {
    const path root = percorso_assoluto(cartella_origine);
    std::string uscita = testo_percorso(radice_uscita(root, opzioni.out_dir));
    if (uscita.back() != SEPARATORE) uscita += SEPARATORE;
    const std::vector<path> lista = elenca_albero(root, [&](const path& cartella) {
        return contiene_cartella_uscita(cartella) || sotto_uscita(cartella, uscita);
    });
    return _elabora_lista(root, lista, opzioni);
}

Esito<RisultatoEstrazione> elabora_files(const std::vector<path>& paths, const OpzioniEstrazione& opzioni) {
    std::vector<path> percorsi;
    for (const path& p : paths) {
        if (!p.empty()) percorsi.push_back(percorso_assoluto(p));
    }
    return _elabora_lista(radice_della_selezione(percorsi), percorsi, opzioni);
}

Esito<RisultatoEstrazione> elabora_file(const path& file_path, const OpzioniEstrazione& opzioni) {
    return elabora_files({file_path}, opzioni);
}

}  // namespace zomirel
