// The result view: summary, buttons and documents list of an extraction
// result, the error view, and the actions of their buttons.
#include "ui/finestra/vista_risultato.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include <QHoverEvent>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextLayout>

#include "engine/classifica.h"
#include "engine/integrita.h"
#include "reports/anteprima_fattura.h"
#include "reports/report_pdf.h"
#include "reports/report_testo.h"
#include "services/log.h"
#include "services/risorse.h"
#include "ui/aspetto/stile.h"
#include "ui/aspetto/tema.h"
#include "ui/contenuti/testi.h"
#include "ui/finestra/finestra.h"
#include "ui/finestra/posta.h"
#include "ui/finestra/segno_integrita.h"
#include "ui/widget/costruttori.h"
#include "ui/widget/impaginazione.h"
#include "ui/widget/widget_etichette.h"

namespace zomirel {
namespace {

// A row: 1 above and below and 2 beside it; the name 4 from the left, the
// button 6 from the name; the button 26 high with corners of 8.
constexpr int MARGINE_RIGA_X = 2;
constexpr int MARGINE_RIGA_Y = 1;
constexpr int RIENTRO_NOME = 4;
constexpr int SPAZIO_NOME = 6;
// The wrap width is fixed and does not follow the widget's width, so the height measured in the
// constructor stays right when the row is resized. It includes the mark's room.
constexpr int A_CAPO_NOME = 290;
constexpr int ALTEZZA_AZIONE = 26;
constexpr int RAGGIO_AZIONE = 8;
// The integrity mark's room before the name, taken from the name's width.
constexpr int LARGHEZZA_SEGNO = 16;

// The result buttons, left to right.
struct VoceRisultato {
    // A key for testo(), looked up when the button is built, so a button already on show keeps the
    // language it was made in.
    const char* chiave;
    int larghezza;
    int pixel;      // the font: a step smaller where the width is tight for the text
    bool primario;  // filled with the accent
    // The actions and the result come in at the click, so the shared table holds no state of a
    // view.
    std::function<void(const AzioniRisultato&, const RisultatoEstrazione&)> azione;
};

// Built once and kept for the whole program: the click handlers made in riepilogo hold references
// to these entries, so the vector must not change or go away while a button exists.
const std::vector<VoceRisultato>& voci_risultato() {
    static const std::vector<VoceRisultato> voci{
        {"open_", 112, 12, true,
         [](const AzioniRisultato& a, const RisultatoEstrazione& r) { a.apri(r.percorso_uscita); }},
        {"src", 84, 11, false,
         [](const AzioniRisultato& a, const RisultatoEstrazione& r) { a.apri(r.cartella_origine); }},
        {"rep", 74, 12, false, [](const AzioniRisultato& a, const RisultatoEstrazione& r) { a.report(r); }},
        {"rep_pdf", 96, 12, false, [](const AzioniRisultato& a, const RisultatoEstrazione& r) { a.report_pdf(r); }},
    };
    return voci;
}

// A function, unlike the constant below, because the accent is known only at run time.
AspettoPulsante aspetto_primario(const AspettoVista& aspetto) {
    return {.sfondo = aspetto.accento, .hover = aspetto.accento_h, .testo = "#FFF", .raggio = 10};
}

constexpr AspettoPulsante ASPETTO_SECONDARIO{.sfondo = TRASPARENTE,
                                             .hover = SOFT.chiaro,
                                             .testo = TXT.chiaro,
                                             .raggio = 10,
                                             .bordo = 1,
                                             .colore_bordo = CARD_B.chiaro};

// Writes the text report and opens it. A failure to write is not handled
// here: it reaches the interface's error hook, and nothing opens.
void apri_report_testo(const RisultatoEstrazione& risultato, const Scrivania& scrivania) {
    const Esito<std::filesystem::path> report = scrivi_report(risultato);
    if (!report.ok()) {
        throw std::runtime_error(report.errore());
    }
    scrivania.apri(report.valore());
}

// Altered answers of the whole result, countersignatures and time-stamps included.
std::size_t alterate_di(const RisultatoEstrazione& risultato) {
    // One tally goes through all the rows, so the answers add up: one altered in a row and two in
    // another give 3.
    ConteggioIntegrita conteggio;
    for (const RigaRisultato& riga : risultato.righe) conta_integrita(riga.firme, riga.marche, conteggio);
    return conteggio.alterate;
}

// The button of a row that opens its file.
AspettoAzione aspetto_apri() {
    return {68, colore(SOFT.chiaro), colore(SOFT_H.chiaro), colore(TXT.chiaro)};
}

// With no verdict there is no symbol, but `posto` can still reserve its room, so that the name
// lines up with those of marked rows. The three real verdicts reserve it whatever `posto` says.
SegnoRiga segno_riga(SegnoIntegrita segno, bool posto) {
    const QString simbolo = qs(simbolo_integrita(segno));
    switch (segno) {
        case SegnoIntegrita::INTEGRA: return {simbolo, colore(OK_C), true};
        case SegnoIntegrita::ALTERATA: return {simbolo, colore(ERR_C), true};
        case SegnoIntegrita::NON_VERIFICABILE: return {simbolo, colore(MUTED.chiaro), true};
        case SegnoIntegrita::NESSUNO: break;
    }
    return {.posto = posto};
}

// The verdict's lines as rich text: names from certificates must not be
// read as markup, and each line keeps its own.
QString suggerimento(const std::vector<std::string>& righe) {
    // Each line is escaped before the join, so "<b>" in a name shows as text while the breaks
    // added afterwards remain markup. The "pre" style keeps runs of spaces and prevents wrapping.
    QStringList escapate;
    for (const std::string& riga : righe) escapate.push_back(qs(riga).toHtmlEscaped());
    return QStringLiteral("<p style='white-space:pre'>") + escapate.join(QStringLiteral("<br>")) +
           QStringLiteral("</p>");
}

}  // namespace

// Builds the summary from top to bottom: a cancelled line if the run was stopped, the extracted
// and copied counts, then the errors or the all-well line. The last of these has no newline, which
// is why the altered line, added only when there is something to report, begins with one.
std::string testo_risultato(const std::string& lang, const RisultatoEstrazione& risultato) {
    std::string righe;
    if (risultato.annullato) {
        righe = "\u25CC  " + testo(lang, "annullato") + "\n";
    }
    righe += "\u2713  " + std::to_string(risultato.estratti) + " " + testo(lang, "ext") + "   \u29C9  " +
             std::to_string(risultato.copiati) + " " + testo(lang, "cop") + "\n";
    righe += risultato.errori > 0 ? "\u26A0  " + std::to_string(risultato.errori) + " " + testo(lang, "err")
                                  : "\u2022  " + testo(lang, "ok");
    if (const std::size_t alterate = alterate_di(risultato); alterate > 0) {
        // The singular text is for exactly 1; zero never gets here.
        const char* chiave = alterate == 1 ? "firma_alterata" : "firme_alterate";
        righe += "\n\u26A0  " + con_numero(testo(lang, chiave), static_cast<long long>(alterate));
    }
    return righe;
}

// The pointers in `primi` lead into `risultato.righe`, so they hold only while that result lives
// and its rows are not changed. A row counts only if it was extracted or copied and has an output
// path.
Documenti documenti_di(const RisultatoEstrazione& risultato) {
    Documenti documenti;
    for (const RigaRisultato& riga : risultato.righe) {
        if ((riga.stato == Stato::ESTRATTO || riga.stato == Stato::COPIATO) && riga.out_path) {
            // The total goes up for each document, even past the limit: with a limit of 3 and five
            // documents, `primi` holds 3 and `totale` is 5, from which popola works out how many
            // are left over.
            if (++documenti.totale <= MAX_RIGHE) {
                documenti.primi.push_back(&riga);
            }
        }
    }
    return documenti;
}

RigaDocumento::RigaDocumento(const QString& nome, const QString& azione, const AspettoAzione& aspetto,
                             const SegnoRiga& segno)
    : nome_(nome), aspetto_(aspetto), segno_(segno) {
    setText(azione);
    // The button text is the same on many rows, so the file name is added for screen readers. It
    // is set once and does not follow later changes of the text.
    setAccessibleName(azione + QStringLiteral(": ") + nome);
    setFont(font_px(11));
    // Taken by tabbing, not by a click, as the window's other buttons.
    setFocusPolicy(Qt::TabFocus);
    // Asks Qt for the hover events that event() handles.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Measured with font(), so the font has to be set before this point. The height is rounded up,
    // since a part of a pixel cut off would clip the last line.
    QTextLayout impaginato(nome_, font());
    altezza_nome_ = static_cast<int>(std::ceil(disponi_a_capo(impaginato, A_CAPO_NOME - stanza_segno()).height()));
}

// Depends on `posto`, not on the symbol, so an unmarked row among marked ones is indented too.
int RigaDocumento::stanza_segno() const {
    return segno_.posto ? LARGHEZZA_SEGNO : 0;
}

// Worked out from the current size at each call and shared by painting, clicks and hover, so the
// three agree. In a row 400 wide and 28 high, a button of 68 starts at x 330 and y 1.
QRect RigaDocumento::area_pulsante() const {
    return {width() - MARGINE_RIGA_X - aspetto_.larghezza, (height() - ALTEZZA_AZIONE) / 2, aspetto_.larghezza,
            ALTEZZA_AZIONE};
}

// Room for a full-width name: with a button of 68 the width is 2 + 4 + 290 + 6 + 68 + 2 = 372. The
// height follows the tallest of the wrapped name, the button and the minimum label height, plus a
// margin on both sides.
QSize RigaDocumento::sizeHint() const {
    const int contenuto = std::max({altezza_nome_, ALTEZZA_AZIONE, ALTEZZA_MINIMA_ETICHETTA});
    return {MARGINE_RIGA_X + RIENTRO_NOME + A_CAPO_NOME + SPAZIO_NOME + aspetto_.larghezza + MARGINE_RIGA_X,
            contenuto + 2 * MARGINE_RIGA_Y};
}

// Leaves out the name's width, so a layout may shrink the row to 82 with a button of 68. The
// height stays that of sizeHint, because the name does not wrap again.
QSize RigaDocumento::minimumSizeHint() const {
    return {MARGINE_RIGA_X + RIENTRO_NOME + SPAZIO_NOME + aspetto_.larghezza + MARGINE_RIGA_X, sizeHint().height()};
}

// The whole row is one button widget, but QAbstractButton asks here whether a mouse press counts,
// so a click on the name does nothing.
bool RigaDocumento::hitButton(const QPoint& punto) const {
    return area_pulsante().contains(punto);
}

// Tracks whether the pointer is over the drawn button rather than just over the row. A repaint is
// asked for only when that changes, and only for the button's area; the event then goes on to the
// base class in every case.
bool RigaDocumento::event(QEvent* evento) {
    switch (evento->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
        case QEvent::HoverLeave: {
            const bool sopra = evento->type() != QEvent::HoverLeave &&
                               hitButton(static_cast<QHoverEvent*>(evento)->position().toPoint());
            if (sopra != sopra_) {
                sopra_ = sopra;
                update(area_pulsante());
            }
            break;
        }
        default: break;
    }
    return QAbstractButton::event(evento);
}

void RigaDocumento::paintEvent(QPaintEvent*) {
    QPainter pittore(this);
    pittore.setRenderHint(QPainter::Antialiasing);
    pittore.setFont(font());
    pittore.setPen(colore(TXT.chiaro));
    // The same top is used for the mark and the name, so a name on several lines is centred as a
    // block.
    const int cima_nome = (height() - altezza_nome_) / 2;
    if (!segno_.simbolo.isEmpty()) {
        // Level with the name's first line.
        pittore.setPen(segno_.colore);
        pittore.setFont(font_px(11, true));
        pittore.drawText(QRect(MARGINE_RIGA_X + RIENTRO_NOME, cima_nome, LARGHEZZA_SEGNO, fontMetrics().height()),
                         Qt::AlignLeft | Qt::AlignVCenter, segno_.simbolo);
        pittore.setPen(colore(TXT.chiaro));
        pittore.setFont(font());
    }
    // Must use the same font and width as the measuring in the constructor, or the lines could
    // break elsewhere and no longer fit altezza_nome_.
    QTextLayout impaginato(nome_, font());
    disponi_a_capo(impaginato, A_CAPO_NOME - stanza_segno());
    impaginato.draw(&pittore, QPointF(MARGINE_RIGA_X + RIENTRO_NOME + stanza_segno(), cima_nome));
    const QRect area = area_pulsante();
    // A busy button is drawn faded.
    if (!isEnabled()) pittore.setOpacity(0.6);
    // Keyboard focus shows as a thin outline in the text colour; otherwise the shape has no
    // outline.
    pittore.setPen(hasFocus() ? QPen(aspetto_.testo, 1) : QPen(Qt::NoPen));
    pittore.setBrush(sopra_ || isDown() ? aspetto_.hover : aspetto_.sfondo);
    // The half-pixel inset puts the one-pixel outline on whole pixels and keeps it inside the area
    // that hover repaints.
    pittore.drawRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), RAGGIO_AZIONE, RAGGIO_AZIONE);
    pittore.setPen(aspetto_.testo);
    pittore.drawText(area, Qt::AlignCenter, text());
}

