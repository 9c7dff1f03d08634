/*
 * Builds the settings window and saves each choice as soon as it is made, so there is no confirm
 * step and closing discards nothing. The constructor stacks the sections from top to bottom
 * through small helpers that create a control, tie it to a preference key and add it to the
 * column. User changes go the same way: `imposta` on the preferences, then `_sp`. The output
 * folder is the one setting spread over two keys, "out_mode" and "out_dir", which the radio
 * buttons and the browse button keep in step.
 */
#include "ui/dialoghi/dialogo_impostazioni.h"

#include <utility>

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "ui/contenuti/testi.h"
#include "ui/widget/costruttori.h"
#include "ui/widget/impaginazione.h"
#include "ui/widget/widget_interruttore.h"

namespace zomirel {
namespace {

// Shared by switches and radio buttons so that they line up, slightly inside the section titles at
// 24.
constexpr Posto POSTO_CONTROLLO{.mx0 = 26, .mx1 = 26, .my0 = 3, .my1 = 3, .ancora = Ancora::sinistra};

// A round mark in `accento` when chosen, a grey ring otherwise.
QString stile_radio(std::string_view accento) {
    // Both states measure 18 pixels across, 14 + 2 * 2 unchecked and 8 + 2 * 5 checked, so the
    // text does not shift on selection; the radius of 9 is half of that.
    return QStringLiteral(
               "QRadioButton { color: %1; spacing: 8px; }"
               " QRadioButton::indicator { width: 14px; height: 14px; border-radius: 9px;"
               " border: 2px solid %2; background: transparent; }"
               " QRadioButton::indicator:checked { border: 5px solid %3; width: 8px; height: 8px;"
               " background: #FFFFFF; }")
        .arg(qs(TXT.chiaro), qs(MUTED.chiaro), qs(accento));
}

}  // namespace

// The window title uses the parameter `lang`, since `L` reads `lang_`, which is not set until the
// base class is constructed.
DialogoImpostazioni::DialogoImpostazioni(Preferenze& prefs, const std::string& lang, std::string_view accento,
                                         std::string_view accento_h, SceltaCartella scegli_cartella)
    : Dialogo(qs(testo(lang, "set_title"))),
      prefs_(prefs),
      lang_(lang),
      accento_(accento),
      scegli_cartella_(std::move(scegli_cartella)) {
    // The column and the button group must exist before the helpers below run, as these add to
    // them.
    colonna_ = colonna_nuda(this);
    gruppo_ = new QButtonGroup(this);
    impila(colonna_, etichetta(15, true, TXT.chiaro, qs(L("set_title"))),
           {.mx0 = 24, .mx1 = 24, .my0 = 18, .my1 = 6, .ancora = Ancora::sinistra});
    _sezione("set_out");
    _radio("accanto", "set_out_accanto");
    _radio("fissa", "set_out_fissa");
    // Indented to 52, deeper than the radio buttons, to read as part of "fissa" above it. This
    // call also creates `lbl_dir`, which `_mostra_dir` needs at the end.
    impila(colonna_, _riga_cartella(), {.mx0 = 52, .mx1 = 52, .my0 = 0, .my1 = 2, .ancora = Ancora::riempi});
    _radio("chiedi", "set_out_chiedi");
    _sezione("set_fine");
    _switch("suono", "set_suono");
    _switch("notifica", "set_notifica");
    _switch("apri_auto", "set_apri_auto");
    _sezione("set_dx");
    _switch("estrai_subito", "set_subito");
    _sezione("set_contenuto");
    _switch("copia_altri", "set_copia");
    _switch("verifica_integrita", "set_integrita");
    _switch("estrai_pec", "set_pec");
    _switch("firme_separate", "set_firme_separate");
    _switch("estrai_allegati", "set_allegati");
    _switch("registro_fatture", "set_registro");

    btn_chiudi = pulsante(120, 36, 13, true);
    btn_chiudi->setText(qs(L("chiudi")));
    applica_aspetto(btn_chiudi, {.sfondo = accento, .hover = accento_h, .raggio = 10});
    // The base class deletes the dialog on closing, so pointers to it or its controls are dead
    // afterwards.
    connect(btn_chiudi, &QPushButton::clicked, this, &QWidget::close);
    impila(colonna_, btn_chiudi, {.my0 = 16, .my1 = 18});
    colonna_->addStretch(1);

    // A missing key shows "accanto"; a value that is none of the three shows no choice.
    const auto modo = prefs_.valore("out_mode");
    const std::string scelto = !modo ? "accanto" : modo->is_string() ? modo->get<std::string>() : "";
    // `find` rather than `at`, so an unknown stored mode does not throw. `setChecked` emits no
    // `clicked`, so opening the dialog saves nothing.
    if (const auto trovato = radio.find(scelto); trovato != radio.end()) {
        trovato->second->setChecked(true);
    }
    _mostra_dir();
}

const std::string& DialogoImpostazioni::L(const std::string& chiave) const {
    return testo(lang_, chiave);
}

void DialogoImpostazioni::_sezione(const std::string& chiave_testo) {
    impila(colonna_, etichetta(11, true, accento_, qs(L(chiave_testo))),
           {.mx0 = 24, .mx1 = 24, .my0 = 12, .my1 = 2, .ancora = Ancora::sinistra});
}

void DialogoImpostazioni::_switch(const std::string& chiave, const std::string& chiave_testo) {
    auto* interruttore = new Interruttore(qs(L(chiave_testo)), accento_);
    interruttore->setFont(font_px(12));
    // Set before the signal is connected; the other way round, showing a stored "on" would count
    // as a change and be saved.
    interruttore->setChecked(pref_flag(prefs_, chiave));
    // `chiave` is captured by value because the reference ends with this call, long before the
    // user flips the switch.
    connect(interruttore, &Interruttore::toggled, this, [this, chiave](bool acceso) {
        prefs_.imposta(chiave, acceso);
        _sp(prefs_);
    });
    interruttori[chiave] = interruttore;
    impila(colonna_, interruttore, POSTO_CONTROLLO);
}

void DialogoImpostazioni::_radio(const std::string& valore, const std::string& chiave_testo) {
    auto* bottone = new QRadioButton(qs(L(chiave_testo)));
    bottone->setFont(font_px(12));
    bottone->setStyleSheet(stile_radio(accento_));
    // Reachable with Tab, but a mouse click does not move the focus here.
    bottone->setFocusPolicy(Qt::TabFocus);
    // The group makes the three choices exclusive: checking one clears the others.
    gruppo_->addButton(bottone);
    // Only a press saves: the browse action selects "fissa" itself.
    connect(bottone, &QRadioButton::clicked, this, [this, valore] { _salva_out(valore); });
    radio[valore] = bottone;
    impila(colonna_, bottone, POSTO_CONTROLLO);
}

QWidget* DialogoImpostazioni::_riga_cartella() {
    auto* riga = new QWidget;
    auto* disposizione = riga_nuda(riga);
    lbl_dir = etichetta(10, false, MUTED.chiaro);
    lbl_dir->setWordWrap(true);
    // Together with word wrap this bounds the row's width, leaving room for the button beside a
    // long path.
    lbl_dir->setMaximumWidth(300);
    lbl_dir->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    disposizione->addWidget(lbl_dir, 1);
    btn_scegli = pulsante(76, 26, 11);
    btn_scegli->setText(qs(L("set_scegli")));
    applica_aspetto(btn_scegli, {.sfondo = SOFT.chiaro, .hover = SOFT_H.chiaro, .testo = TXT.chiaro, .raggio = 8});
    connect(btn_scegli, &QPushButton::clicked, this, &DialogoImpostazioni::_scegli_dir);
    affianca(disposizione, btn_scegli, 8, 0);
    return riga;
}

void DialogoImpostazioni::_mostra_dir() {
    // Read from the preferences each time, so a new folder must be stored before this is called.
    const std::string cartella = pref_testo(prefs_, "out_dir");
    lbl_dir->setText(cartella.empty() ? qs(L("set_nessuna")) : qs(cartella));
}

void DialogoImpostazioni::_salva_out(const std::string& valore) {
    prefs_.imposta("out_mode", valore);
    _sp(prefs_);
}

void DialogoImpostazioni::_scegli_dir() {
    // An empty answer means no folder was picked; mode, folder and label then stay as they were.
    const QString scelta = scegli_cartella_(this, qs(L("out_scegli_title")));
    if (scelta.isEmpty()) {
        return;
    }
    // Stored before the mode, so the single `_sp` call inside `_salva_out` comes after both values
    // are set.
    prefs_.imposta("out_dir", scelta.toStdString());
    // Picking a folder implies the fixed-folder mode. Checking the button from code does not
    // trigger its `clicked` handler, hence the explicit save that follows.
    radio.at("fissa")->setChecked(true);
    _salva_out("fissa");
    _mostra_dir();
}

}  // namespace zomirel
