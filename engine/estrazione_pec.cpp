/*
 * Turns one mail message into a RigaPec and a folder of its attachments. estrai_messaggio parses
 * the bytes, reads the certification data, optionally checks the provider's signature, then hands
 * the original message to a Scrittura that walks it recursively. Once the message itself has been
 * parsed, a failure becomes a note in the record and the remaining steps still run. The nested
 * writers share that one list of notes.
 */
#include "engine/estrazione_pec.h"

#include <algorithm>
#include <utility>

#include "engine/busta.h"
#include "engine/file_sistema.h"
#include "engine/firma_separata.h"
#include "engine/nomi.h"
#include "engine/posta.h"

namespace zomirel {
namespace {

// Room left in a folder's name for " (999)" and for what Windows adds.
constexpr std::size_t NOME_CARTELLA_MASSIMO = 200;

// "12/03/2024" and "10:15:00" as "2024-03-12 10.15"; empty unless both
// have that form.
std::string data_di_certificazione(const DatiCert& dati) {
    const std::string& g = dati.giorno;
    const std::string& o = dati.ora;
    const auto cifre = [](const std::string& t, std::initializer_list<std::size_t> posti) {
        for (const std::size_t p : posti) {
            if (p >= t.size() || t[p] < '0' || t[p] > '9') return false;
        }
        return true;
    };
    // The length is tested first, so the fixed positions read after it exist. The year goes first,
    // so folder names sort by date.
    if (g.size() != 10 || g[2] != '/' || g[5] != '/' || !cifre(g, {0, 1, 3, 4, 6, 7, 8, 9})) return {};
    // Five characters are enough because the seconds are dropped: "10:15:00" gives "10.15". The
    // dot replaces a colon, which Windows refuses in file names.
    if (o.size() < 5 || o[2] != ':' || !cifre(o, {0, 1, 3, 4})) return {};
    return g.substr(6, 4) + "-" + g.substr(3, 2) + "-" + g.substr(0, 2) + " " + o.substr(0, 2) + "." + o.substr(3, 2);
}

// `nome` made safe, its stem cut where the whole would not fit a name.
std::string nome_di_allegato(const std::string& nome) {
    std::string sicuro = nome_accettabile(nome);
    if (sicuro.size() <= NOME_MASSIMO) return sicuro;
    // The extension may take at most half of the limit, so the subtraction below cannot wrap and
    // the stem keeps at least the other half.
    const std::size_t estensione = std::min(lunghezza_estensione(sicuro), NOME_MASSIMO / 2);
    const std::string coda = sicuro.substr(sicuro.size() - estensione);
    return nome_accettabile(sicuro.substr(0, fine_carattere(sicuro, NOME_MASSIMO - coda.size())) + coda);
}

// One message's attachments written into one folder, made the first time
// something is written; messages inside it get folders of their own in it.
class Scrittura {
public:
    Scrittura(const fs::Cartella& base, std::string nome, std::shared_ptr<const std::set<std::string>> riservati,
              std::vector<std::string>& note)
        : base_(base), nome_(std::move(nome)), riservati_(std::move(riservati)), note_(note) {}

    // Attachments come first, then inner messages, each through a temporary writer whose base is
    // this folder. This folder is therefore opened even when the message has no attachment of its
    // own, and without it no inner message can be placed.
    void scrivi(const MessaggioPosta& messaggio) {
        for (const AllegatoPosta& allegato : messaggio.allegati) scrivi_allegato(allegato);
        for (const MessaggioPosta& interno : messaggio.messaggi) {
            if (!apri()) return;
            Scrittura(*cartella_, nome_cartella_messaggio(interno.data, interno.oggetto, "messaggio allegato"), nullptr,
                      note_)
                .scrivi(interno);
        }
    }

    // The folder's path, empty when nothing was written.
    std::string percorso() const { return cartella_ ? testo_percorso(cartella_->percorso) : std::string(); }

private:
    // Creates the folder on first use. A failure is remembered, so it is noted once and not
    // retried for each remaining attachment.
    bool apri() {
        if (cartella_) return true;
        if (fallita_) return false;
        Esito<fs::Cartella> creata = fs::crea_cartella_libera(base_, nome_, riservati_);
        if (!creata.ok()) {
            note_.push_back(creata.errore());
            fallita_ = true;
            return false;
        }
        cartella_ = std::move(creata).valore();
        return true;
    }