// Keeps plain pointers to widgets made elsewhere, so the label, the button row and the list must
// outlive their use here.
VistaRisultato::VistaRisultato(QLabel* etichetta, QWidget* riga_pulsanti, QScrollArea* elenco, AzioniRisultato azioni)
    : etichetta_(etichetta), riga_pulsanti_(riga_pulsanti), elenco_(elenco), azioni_(std::move(azioni)) {}

// Sets the summary and makes the buttons anew; the documents list is left to popola. Each click
// handler holds a share of the result, so a button still works after the window has let go of its
// own.
void VistaRisultato::riepilogo(std::shared_ptr<const RisultatoEstrazione> risultato, const AspettoVista& aspetto) {
    etichetta_->setText(qs(testo_risultato(aspetto.lang, *risultato)));
    // An altered signature warns as loudly as a file in error.
    colora_testo(etichetta_, risultato->errori > 0 || alterate_di(*risultato) > 0 ? ERR_C : OK_C);
    svuota_pulsanti();
    // The cast is unchecked: the row's layout has to be a QHBoxLayout.
    auto* riga = static_cast<QHBoxLayout*>(riga_pulsanti_->layout());
    for (const VoceRisultato& voce : voci_risultato()) {
        QPushButton* bottone = pulsante(voce.larghezza, 32, voce.pixel);
        bottone->setText(qs(testo(aspetto.lang, voce.chiave)));
        applica_aspetto(bottone, voce.primario ? aspetto_primario(aspetto) : ASPETTO_SECONDARIO);
        // `voce` is captured by reference, which the static table allows. With the button as
        // context, the connection ends when the button is deleted.
        QObject::connect(bottone, &QPushButton::clicked, bottone,
                         [this, &voce, risultato] { voce.azione(azioni_, *risultato); });
        affianca(riga, bottone, 0, 6);
        pulsanti_.push_back(bottone);
    }
}

