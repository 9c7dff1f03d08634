// ZoMirelApp: the recent folders and the dialogs of the window (recent
// folders, settings, terms of use, what's new).
#include <system_error>

#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>

#include "engine/costanti.h"
#include "ui/aspetto/stile.h"
#include "ui/contenuti/recenti.h"
#include "ui/dialoghi/dialogo_impostazioni.h"
#include "ui/dialoghi/dialogo_novita.h"
#include "ui/dialoghi/dialogo_recenti.h"
#include "ui/dialoghi/dialogo_termini.h"
#include "ui/finestra/finestra.h"

namespace zomirel {
namespace {

// From the acceptance of the terms to the what's-new check.
constexpr int RITARDO_NOVITA_MS = 300;

}  // namespace

void termina_programma() {
    QCoreApplication::exit(0);
}

void ZoMirelApp::_apri_dialogo(QWidget* dialogo, int w, int h, bool modale) {
    _center_dialog(dialogo, w, h);
    dialogo->setFixedSize(w, h);
    dialogo->show();
    // The keyboard goes to the dialog at once, so that Escape reaches it.
    dialogo->raise();
    dialogo->activateWindow();
    if (modale) {
        prendi_input(dialogo);
    }
}

// ---- recent folders ----

void ZoMirelApp::_salva_recenti(const std::vector<std::string>& lista) {
    _prefs.imposta("recenti", lista);
    _sp(_prefs);
}

void ZoMirelApp::_aggiungi_recente(const std::filesystem::path& cartella) {
    _salva_recenti(con_recente(pref_recenti(_prefs), qs_percorso(cartella).toStdString()));
}

void ZoMirelApp::_aggiorna_recenti_ui() {
    if (pref_recenti(_prefs).empty()) {
        btn_rec->hide();
        return;
    }
    btn_rec->setText(qs(L("recenti")));
    btn_rec->show();
}

void ZoMirelApp::_apri_recenti() {
    if (pref_recenti(_prefs).empty()) {
        return;
    }
    auto* dialogo = new DialogoRecenti(_lang, _accent, _accent_h);
    _rec_dlg = dialogo;
    connect(dialogo, &DialogoRecenti::scelto, this, [this](const std::string& percorso) { _scegli_recente(percorso); });
    connect(dialogo, &DialogoRecenti::rimosso, this,
            [this](const std::string& percorso) { _rimuovi_recente(percorso); });
    connect(dialogo, &DialogoRecenti::pulisci, this, &ZoMirelApp::_pulisci_recenti);
    _popola_recenti_dlg();
    _apri_dialogo(dialogo, DialogoRecenti::LARGHEZZA, DialogoRecenti::ALTEZZA, true);
}

void ZoMirelApp::_popola_recenti_dlg() {
    if (_rec_dlg) {
        _rec_dlg->popola(pref_recenti(_prefs));
    }
}

void ZoMirelApp::_scegli_recente(const std::string& percorso) {
    if (_rec_dlg) {
        _rec_dlg->close();
    }
    const std::filesystem::path cartella = percorso_di(qs(percorso));
    std::error_code errore;
    if (std::filesystem::is_directory(cartella, errore)) {
        _set_dir(cartella);
    } else {
        // Gone since (deleted, moved, its drive away): forgotten without a word.
        _rimuovi_recente(percorso, false);
    }
}

void ZoMirelApp::_rimuovi_recente(const std::string& percorso, bool aggiorna) {
    const std::vector<std::string> lista = senza_recente(pref_recenti(_prefs), percorso);
    _salva_recenti(lista);
    _aggiorna_recenti_ui();
    if (aggiorna && _rec_dlg) {
        _popola_recenti_dlg();
        if (lista.empty()) {
            _rec_dlg->close();
        }
    }
}

void ZoMirelApp::_pulisci_recenti() {
    _salva_recenti({});
    _aggiorna_recenti_ui();
    if (_rec_dlg) {
        _rec_dlg->close();
    }
}

// ---- settings ----

void ZoMirelApp::_open_settings() {
    auto* dialogo = new DialogoImpostazioni(_prefs, _lang, _accent, _accent_h, _opzioni.selettori.cartella_uscita);
    _apri_dialogo(dialogo, DialogoImpostazioni::LARGHEZZA, DialogoImpostazioni::ALTEZZA, true);
}

// ---- terms of use and what's new ----

void ZoMirelApp::_show_eula(bool required) {
    // One copy at a time: asked again, the open one comes to the front.
    if (_eula_dlg) {
        _eula_dlg->raise();
        _eula_dlg->activateWindow();
        return;
    }
    auto* dialogo = new DialogoTermini(_lang, _accent, _accent_h, required);
    _eula_dlg = dialogo;
    connect(dialogo, &DialogoTermini::accettati, this, [this] {
        _prefs.imposta("eula_accepted", true);
        _sp(_prefs);
        QTimer::singleShot(RITARDO_NOVITA_MS, this, [this] { _mostra_novita_se_serve(); });
    });
    connect(dialogo, &DialogoTermini::rifiutati, this, [this] { _opzioni.termina(); });
    _apri_dialogo(dialogo, DialogoTermini::LARGHEZZA, DialogoTermini::ALTEZZA, required);
}

void ZoMirelApp::_mostra_novita_se_serve() {
    const std::string corrente(VERSION);
    // A first run has nothing to catch up on: from now on its version counts as seen.
    if (!_prefs_esisteva) {
        _prefs.imposta("versione_vista", corrente);
        _sp(_prefs);
        return;
    }
    const std::string vista = pref_testo(_prefs, "versione_vista");
    if (vista == corrente) {
        return;
    }
    const std::vector<VoceNovita> voci = _novita_da_mostrare(vista, corrente);
    _prefs.imposta("versione_vista", corrente);
    _sp(_prefs);
    if (!voci.empty()) {
        _show_changelog(voci);
    }
}

void ZoMirelApp::_show_changelog(const std::vector<VoceNovita>& voci) {
    auto* dialogo = new DialogoNovita(voci, _lang, _accent, _accent_h);
    _apri_dialogo(dialogo, DialogoNovita::LARGHEZZA, dialogo->altezza(), false);
}

}  // namespace zomirel
