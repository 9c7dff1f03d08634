#pragma once
// The result view of the status card: the summary label, the row of four
// buttons and the list of the produced documents, each with its open or
// invoice-preview button.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include "engine/estrazione.h"
#include "ui/finestra/segno_integrita.h"

class QLabel;
class QVBoxLayout;
class QPushButton;
class QScrollArea;
class QWidget;

namespace zomirel {

// The documents list shows at most this many rows.
inline constexpr std::size_t MAX_RIGHE = 300;

// What the view's buttons do.
struct AzioniRisultato {
    std::function<void(const std::filesystem::path& percorso)> apri;
    // Starts the invoice's preview; `fine` runs on the UI thread once it is over.
    std::function<void(const std::filesystem::path& xml_path, std::function<void()> fine)> anteprima;
    std::function<void(const RisultatoEstrazione& risultato)> report;
    std::function<void(const RisultatoEstrazione& risultato)> report_pdf;
};

// The language and the accent pair the view is drawn in.
struct AspettoVista {
    std::string lang;
    std::string_view accento, accento_h;
};

// The summary label's lines, joined by line feeds; with the integrity
// check, one more when a signature is altered.
std::string testo_risultato(const std::string& lang, const RisultatoEstrazione& risultato);

// The documents of a result: the extracted and copied rows that have an
// output path, in row order, the first MAX_RIGHE of them with their total
// number. The rows belong to the result.
struct Documenti {
    std::vector<const RigaRisultato*> primi;
    std::size_t totale = 0;
};
Documenti documenti_di(const RisultatoEstrazione& risultato);

// The look of a row's button: width, fill, fill under the pointer, text colour.
struct AspettoAzione {
    int larghezza;
    QColor sfondo, hover, testo;
};

// The integrity mark before a row's name: a sign in its colour, or none
// (an empty sign) when the file's signatures were not checked. `posto`
// keeps the mark's room before the name even without a sign, so that the
// names of a list with marks line up.
struct SegnoRiga {
    QString simbolo;
    QColor colore;
    bool posto = false;
};

// One row of the documents list: its mark, the document's name, wrapped at
// 290 less the mark's width, and at the right end its action button, which
// alone takes clicks. A single widget that paints them all, so that
// hundreds of rows are quick to make.
class RigaDocumento : public QAbstractButton {
    Q_OBJECT
public:
    RigaDocumento(const QString& nome, const QString& azione, const AspettoAzione& aspetto,
                  const SegnoRiga& segno = {});

    const QString& nome() const { return nome_; }
    const SegnoRiga& segno() const { return segno_; }
    // Where the button lies in the row.
    QRect area_pulsante() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* evento) override;
    bool hitButton(const QPoint& punto) const override;
    bool event(QEvent* evento) override;

private:
    // The width the mark takes before the name: none without `posto`.
    int stanza_segno() const;

    QString nome_;
    AspettoAzione aspetto_;
    SegnoRiga segno_;
    int altezza_nome_;
    bool sopra_ = false;  // the pointer is over the button
};

// Fills the label, the button row and the list that the layout built; the
// window decides when the view shows.
class VistaRisultato {
public:
    VistaRisultato(QLabel* etichetta, QWidget* riga_pulsanti, QScrollArea* elenco, AzioniRisultato azioni);

    // The summary label and the four buttons, which keep `risultato`.
    void riepilogo(std::shared_ptr<const RisultatoEstrazione> risultato, const AspettoVista& aspetto);
    // The documents list, hidden when there is no document; `registri`
    // (the run's ledgers) head it, each with its open button.
    void popola(const RisultatoEstrazione& risultato, const AspettoVista& aspetto,
                const std::vector<std::filesystem::path>& registri = {});
    // "⚠  {messaggio}" alone: no buttons, no list.
    void errore(const std::string& messaggio);
    // Neither buttons nor rows, nor the result they keep.
    void svuota();
    // Tabbing goes from `precedente` through the buttons, then the rows.
    void ordina_tabulazione(QWidget* precedente) const;

private:
    void svuota_pulsanti();
    RigaDocumento* riga_apri(const std::filesystem::path& documento, const AspettoVista& aspetto,
                             const SegnoRiga& segno);
    RigaDocumento* riga_documento(const RigaRisultato& riga, const VerdettoDocumento& verdetto,
                                  const AspettoVista& aspetto, bool posto_segno);

    QLabel* etichetta_;
    QWidget* riga_pulsanti_;
    QScrollArea* elenco_;
    AzioniRisultato azioni_;
    std::vector<QPushButton*> pulsanti_;
    std::vector<RigaDocumento*> righe_;
};

}  // namespace zomirel
