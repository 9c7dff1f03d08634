// ZoMirelApp: what the user selects (files or one folder), the clear
// button, and the analysis that counts the kinds of file in a selection.
#include <exception>
#include <thread>
#include <utility>

#include <QLabel>
#include <QPushButton>

#include "services/log.h"
#include "ui/aspetto/stile.h"
#include "ui/aspetto/tema.h"
#include "ui/contenuti/testi.h"
#include "ui/finestra/finestra.h"
#include "ui/finestra/posta.h"
#include "ui/finestra/zona_trascinamento.h"
#include "ui/widget/widget_etichette.h"

namespace zomirel {
namespace {

// Shown under the path from a new selection until its counts arrive.
const QString IN_ATTESA = QStringLiteral("\u2026");

}  // namespace

void ZoMirelApp::_browse_file() {
    // The picker speaks Italian whatever the interface language.
    const QStringList scelti =
        _opzioni.selettori.file(this, QStringLiteral("Scegli uno o più file (.p7m .m7m .tsd .xml)"), filtri_file());
    if (scelti.isEmpty()) {
        return;
    }
    std::vector<std::filesystem::path> percorsi;
    for (const QString& scelto : scelti) {
        percorsi.push_back(percorso_di(scelto));
    }
    _set_files(percorsi);
}

void ZoMirelApp::_browse_cartella() {
    const QString scelta = _opzioni.selettori.cartella(this);
    if (!scelta.isEmpty()) {
        _set_dir(percorso_di(scelta));
    }
}

void ZoMirelApp::_set_dir(const std::filesystem::path& cartella) {
    _reset_status_idle();
    _mode = "dir";
    _sel_dir = cartella;
    _sel_files.clear();
    lbl_path->setText(qs_percorso(cartella));
    _abilita_go();
    _aggiungi_recente(cartella);
    _aggiorna_recenti_ui();
    _aggiorna_pulisci();
    lbl_preview->setText(IN_ATTESA);
    _analisi_async(_selezione_corrente());
}

void ZoMirelApp::_set_files(const std::vector<std::filesystem::path>& percorsi) {
    _reset_status_idle();
    _mode = "files";
    _sel_files = percorsi;
    _sel_dir.reset();
    lbl_path->setText(percorsi.size() == 1 ? qs_percorso(percorsi.front())
                                           : qs(con_numero(L("sel_files"), static_cast<long long>(percorsi.size()))));
    _abilita_go();
    _aggiorna_pulisci();
    lbl_preview->setText(IN_ATTESA);
    _analisi_async(_selezione_corrente());
}

void ZoMirelApp::_abilita_go() {
    btn_go->setEnabled(true);
    btn_go->setText(qs(L("go")));
}

void ZoMirelApp::_reset_status_idle() {
    _result.reset();
    _clear_status();
    lbl_idle->show();
}

void ZoMirelApp::_pulisci() {
    _mode.reset();
    _sel_dir.reset();
    _sel_files.clear();
    lbl_path->setText(QString());
    lbl_preview->setText(QString());
    dz->mostra_invito(qs(L(_DND ? "drop" : "nodnd")));
    btn_go->setEnabled(false);
    btn_go->setText(qs(L("go")));
    _reset_status_idle();
    _aggiorna_pulisci();
    _log("Pulisci: stato azzerato.");
}

void ZoMirelApp::_aggiorna_pulisci() {
    // Its two looks are in its style (layout.cpp): the state decides which shows.
    btn_clear->setEnabled(_mode.has_value() || _result.has_value() || !_sel_files.empty() ||
                          (_sel_dir && !_sel_dir->empty()));
}

std::string ZoMirelApp::_testo_analisi(const ConteggioTipi& conteggio) const {
    return testo_analisi(_lang, conteggio);
}

Selezione ZoMirelApp::_selezione_corrente() const {
    return {_mode, _sel_dir, _sel_files};
}

void ZoMirelApp::_analisi_async(Selezione selezione) {
    try {
        // The thread reads nothing of the window: `this` is used only by
        // the posted answer, on the UI thread, while the window exists.
        std::thread([posta = _posta, selezione = std::move(selezione), this] {
            try {
                const ConteggioTipi conteggio =
                    selezione.mode == "dir" ? analizza_cartella(*selezione.dir) : analizza_files(selezione.files);
                posta->invia([this, selezione, conteggio] { _mostra_analisi(selezione, conteggio); });
            } catch (...) {
                // A failed count leaves the label as it is.
            }
        }).detach();
    } catch (const std::exception&) {
        // No thread to spare: as a failed count.
    }
}

void ZoMirelApp::_mostra_analisi(const Selezione& selezione, const ConteggioTipi& conteggio) {
    // An answer for an earlier selection, or one cleared since, is dropped.
    if (selezione == _selezione_corrente()) {
        lbl_preview->setText(qs(_testo_analisi(conteggio)));
    }
}

void ZoMirelApp::_aggiorna_preview() {
    if ((_mode == "dir" && _sel_dir) || (_mode == "files" && !_sel_files.empty())) {
        _analisi_async(_selezione_corrente());
    }
}

}  // namespace zomirel