void VistaRisultato::popola(const RisultatoEstrazione& risultato, const AspettoVista& aspetto,
                            const std::vector<std::filesystem::path>& registri) {
    // Emptied before the widgets are deleted, so no pointer to a dead row is left behind, even on
    // the early return below.
    righe_.clear();
    // Deleted in place: taken out of the list first, the whole tree would
    // be re-parented once more on its way out.
    delete elenco_->widget();
    const Documenti documenti = documenti_di(risultato);
    if (documenti.primi.empty() && registri.empty()) {
        elenco_->hide();
        return;
    }
    auto* contenitore = new QWidget;
    contenitore->setObjectName(QStringLiteral("docs_righe"));
    contenitore->setStyleSheet(QStringLiteral("#docs_righe { background: transparent; }"));
    auto* colonna = colonna_nuda(contenitore);
    std::vector<VerdettoDocumento> verdetti;
    // All verdicts are worked out before any row is made, because a mark on one document decides
    // the indent of the rest. They keep the order of `primi`, and the loop below pairs them by
    // index.
    for (const RigaRisultato* riga : documenti.primi) verdetti.push_back(verdetto_documento(*riga, aspetto.lang));
    // With the check on, every row keeps the mark's room.
    const bool segni = std::any_of(verdetti.begin(), verdetti.end(),
                                   [](const VerdettoDocumento& v) { return v.segno != SegnoIntegrita::NESSUNO; });
    // These paths come first, carry no mark and do not count towards MAX_RIGHE.
    for (const std::filesystem::path& registro : registri) {
        colonna->addWidget(riga_apri(registro, aspetto, segno_riga(SegnoIntegrita::NESSUNO, segni)));
    }
    for (std::size_t i = 0; i < documenti.primi.size(); ++i) {
        colonna->addWidget(riga_documento(*documenti.primi[i], verdetti[i], aspetto, segni));
    }
    if (documenti.totale > MAX_RIGHE) {
        // Tells how many documents got no row: 12 found with a limit of 10 would leave 2. The
        // check above keeps the unsigned subtraction from wrapping.
        const auto altri = static_cast<long long>(documenti.totale - MAX_RIGHE);
        impila(colonna, etichetta(11, false, MUTED.chiaro, qs(con_numero(testo(aspetto.lang, "altri_n"), altri))),
               {.my0 = 4, .my1 = 2});
    }
    // Takes up the spare height, so a few rows stay together at the top.
    colonna->addStretch(1);
    // Handed to the list whole: given an empty container, a list already on
    // show would size it before its rows, and squeeze them into its height.
    elenco_->setWidget(contenitore);
    elenco_->show();
}

