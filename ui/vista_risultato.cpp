// The result view: summary, buttons and documents list of an extraction
// result, the error view, and the actions of their buttons.
#include "ui/vista_risultato.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>

#include "engine/classifica.h"
#include "reports/anteprima_fattura.h"
#include "reports/report_pdf.h"
#include "reports/report_testo.h"
#include "services/log.h"
#include "services/risorse.h"
#include "ui/costruttori.h"
#include "ui/finestra.h"
#include "ui/impaginazione.h"
#include "ui/stile.h"
#include "ui/tema.h"
#include "ui/testi.h"
#include "ui/widget_etichette.h"

namespace zomirel {
namespace {

// The result buttons, left to right.
struct VoceRisultato {
    const char* chiave;
    int larghezza;
    bool primario;  // filled with the accent
    // Takes the actions and the result as arguments instead of capturing them, so one static table
    // serves any view and any result.
    std::function<void(const AzioniRisultato&, const RisultatoEstrazione&)> azione;
};

// Built once and not changed afterwards: the click handlers made in riepilogo hold references to
// its entries, which must keep their addresses.
const std::vector<VoceRisultato>& voci_risultato() {
    static const std::vector<VoceRisultato> voci{
        {"open_", 112, true,
         [](const AzioniRisultato& a, const RisultatoEstrazione& r) { a.apri(r.percorso_uscita); }},
        {"src", 84, false,
         [](const AzioniRisultato& a, const RisultatoEstrazione& r) { a.apri(r.cartella_origine); }},
        {"rep", 74, false, [](const AzioniRisultato& a, const RisultatoEstrazione& r) { a.report(r); }},
        {"rep_pdf", 96, false, [](const AzioniRisultato& a, const RisultatoEstrazione& r) { a.report_pdf(r); }},
    };
    return voci;
}

AspettoPulsante aspetto_primario(const AspettoVista& aspetto, int raggio) {
    return {.sfondo = aspetto.accento, .hover = aspetto.accento_h, .testo = "#FFF", .raggio = raggio};
}

constexpr AspettoPulsante ASPETTO_SECONDARIO{
    .sfondo = TRASPARENTE, .hover = SOFT.chiaro, .testo = TXT.chiaro, .raggio = 10, .bordo = 1,
    .colore_bordo = CARD_B.chiaro};

constexpr AspettoPulsante ASPETTO_APRI{.sfondo = SOFT.chiaro, .hover = SOFT_H.chiaro, .testo = TXT.chiaro, .raggio = 8};

// Writes the text report and opens it. A failure to write is not handled
// here: it reaches the interface's error hook, and nothing opens.
void apri_report_testo(const RisultatoEstrazione& risultato, const Scrivania& scrivania) {
    const Esito<std::filesystem::path> report = scrivi_report(risultato);
    if (!report.ok()) {
        throw std::runtime_error(report.errore());
    }
    scrivania.apri(report.valore());
}

}  // namespace

// Gives two lines, or three when the run was cancelled, with no line feed after the last. With 3
// extracted, 2 copied and no errors, the first counts 3 and 2 and the second is the "ok" text;
// with 1 error the second is the warning sign and that count instead.
std::string testo_risultato(const std::string& lang, const RisultatoEstrazione& risultato) {
    std::string righe;
    if (risultato.annullato) {
        righe = "\u25CC  " + testo(lang, "annullato") + "\n";
    }
    righe += "\u2713  " + std::to_string(risultato.estratti) + " " + testo(lang, "ext") + "   \u29C9  " +
             std::to_string(risultato.copiati) + " " + testo(lang, "cop") + "\n";
    righe += risultato.errori > 0 ? "\u26A0  " + std::to_string(risultato.errori) + " " + testo(lang, "err")
                                  : "\u2022  " + testo(lang, "ok");
    return righe;
}

// A row counts only with both a matching state and an output path: of an extracted row with a
// path, a copied row without one and a failed row, just the first is listed. Repeated paths are
// kept.
std::vector<std::filesystem::path> documenti_di(const RisultatoEstrazione& risultato) {
    std::vector<std::filesystem::path> documenti;
    for (const RigaRisultato& riga : risultato.righe) {
        if ((riga.stato == Stato::ESTRATTO || riga.stato == Stato::COPIATO) && riga.out_path) {
            documenti.emplace_back(*riga.out_path);
        }
    }
    return documenti;
}

// The three widgets are borrowed, not owned, and must outlive the view. The layout of
// `riga_pulsanti` must be a QHBoxLayout, since riepilogo casts it without a check.
VistaRisultato::VistaRisultato(QLabel* etichetta, QWidget* riga_pulsanti, QScrollArea* elenco,
                               AzioniRisultato azioni)
    : etichetta_(etichetta), riga_pulsanti_(riga_pulsanti), elenco_(elenco), azioni_(std::move(azioni)) {}

void VistaRisultato::riepilogo(std::shared_ptr<const RisultatoEstrazione> risultato, const AspettoVista& aspetto) {
    etichetta_->setText(qs(testo_risultato(aspetto.lang, *risultato)));
    colora_testo(etichetta_, risultato->errori > 0 ? ERR_C : OK_C);
    svuota_pulsanti();
    auto* riga = static_cast<QHBoxLayout*>(riga_pulsanti_->layout());
    for (const VoceRisultato& voce : voci_risultato()) {
        QPushButton* bottone = pulsante(voce.larghezza, 32, 12);
        bottone->setText(qs(testo(aspetto.lang, voce.chiave)));
        applica_aspetto(bottone, voce.primario ? aspetto_primario(aspetto, 10) : ASPETTO_SECONDARIO);
        // Each handler shares ownership of the result, which therefore lives until the last of
        // these buttons is deleted. The button is also the connection's context, so the handler
        // goes with it; the view itself must outlive the buttons, as azioni_ is read at the click.
        QObject::connect(bottone, &QPushButton::clicked, bottone,
                         [this, &voce, risultato] { voce.azione(azioni_, *risultato); });
        affianca(riga, bottone, 0, 6);
        pulsanti_.push_back(bottone);
    }
}

void VistaRisultato::popola(const RisultatoEstrazione& risultato, const AspettoVista& aspetto) {
    // The list holds plain pointers to buttons inside the old rows, so it is emptied before they
    // are destroyed. takeWidget hands the old contents over to the caller, hence the delete, which
    // does nothing when there were none.
    pulsanti_documenti_.clear();
    delete elenco_->takeWidget();
    const std::vector<std::filesystem::path> documenti = documenti_di(risultato);
    if (documenti.empty()) {
        elenco_->hide();
        return;
    }
    auto* righe = new QWidget;
    righe->setObjectName(QStringLiteral("docs_righe"));
    righe->setStyleSheet(QStringLiteral("#docs_righe { background: transparent; }"));
    auto* colonna = colonna_nuda(righe);
    // With 305 documents, 300 rows are made and the closing label counts the other 5; with exactly
    // 300 there is no such label.
    const std::size_t mostrati = std::min(documenti.size(), MAX_RIGHE);
    for (std::size_t i = 0; i < mostrati; ++i) {
        impila(colonna, riga_documento(documenti[i], aspetto), {.mx0 = 2, .mx1 = 2, .my0 = 1, .my1 = 1,
                                                                 .ancora = Ancora::riempi});
    }
    if (documenti.size() > MAX_RIGHE) {
        const auto altri = static_cast<long long>(documenti.size() - MAX_RIGHE);
        impila(colonna, etichetta(11, false, MUTED.chiaro, qs(con_numero(testo(aspetto.lang, "altri_n"), altri))),
               {.my0 = 4, .my1 = 2});
    }
    // Takes up the spare height, so that a few rows stay together at the top.
    colonna->addStretch(1);
    elenco_->setWidget(righe);
    elenco_->show();
}

// The row is returned without a parent and gets one through the column it is stacked in. Its
// button is also recorded in pulsanti_documenti_, so the order of the calls becomes the tabbing
// order of the rows.
QWidget* VistaRisultato::riga_documento(const std::filesystem::path& documento, const AspettoVista& aspetto) {
    auto* riga = new QWidget;
    auto* disposizione = riga_nuda(riga);
    auto* nome = new EtichettaAvvolta(290);
    nome->setFont(font_px(11));
    nome->setText(qs_percorso(documento.filename()));
    colora_testo(nome, TXT.chiaro);
    affianca(disposizione, nome, 4, 6);
    disposizione->addStretch(1);
    // Decided by the name alone, except for ".xml" files, whose first bytes are read.
    const bool fattura = e_fattura_elettronica(documento);
    QPushButton* bottone = pulsante(fattura ? 92 : 68, 26, 11);
    bottone->setText(qs(testo(aspetto.lang, fattura ? "anteprima" : "apri")));
    applica_aspetto(bottone, fattura ? aspetto_primario(aspetto, 8) : ASPETTO_APRI);
    // Both choices are members of the same type, so this refers to the member itself and stays
    // valid after the method returns. The path is captured by copy because the list in popola ends
    // with that call.
    const auto& azione = fattura ? azioni_.anteprima : azioni_.apri;
    QObject::connect(bottone, &QPushButton::clicked, bottone, [&azione, documento] { azione(documento); });
    affianca(disposizione, bottone);
    pulsanti_documenti_.push_back(bottone);
    return riga;
}

void VistaRisultato::errore(const std::string& messaggio) {
    etichetta_->setText(qs("\u26A0  " + messaggio));
    colora_testo(etichetta_, ERR_C);
    svuota_pulsanti();
    pulsanti_documenti_.clear();
    delete elenco_->takeWidget();
    elenco_->hide();
}

// Links a chain, each button following the one before: after `precedente` come the summary
// buttons, then those of the rows. Qt needs both ends of a link in the same window, so this must
// run after riepilogo and popola have placed their buttons.
void VistaRisultato::ordina_tabulazione(QWidget* precedente) const {
    for (const auto* gruppo : {&pulsanti_, &pulsanti_documenti_}) {
        for (QPushButton* bottone : *gruppo) {
            QWidget::setTabOrder(precedente, bottone);
            precedente = bottone;
        }
    }
}

// affianca wraps each button in a layout of its own, and deleting a layout does not delete its
// widgets. The inner items are therefore emptied first, widget by widget, and then the wrapper
// goes.
void VistaRisultato::svuota_pulsanti() {
    pulsanti_.clear();
    QLayout* riga = riga_pulsanti_->layout();
    while (QLayoutItem* voce = riga->takeAt(0)) {
        if (QLayout* involucro = voce->layout()) {
            while (QLayoutItem* interno = involucro->takeAt(0)) {
                delete interno->widget();
                delete interno;
            }
        }
        delete voce->widget();
        delete voce;
    }
}

// Built at the first use, so the label, the button row and the list must exist by then. The
// actions capture the window, which owns the view.
VistaRisultato& ZoMirelApp::_vista_risultato() {
    if (!_vista) {
        _vista = std::make_unique<VistaRisultato>(
            lbl_res, btn_row, docs_list,
            AzioniRisultato{
                .apri = [this](const std::filesystem::path& percorso) { _opzioni.scrivania.apri(percorso); },
                .anteprima = [this](const std::filesystem::path& xml_path) { _anteprima_fattura(xml_path); },
                .report = [this](const RisultatoEstrazione& r) { apri_report_testo(r, _opzioni.scrivania); },
                .report_pdf = [this](const RisultatoEstrazione& r) { _apri_report_pdf(r); },
            });
    }
    return *_vista;
}

void ZoMirelApp::_show_result(const RisultatoEstrazione& risultato) {
    _clear_status();
    _abilita_go();
    VistaRisultato& vista = _vista_risultato();
    // The buttons get their own copy of the result, so a click can still use it after the caller's
    // object is gone.
    vista.riepilogo(std::make_shared<const RisultatoEstrazione>(risultato), {_lang.codice(), _accent, _accent_h});
    _popola_docs(risultato);
    vista.ordina_tabulazione(btn_go);
    _aggiorna_pulisci();
    rf->show();
}

void ZoMirelApp::_popola_docs(const RisultatoEstrazione& risultato) {
    _vista_risultato().popola(risultato, {_lang.codice(), _accent, _accent_h});
}

void ZoMirelApp::_show_error(const std::string& messaggio) {
    _clear_status();
    _abilita_go();
    _result.reset();
    _vista_risultato().errore(messaggio);
    rf->show();
}

// A reported failure and an exception end the same way: the reason is logged and the text report
// opens instead. That fallback runs outside the try, so its own exception leaves this method.
void ZoMirelApp::_apri_report_pdf(const RisultatoEstrazione& risultato) {
    std::string errore;
    try {
        const Esito<std::filesystem::path> report = scrivi_report_pdf(risultato);
        if (report.ok()) {
            _opzioni.scrivania.apri(report.valore());
            return;
        }
        errore = report.errore();
    } catch (const std::exception& eccezione) {
        errore = eccezione.what();
    }
    _log("Report PDF fallito: " + errore);
    apri_report_testo(risultato, _opzioni.scrivania);
}

void ZoMirelApp::_anteprima_fattura(const std::filesystem::path& xml_path) {
    // The qualifier selects the free function; the bare name would find this method.
    zomirel::_anteprima_fattura(xml_path, rp("fattura_stile.xsl"),
                                {._log = [](std::string_view messaggio) { _log(messaggio); },
                                 .apri_indirizzo = _opzioni.scrivania.apri_indirizzo,
                                 ._open = _opzioni.scrivania.apri});
}

}  // namespace zomirel