    // A signed attachment gives its document, as any signed file of the
    // batch; one that does not unwrap is written as it came.
    void scrivi_allegato(const AllegatoPosta& allegato) {
        const std::string nome = allegato.nome.empty() ? "allegato" : allegato.nome;
        if (e_nome_firmato(nome)) {
            const Esito<Bytes> documento = _estrai_contenuto(allegato.dati, 0);
            if (documento.ok()) return scrivi_file(_senza_p7m(nome), documento.valore().vista);
            // The reason for the failed unwrapping is noted, then control falls through to write
            // the original bytes under the full signed name.
            note_.push_back(nome + ": " + documento.errore());
        }
        scrivi_file(nome, allegato.dati.vista);
    }

    void scrivi_file(const std::string& nome, Span dati) {
        if (!apri()) return;
        Esito<fs::FileUscita> uscita = fs::crea_file_libero(*cartella_, nome_di_allegato(nome));
        // A failed creation fills `fallito` too, so the close below, which needs a valid file, is
        // skipped.
        fs::Fallimento fallito = uscita.ok() ? uscita.valore().scrivi(dati) : Errore{uscita.errore()};
        if (!fallito) fallito = uscita.valore().chiudi();
        if (fallito) note_.push_back(fallito->messaggio);
    }

    // Base folder and notes are held by reference: both must outlive the writer.
    const fs::Cartella& base_;
    std::string nome_;
    std::shared_ptr<const std::set<std::string>> riservati_;
    std::vector<std::string>& note_;
    std::optional<fs::Cartella> cartella_;
    bool fallita_ = false;
};

}  // namespace

// With "2024-03-12 10.15" and "Offerta" the name is "2024-03-12 10.15 - Offerta". An empty subject
// gives way to `riserva`, and an empty date leaves the title alone.
std::string nome_cartella_messaggio(const std::string& data, const std::string& oggetto, const std::string& riserva) {
    const std::string titolo = oggetto.empty() ? riserva : oggetto;
    std::string nome = data.empty() ? titolo : data + " - " + titolo;
    nome = nome_accettabile(nome.substr(0, fine_carattere(nome, NOME_CARTELLA_MASSIMO)));
    return nome;
}

// Leaves `rel` unset for the caller to fill in.
RigaPec estrai_messaggio(Span eml, const std::string& nome, const fs::Cartella& destinazione,
                         std::shared_ptr<const std::set<std::string>> riservati, bool verifica) {
    RigaPec riga;
    Esito<LetturaPosta> letta = leggi_posta(eml);
    if (!letta.ok()) {
        riga.note.push_back(letta.errore());
        return riga;
    }
    const LetturaPosta& posta = letta.valore();
    if (posta.daticert) {
        Esito<DatiCert> dati = leggi_daticert(posta.daticert->vista);
        if (dati.ok()) {
            riga.dati = std::move(dati).valore();
        } else {
            riga.note.push_back(dati.errore());
        }
    } else {
        riga.note.push_back("messaggio senza daticert.xml: non è PEC");
    }
    // Needs the certification data to be present, not readable: the signature is judged even when
    // parsing it failed.
    if (verifica && posta.daticert) {
        riga.firma_gestore =
            posta.firma
                ? verdetto_complessivo(firmatari_separati(posta.firma->busta.vista, true, posta.firma->contenuto.vista))
                : Integrita{StatoIntegrita::NON_VERIFICABILE, "firma del gestore assente"};
    }
    if (posta.originale) {
        // The certification data names the original message more reliably
        // than its own headers, which the sender wrote.
        const bool certificata = riga.dati && !riga.dati->oggetto.empty();
        // Date and subject fall back separately: a malformed certified date takes the header's
        // date while the certified subject is still used.
        const std::string data = riga.dati ? data_di_certificazione(*riga.dati) : std::string();
        Scrittura scrittura(destinazione,
                            nome_cartella_messaggio(data.empty() ? posta.originale->data : data,
                                                    certificata ? riga.dati->oggetto : posta.originale->oggetto,
                                                    nome.substr(0, nome.size() - lunghezza_estensione(nome))),
                            std::move(riservati), riga.note);
        scrittura.scrivi(*posta.originale);
        // Asked after writing, since the folder exists only from the first write.
        riga.cartella = scrittura.percorso();
    }
    riga.note.insert(riga.note.end(), posta.avvisi.begin(), posta.avvisi.end());
    return riga;
}

}  // namespace zomirel