// The handler copies the path but reaches azioni_ through `this`, so the view must still exist
// when a row is clicked.
RigaDocumento* VistaRisultato::riga_apri(const std::filesystem::path& documento, const AspettoVista& aspetto,
                                         const SegnoRiga& segno) {
    auto* riga =
        new RigaDocumento(qs_percorso(documento.filename()), qs(testo(aspetto.lang, "apri")), aspetto_apri(), segno);
    QObject::connect(riga, &QAbstractButton::clicked, riga, [this, documento] { azioni_.apri(documento); });
    righe_.push_back(riga);
    return riga;
}

RigaDocumento* VistaRisultato::riga_documento(const RigaRisultato& risultato, const VerdettoDocumento& verdetto,
                                              const AspettoVista& aspetto, bool posto_segno) {
    // value() throws when there is no output path; documenti_di lets through only rows that have
    // one.
    const std::filesystem::path documento = risultato.out_path.value();
    // Decided by the name alone, except for ".xml" files, whose first bytes are read.
    const bool fattura = e_fattura_elettronica(documento);
    // An invoice opens as a preview, so it gets the accent and a wider button, 92 instead of 68.
    const AspettoAzione stile =
        fattura ? AspettoAzione{92, colore(aspetto.accento), colore(aspetto.accento_h), colore("#FFFFFF")}
                : aspetto_apri();
    const QString azione = qs(testo(aspetto.lang, fattura ? "anteprima" : "apri"));
    auto* riga =
        new RigaDocumento(qs_percorso(documento.filename()), azione, stile, segno_riga(verdetto.segno, posto_segno));
    // The tooltip gets the escaped markup, while screen readers get the same lines as plain text.
    if (!verdetto.righe.empty()) {
        riga->setToolTip(suggerimento(verdetto.righe));
        QStringList righe;
        for (const std::string& testo_riga : verdetto.righe) righe.push_back(qs(testo_riga));
        riga->setAccessibleDescription(righe.join(QLatin1Char('\n')));
    }
    if (fattura) {
        // Busy until the preview is over; the row may be gone by then.
        QObject::connect(riga, &QAbstractButton::clicked, riga,
                         [this, riga, documento, azione, occupato = qs(testo(aspetto.lang, "anteprima_busy"))] {
                             // Disabled before the action starts, for two reasons: a second click
                             // cannot start another preview, and the closing callback may run
                             // before anteprima returns, when no thread can be started. Disabling
                             // afterwards would then leave the row busy for good.
                             riga->setEnabled(false);
                             riga->setText(occupato);
                             azioni_.anteprima(documento, [riga = QPointer<RigaDocumento>(riga), azione] {
                                 if (riga) {
                                     riga->setText(azione);
                                     riga->setEnabled(true);
                                 }
                             });
                         });
    } else {
        QObject::connect(riga, &QAbstractButton::clicked, riga, [this, documento] { azioni_.apri(documento); });
    }
    righe_.push_back(riga);
    return riga;
}

