// ZoMirelApp: the extraction run. Starting it from the preferences, its
// worker thread with the batch and the finishing actions, the progress
// view, cancelling, the end step, and closing the window during a run.
#include "ui/finestra/corsa.h"

#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <QCloseEvent>
#include <QPushButton>

#include "engine/estrazione.h"
#include "engine/utf8_percorsi.h"
#include "reports/registro_pec.h"
#include "reports/registro_fatture.h"
#include "services/log.h"
#include "services/preferenze.h"
#include "ui/aspetto/stile.h"
#include "ui/contenuti/testi.h"
#include "ui/finestra/finestra.h"
#include "ui/finestra/posta.h"
#include "ui/finestra/vista_avanzamento.h"
#include "ui/finestra/vista_risultato.h"

namespace zomirel {

// Step 1 of 3 gives a fraction of 0.333 and 33 percent, as the cast cuts the decimals; step 3 of 3
// gives 100. A total of zero counts as complete, which avoids dividing by zero. Only the file name
// of `rel` is kept for display.
PassoAvanzamento passo_avanzamento(std::size_t i, std::size_t totale, const std::string& rel) {
    PassoAvanzamento passo;
    passo.frazione = totale == 0 ? 1.0 : static_cast<double>(i) / static_cast<double>(totale);
    passo.percento = static_cast<int>(passo.frazione * 100);
    passo.nome = qs_percorso(std::filesystem::path(rel).filename());
    return passo;
}

// Runs `corpo` on a detached thread and tracks its end through a flag, a mutex and a condition
// variable, since a detached thread cannot be joined. `attendi` is the other half.
void FineCorsa::avvia(std::function<void()> corpo) {
    {
        const std::lock_guard blocco(stato_->blocco);
        // Raised before the thread exists, so that an `attendi` called straight after `avvia`
        // already waits.
        stato_->in_corso = true;
    }
    try {
        // The thread captures its own copy of `stato_` and not `this`, and uses that copy to
        // signal the end.
        std::thread([stato = stato_, corpo = std::move(corpo)] {
            try {
                corpo();
            } catch (...) {
                // The body reports its own failures; the end is signalled regardless.
            }
            {
                const std::lock_guard blocco(stato->blocco);
                stato->in_corso = false;
            }
            stato->finita.notify_all();
        }).detach();
    } catch (...) {
        // The thread could not be created, so nobody else would lower the flag and `attendi` would
        // block forever. The caller still gets the exception.
        const std::lock_guard blocco(stato_->blocco);
        stato_->in_corso = false;
        throw;
    }
}

// Returns at once when no run is in progress; the predicate also covers spurious wake-ups. It must
// not be called from within `corpo`, which would wait for its own end.
void FineCorsa::attendi() const {
    std::unique_lock blocco(stato_->blocco);
    stato_->finita.wait(blocco, [this] { return !stato_->in_corso; });
}

// Starts a run on the current selection. The checks and the folder choice come first, so returning
// early leaves the window as it was. Everything the worker needs is then gathered in
// `ParametriCorsa`, the window is switched to its busy state and the thread is started.
void ZoMirelApp::_go() {
    const bool selezione_pronta = (_mode == "dir" && _sel_dir) || (_mode == "files" && !_sel_files.empty());
    if (_elaborando || !selezione_pronta) {
        return;
    }
    std::optional<std::string> uscita = _cartella_uscita();
    // No value means the picker was cancelled; an empty string is a valid answer and means no
    // separate output folder.
    if (!uscita) {
        return;
    }
    // A new flag for each run, so an earlier cancel cannot stop this one. The window and the
    // worker share it.
    auto cancel_event = std::make_shared<std::atomic<bool>>(false);
    // The selection and preferences are copied, so later changes in the window do not alter a run
    // in progress. `*_mode` is valid here because the check above matched it against a value.
    ParametriCorsa parametri{.modo = *_mode,
                             .files = _sel_files,
                             .cartella = _sel_dir.value_or(std::filesystem::path()),
                             .out_dir = std::move(*uscita),
                             .copia_altri = pref_flag(_prefs, "copia_altri"),
                             .verifica_integrita = pref_flag(_prefs, "verifica_integrita"),
                             .estrai_pec = pref_flag(_prefs, "estrai_pec"),
                             .firme_separate = pref_flag(_prefs, "firme_separate"),
                             .estrai_allegati = pref_flag(_prefs, "estrai_allegati"),
                             .registro_fatture = pref_flag(_prefs, "registro_fatture"),
                             .cancel_event = cancel_event};
    _elaborando = true;
    _blocca_controlli(true);
    btn_go->setEnabled(false);
    btn_go->setText(qs(L("busy")));
    // Moved only now, after `parametri` has taken its own copy of the pointer.
    _cancel_event = std::move(cancel_event);
    _result.reset();
    _registri.clear();
    // The earlier result goes with the buttons that keep it.
    _vista_risultato().svuota();
    _show_progress();
    try {
        _corsa.avvia([this, parametri = std::move(parametri)] { _work(parametri); });
    } catch (const std::system_error& errore) {
        // No thread for the batch: it fails as a whole.
        _log(std::string("ERRORE estrazione: ") + errore.what());
        _show_error(errore.what());
        // The worker normally posts this step; without a thread it has to be called here, or the
        // controls would stay locked.
        _fine_elaborazione();
    }
}

// Mode "fissa" returns the saved folder if it still exists; otherwise it asks and saves the new
// choice. Mode "chiedi" asks at each run and saves nothing. Any other mode returns an empty string
// without asking.
std::optional<std::string> ZoMirelApp::_cartella_uscita() {
    const std::string modo = pref_out_mode(_prefs);
    if (modo == "fissa") {
        const std::string salvata = pref_testo(_prefs, "out_dir");
        std::error_code errore;
        // With the error code overload a folder that cannot be reached counts as missing and leads
        // to the picker, instead of throwing.
        if (!salvata.empty() && std::filesystem::is_directory(percorso_di(qs(salvata)), errore)) {
            return salvata;
        }
    } else if (modo != "chiedi") {
        return std::string();
    }
    const QString scelta = _opzioni.selettori.cartella_uscita(this, qs(L("out_scegli_title")));
    if (scelta.isEmpty()) {
        return std::nullopt;
    }
    std::string cartella = scelta.toStdString();
    if (modo == "fissa") {
        _prefs.imposta("out_dir", cartella);
        _sp(_prefs);
    }
    return cartella;
}

void ZoMirelApp::_blocca_controlli(bool blocca) {
    for (QPushButton* controllo : {btn_file, btn_dir, btn_rec}) {
        try {
            controllo->setEnabled(!blocca);
        } catch (...) {
            // The others are still locked or unlocked.
        }
    }
    if (blocca) {
        btn_clear->setEnabled(false);
    } else {
        // Unlocking does not simply enable the clear button: its state is left to
        // `_aggiorna_pulisci`.
        _aggiorna_pulisci();
    }
}

void ZoMirelApp::_show_progress() {
    _clear_status();
    pf->azzera(qs(L("cancel")));
    pf->show();
}

// Body of the worker thread. Progress, result and errors reach the window as calls posted through
// `_posta`. A failure returned by the batch and an exception both end up in `errore`, so they are
// logged and shown in the same way.
void ZoMirelApp::_work(const ParametriCorsa& parametri) {
    std::optional<std::string> errore;
    try {
        _log("Estrazione avviata: modo=" + parametri.modo +
             " out=" + (parametri.out_dir.empty() ? std::string("accanto") : parametri.out_dir));
        const OpzioniEstrazione opzioni{
            .progress_callback =
                [this](std::size_t i, std::size_t totale, const std::string& rel) {
                    // The step is computed here and captured by value, so the posted call does not
                    // depend on `rel` still being alive when it runs.
                    _posta->invia([this, passo = passo_avanzamento(i, totale, rel)] { pf->mostra_passo(passo); });
                },
            .cancel_event = parametri.cancel_event,
            .out_dir = parametri.out_dir,
            .copia_altri = parametri.copia_altri,
            .verifica_integrita = parametri.verifica_integrita,
            .estrai_pec = parametri.estrai_pec,
            .firme_separate = parametri.firme_separate,
            .leggi_fatture = parametri.registro_fatture,
            .estrai_allegati = parametri.estrai_allegati,
        };
        Esito<RisultatoEstrazione> esito = parametri.modo == "files" ? elabora_files(parametri.files, opzioni)
                                                                     : elabora_cartella(parametri.cartella, opzioni);
        if (esito.ok()) {
            RisultatoEstrazione risultato = std::move(esito).valore();
            _log("Estrazione OK: estratti=" + std::to_string(risultato.estratti) +
                 " copiati=" + std::to_string(risultato.copiati) + " errori=" + std::to_string(risultato.errori) +
                 " annullato=" + (risultato.annullato ? "True" : "False"));
            // The ledgers are written before the finishing actions, so they are already done when
            // the output is opened. They also come before the move of `risultato` below, which
            // must stay its last use.
            if (parametri.estrai_pec) _scrivi_registro_pec(risultato);
            // Also for a cancelled run: the ledger lists the invoices reached.
            std::vector<std::filesystem::path> registri;
            if (parametri.registro_fatture) registri = _scrivi_registro(risultato);
            if (!risultato.annullato) {
                _azioni_finali(risultato);
            }
            // `mutable` lets the posted call move the result and the ledger paths into the window
            // instead of copying them.
            _posta->invia([this, risultato = std::move(risultato), registri = std::move(registri)]() mutable {
                _result = std::move(risultato);
                _registri = std::move(registri);
                _show_result(*_result);
            });
        } else {
            errore = esito.errore();
        }
    } catch (const std::exception& eccezione) {
        errore = eccezione.what();
    } catch (...) {
        errore = "errore imprevisto";
    }
    if (errore) {
        _log("ERRORE estrazione: " + *errore);
        _posta->invia([this, messaggio = *errore] { _show_error(messaggio); });
    }
    // Posted after the result or the error, and for success, failure and cancel alike: it is what
    // clears `_elaborando` and unlocks the controls.
    _posta->invia([this] { _fine_elaborazione(); });
}

// The ledger beside the documents, also after a cancel: it lists the
// messages that were done.
void ZoMirelApp::_scrivi_registro_pec(const RisultatoEstrazione& risultato) {
    const Esito<std::filesystem::path> registro = report::scrivi_registro_pec(risultato);
    _log(registro.ok() ? "Registro PEC: " + testo_percorso(registro.valore())
                       : "ERRORE registro PEC: " + registro.errore());
}

// Returns the path of the ledger, or an empty list if it was not written. A returned error and a
// standard exception are only logged, so a failed ledger does not turn a finished extraction into
// an error.
std::vector<std::filesystem::path> ZoMirelApp::_scrivi_registro(const RisultatoEstrazione& risultato) {
    try {
        const Esito<std::filesystem::path> registro = scrivi_registro_fatture(risultato);
        if (registro.ok()) return {registro.valore()};
        _log("Registro delle fatture non scritto: " + registro.errore());
    } catch (const std::exception& eccezione) {
        _log(std::string("Registro delle fatture non scritto: ") + eccezione.what());
    }
    return {};
}

// The three actions are independent, each behind its own preference. With 12 files extracted the
// notification reads "12 " followed by the "ext" text.
void ZoMirelApp::_azioni_finali(const RisultatoEstrazione& risultato) {
    // Read now, not when the run started: the settings dialog and the
    // language selector stay usable during a run.
    if (pref_flag(_prefs, "suono")) {
        _opzioni.scrivania.suono();
    }
    if (pref_flag(_prefs, "notifica")) {
        _opzioni.scrivania.notifica("ZoMirel", std::to_string(risultato.estratti) + " " + testo(_lang, "ext"));
    }
    if (pref_flag(_prefs, "apri_auto")) {
        _opzioni.scrivania.apri(risultato.percorso_uscita);
    }
}

// Only asks for the stop: the flag is raised and the view says so, but the run is over when
// `_fine_elaborazione` arrives. The pointer is null until a first run has started.
void ZoMirelApp::_annulla() {
    if (_cancel_event) {
        _cancel_event->store(true);
    }
    pf->annullata(qs(L("annullato")));
}

void ZoMirelApp::_fine_elaborazione() {
    // Cleared before `close()`, because `closeEvent` tests it and would otherwise refuse the close
    // again.
    _elaborando = false;
    _blocca_controlli(false);
    if (_chiudi_a_fine) {
        close();
    }
}

// During a run the close is turned into a cancel and the event ignored; `_fine_elaborazione` then
// closes the window for real.
void ZoMirelApp::closeEvent(QCloseEvent* evento) {
    // The program ends as soon as the window closes: the document being
    // written is finished first, and nothing after it is started.
    if (_elaborando) {
        _chiudi_a_fine = true;
        _annulla();
        evento->ignore();
        return;
    }
    QWidget::closeEvent(evento);
}

// Raises the cancel flag, then blocks the calling thread until the worker's body has returned.
// Unlike `_annulla` it leaves the progress view alone.
void ZoMirelApp::_attendi_corsa() {
    if (_cancel_event) {
        _cancel_event->store(true);
    }
    _corsa.attendi();
}

}  // namespace zomirel
