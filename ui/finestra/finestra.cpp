// ZoMirelApp: construction and start-up, language and accent switching,
// the status card's views, dialog placement and the update badge.
#include "ui/finestra/finestra.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include <QApplication>
#include <QIcon>
#include <QLayout>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

#include "engine/costanti.h"
#include "services/impostazioni_build.h"
#include "services/log.h"
#include "services/risorse.h"
#include "ui/aspetto/anello_focus.h"
#include "ui/aspetto/stile.h"
#include "ui/aspetto/tema.h"
#include "ui/contenuti/testi.h"
#include "ui/finestra/posta.h"
#include "ui/finestra/traduzioni.h"
#include "ui/finestra/vista_avanzamento.h"
#include "ui/finestra/vista_risultato.h"
#include "ui/finestra/zona_trascinamento.h"
#include "ui/widget/widget_etichette.h"
#include "ui/widget/widget_segmenti.h"

namespace zomirel {
namespace {

constexpr int LARGHEZZA_INIZIALE = 580;
constexpr int ALTEZZA_INIZIALE = 760;
constexpr int LARGHEZZA_MINIMA = 540;
// The update badge's round ends.
constexpr int RAGGIO_BADGE = 11;
// The terms dialog or the what's-new check, once the loop runs.
constexpr int RITARDO_AVVIO_MS = 300;

// Whole-number division toward minus infinity.
int dividi_per_difetto(int dividendo, int divisore) {
    const int quoziente = dividendo / divisore;
    return (dividendo % divisore != 0 && (dividendo < 0) != (divisore < 0)) ? quoziente - 1 : quoziente;
}

// The light look for the whole run: one style whose palette is light
// whatever the desktop's colour scheme.
void imposta_aspetto_chiaro() {
    if (QApplication::style()->name() != QStringLiteral("fusion")) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }
    QApplication::setPalette(QApplication::style()->standardPalette());
}

}  // namespace

bool trascinamento_disponibile() {
#if QT_CONFIG(draganddrop)
    return true;
#else
    return false;
#endif
}

std::string testo_analisi(const std::string& lang, const ConteggioTipi& conteggio) {
    if (conteggio.totale == 0) {
        return testo(lang, "an_vuoto");
    }
    static constexpr std::string_view SEPARATORE = "   \u00B7   ";
    return testo(lang, "an_firmati") + " " + std::to_string(conteggio.firmati) + std::string(SEPARATORE) +
           testo(lang, "an_fatture") + " " + std::to_string(conteggio.fatture) + std::string(SEPARATORE) +
           testo(lang, "an_altri") + " " + std::to_string(conteggio.altri);
}

QPoint posizione_dialogo(QPoint origine, QSize finestra, int w, int h) {
    const int x = origine.x() + dividi_per_difetto(finestra.width() - w, 2);
    const int y = origine.y() + dividi_per_difetto(finestra.height() - h, 2);
    return {std::max(0, x), std::max(0, y)};
}

ZoMirelApp::ZoMirelApp(OpzioniFinestra opzioni)
    : QWidget(nullptr),
      // Tested before loading: loading never creates the file, but a first
      // run must be told apart from every later one.
      _prefs_esisteva(prefs_esiste()),
      _prefs(_lp()),
      _lang(pref_lang(_prefs)),
      _accent_idx(pref_accent(_prefs)),
      _accent(ACCENT_PALETTE.at(static_cast<std::size_t>(_accent_idx)).colore),
      _accent_h(ACCENT_PALETTE.at(static_cast<std::size_t>(_accent_idx)).hover),
      _update_url(SITE_URL),
      _DND(opzioni.dnd),
      _opzioni(std::move(opzioni)),
      _posta(std::make_shared<Posta>(this)) {
    imposta_aspetto_chiaro();
    segui_anello_focus();
    usa_traduzioni_toolkit(_lang.codice());
    setWindowTitle(QStringLiteral("ZoMirel"));
    resize(LARGHEZZA_INIZIALE, ALTEZZA_INIZIALE);
    setMinimumSize(LARGHEZZA_MINIMA, ALTEZZA_MINIMA_FINESTRA);
    QPalette sfondo = palette();
    sfondo.setColor(QPalette::Window, colore(BG.chiaro));
    setPalette(sfondo);
    setAutoFillBackground(true);
    // A missing or unreadable icon gives an empty one: the window simply has none.
    setWindowIcon(QIcon(qs_percorso(rp("zomirel.ico"))));
    _build();
    _prepara_tastiera();
    seg_lang->set(_lang == "it" ? QStringLiteral("IT") : QStringLiteral("EN"));
    _lang_apply();
    _log("Avvio ZoMirel v" + std::string(VERSION));
    show();
    _avvia_controllo_update();
    if (_opzioni.termini_e_novita) {
        QTimer::singleShot(RITARDO_AVVIO_MS, this, [this] {
            if (pref_flag(_prefs, "eula_accepted")) {
                _mostra_novita_se_serve();
            } else {
                _show_eula(true);
            }
        });
    }
}

ZoMirelApp::~ZoMirelApp() {
    _attendi_corsa();
    _posta->chiudi();
}

const std::string& ZoMirelApp::L(const std::string& chiave) const {
    return testo(_lang, chiave);
}