// Only the label remains: the buttons and rows of an earlier result are removed, so none can act
// on it beside the error.
void VistaRisultato::errore(const std::string& messaggio) {
    etichetta_->setText(qs("\u26A0  " + messaggio));
    colora_testo(etichetta_, ERR_C);
    svuota();
}

// Leaves the label's text alone. Deleting the list's widget deletes the rows inside it, so righe_
// is emptied first.
void VistaRisultato::svuota() {
    svuota_pulsanti();
    righe_.clear();
    delete elenco_->widget();
    elenco_->hide();
}

// Chains the given widget to the first button, each button to the next, then the last one to the
// first row and so on. It walks the widgets as they are now, so it has to run after riepilogo and
// popola.
void VistaRisultato::ordina_tabulazione(QWidget* precedente) const {
    // Captured by reference, so the second pass goes on from where the first stopped; a copy would
    // start again from the given widget.
    const auto segue = [&precedente](QWidget* prossimo) {
        QWidget::setTabOrder(precedente, prossimo);
        precedente = prossimo;
    };
    std::for_each(pulsanti_.begin(), pulsanti_.end(), segue);
    std::for_each(righe_.begin(), righe_.end(), segue);
}

// Empties the row but keeps its layout for the next buttons.
void VistaRisultato::svuota_pulsanti() {
    pulsanti_.clear();
    QLayout* riga = riga_pulsanti_->layout();
    while (QLayoutItem* voce = riga->takeAt(0)) {
        // A button may sit in a nested layout. That one is emptied first, because deleting a
        // layout does not delete the widgets it manages.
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

// Made at the first use, so the label, the button row and the list must exist by then. The actions
// go through the window at each click and read its current options.
VistaRisultato& ZoMirelApp::_vista_risultato() {
    if (!_vista) {
        _vista = std::make_unique<VistaRisultato>(
            lbl_res, btn_row, docs_list,
            AzioniRisultato{
                .apri = [this](const std::filesystem::path& percorso) { _opzioni.scrivania.apri(percorso); },
                .anteprima = [this](const std::filesystem::path& xml_path,
                                    std::function<void()> fine) { _anteprima_fattura(xml_path, std::move(fine)); },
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
    // The buttons keep the result: the held one is shared, any other copied.
    const bool tenuto = _result && &risultato == &*_result;
    // The test is on the address, not the content: an equal result held elsewhere is still copied,
    // as the caller's reference may not last until a click.
    vista.riepilogo(tenuto ? _result.condiviso() : std::make_shared<const RisultatoEstrazione>(risultato),
                    {_lang.codice(), _accent, _accent_h});
    _popola_docs(risultato);
    // Comes after both the buttons and the rows have been made, since it links what it finds.
    vista.ordina_tabulazione(btn_go);
    _aggiorna_pulisci();
    rf->show();
}

// Rebuilds the list alone, leaving the summary and the buttons as they are.
void ZoMirelApp::_popola_docs(const RisultatoEstrazione& risultato) {
    _vista_risultato().popola(risultato, {_lang.codice(), _accent, _accent_h}, _registri);
}

void ZoMirelApp::_show_error(const std::string& messaggio) {
    _clear_status();
    _abilita_go();
    _result.reset();
    _vista_risultato().errore(messaggio);
    rf->show();
}

// A failure returned by the writer and an exception both end in the same place: the reason is
// logged and the text report is opened instead. If that fails too, its exception leaves this
// method.
void ZoMirelApp::_apri_report_pdf(const RisultatoEstrazione& risultato) {
    std::string errore;
    try {
        const Esito<std::filesystem::path> report = scrivi_report_pdf(risultato);
        if (report.ok()) {
            // Still inside the try, so an exception while opening the PDF also leads to the text
            // report.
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

void ZoMirelApp::_anteprima_fattura(const std::filesystem::path& xml_path, std::function<void()> fine) {
    // A large invoice takes seconds to render: a thread of its own does it,
    // with the desktop's hand-offs, which any thread may make, and reaches
    // the window only by posting the end.
    ServiziAnteprima servizi{._log = [](std::string_view messaggio) { _log(messaggio); },
                             .apri_indirizzo = _opzioni.scrivania.apri_indirizzo,
                             ._open = _opzioni.scrivania.apri};
    try {
        // The stylesheet path and the poster are taken here, before the thread starts, and `this`
        // is not captured. `fine` is copied, not moved, because the handler below needs it if the
        // thread cannot start.
        std::thread([xml_path, foglio = rp("fattura_stile.xsl"), servizi = std::move(servizi), posta = _posta, fine] {
            // The qualifier is needed: inside the class the bare name would find this method
            // instead of the free function.
            zomirel::_anteprima_fattura(xml_path, foglio, servizi);
            // Posted rather than called, since `fine` changes the row's widget and that belongs to
            // the UI thread.
            posta->invia(fine);
        }).detach();
    } catch (const std::system_error& errore) {
        // No thread to spare: nothing is shown, and the button is free again.
        _log(std::string("Anteprima fattura fallita: ") + errore.what());
        fine();
    }
}

}  // namespace zomirel