void ZoMirelApp::_avvia_controllo_update() {
    try {
        // The thread only posts; `this` is dereferenced on the UI thread,
        // and only while the window exists.
        std::thread([posta = _posta, opzioni = _opzioni.aggiornamenti, this] {
            _controlla_update(
                [&posta, this](std::optional<std::string> versione, std::optional<std::string> indirizzo) {
                    posta->invia([this, versione = std::move(versione), indirizzo = std::move(indirizzo)] {
                        _show_update(versione, indirizzo);
                    });
                },
                opzioni);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the check is skipped, as if nothing were on offer.
    }
}

void ZoMirelApp::_on_lang(const QString& valore) {
    _lang = valore == QStringLiteral("IT") ? "it" : "en";
    _prefs.imposta("lang", _lang.codice());
    _sp(_prefs);
    usa_traduzioni_toolkit(_lang.codice());
    _lang_apply();
    // The new texts show at once, not at the next event.
    layout()->activate();
    repaint();
}

void ZoMirelApp::_lang_apply() {
    lbl_sub->setText(qs(L("sub")));
    lbl_step->setText(qs(L("step")));
    dz->traduci(qs(L(_DND ? "drop" : "nodnd")));
    lbl_brand->setText(qs(L("foot")));
    lbl_terms->setText(qs(L("terms")));
    lbl_sugg->setText(qs(L("sugg")));
    btn_file->setText(qs(L("pick_file")));
    btn_dir->setText(qs(L("pick_dir")));
    btn_clear->setText(qs(L("pulisci")));
    btn_go->setText(qs(L(_elaborando ? "busy" : "go")));
    pf->traduci(qs(L("cancel")));
    _aggiorna_recenti_ui();
    if (_mode == "files" && _sel_files.size() > 1) {
        lbl_path->setText(qs(con_numero(L("sel_files"), static_cast<long long>(_sel_files.size()))));
    }
    _aggiorna_preview();
    _aggiorna_accessibilita();
    if (_result) {
        _show_result(*_result);
    }
}

void ZoMirelApp::_set_accent(int indice) {
    const CoppiaAccento& coppia = ACCENT_PALETTE.at(static_cast<std::size_t>(indice));
    _accent = coppia.colore;
    _accent_h = coppia.hover;
    _accent_idx = indice;
    _prefs.imposta("accent", indice);
    _sp(_prefs);
    try {
        ImmagineToolkit logo = _make_logo_image(colore(_accent), 30, 33);
        mostra_immagine(lbl_logo, logo, _fattore_scala());
        _logo_ctk_img = std::move(logo);
    } catch (...) {
        // The old logo stays.
    }
    dz->imposta_accento(_accent);
    _colora_accento();
    _aggiorna_accessibilita();
    if (_result) {
        _show_result(*_result);
    }
}

void ZoMirelApp::_colora_accento() {
    pf->colora(_accent);
    colora_testo(lbl_preview, _accent);
    seg_lang->imposta_colori_scelti(_accent, _accent_h);
    colora_anello(this, colore(_accent));
    applica_aspetto(btn_file, {.sfondo = _accent, .hover = _accent_h, .raggio = 10, .spento_vuoto = true});
    // Disabled, it keeps the accent fill with the toolkit's grey text.
    applica_aspetto(btn_go, {.sfondo = _accent, .hover = _accent_h, .testo = "#FFFFFF", .raggio = 14});
    for (const auto& [indice, pulsante] : _color_btns) {
        const CoppiaAccento& coppia = ACCENT_PALETTE.at(static_cast<std::size_t>(indice));
        applica_aspetto(pulsante, {.sfondo = coppia.colore,
                                   .hover = coppia.hover,
                                   .raggio = 11,
                                   .bordo = indice == _accent_idx ? 2 : 0,
                                   .colore_bordo = "#FFFFFF"});
    }
}

double ZoMirelApp::_fattore_scala() const {
    return _opzioni.fattore_scala > 0 ? _opzioni.fattore_scala : devicePixelRatioF();
}

void ZoMirelApp::_clear_status() {
    lbl_idle->hide();
    pf->hide();
    rf->hide();
}

void ZoMirelApp::_center_dialog(QWidget* dialogo, int w, int h) {
    // Made transient first: giving a window a parent may move it.
    try {
        if (dialogo->parentWidget() != this) {
            dialogo->setParent(this, dialogo->windowFlags() | Qt::Window);
        }
    } catch (...) {
        // It merely stays an independent window.
    }
    try {
        layout()->activate();
        const QPoint posizione = posizione_dialogo(pos(), size(), w, h);
        dialogo->resize(w, h);
        dialogo->move(posizione);
    } catch (...) {
        dialogo->resize(w, h);
    }
}

void ZoMirelApp::_show_update(std::optional<std::string> versione, std::optional<std::string> indirizzo) {
    if (!versione || versione->empty()) {
        return;
    }
    _update_url = indirizzo && !indirizzo->empty() ? *indirizzo : std::string(SITE_URL);
    btn_update->setText(QStringLiteral("\u2191 ") + qs(*versione));
    // As wide as its text between the round ends: a wider badge would push
    // into the subtitle on a narrow window.
    btn_update->setFixedWidth(btn_update->fontMetrics().horizontalAdvance(btn_update->text()) + 2 * RAGGIO_BADGE);
    _aggiorna_accessibilita();
    btn_update->show();
}

}  // namespace zomirel
