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

#include "engine/estrazione.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;

namespace zomirel {

// The documents list shows at most this many rows.
inline constexpr std::size_t MAX_RIGHE = 300;

// What the view's buttons do.
struct AzioniRisultato {
    std::function<void(const std::filesystem::path& percorso)> apri;
    std::function<void(const std::filesystem::path& xml_path)> anteprima;
    std::function<void(const RisultatoEstrazione& risultato)> report;
    std::function<void(const RisultatoEstrazione& risultato)> report_pdf;
};

// The language and the accent pair the view is drawn in.
struct AspettoVista {
    std::string lang;
    std::string_view accento, accento_h;
};

// The summary label's lines, joined by line feeds.
std::string testo_risultato(const std::string& lang, const RisultatoEstrazione& risultato);

// The output paths of the extracted and copied rows, in row order.
std::vector<std::filesystem::path> documenti_di(const RisultatoEstrazione& risultato);

// Fills the label, the button row and the list that the layout built; the
// window decides when the view shows.
class VistaRisultato {
public:
    VistaRisultato(QLabel* etichetta, QWidget* riga_pulsanti, QScrollArea* elenco, AzioniRisultato azioni);

    // The summary label and the four buttons, which keep `risultato`.
    void riepilogo(std::shared_ptr<const RisultatoEstrazione> risultato, const AspettoVista& aspetto);
    // The documents list, hidden when there is no document.
    void popola(const RisultatoEstrazione& risultato, const AspettoVista& aspetto);
    // "⚠  {messaggio}" alone: no buttons, no list.
    void errore(const std::string& messaggio);
    // Tabbing goes from `precedente` through the buttons, then the rows.
    void ordina_tabulazione(QWidget* precedente) const;

private:
    void svuota_pulsanti();
    QWidget* riga_documento(const std::filesystem::path& documento, const AspettoVista& aspetto);

    QLabel* etichetta_;
    QWidget* riga_pulsanti_;
    QScrollArea* elenco_;
    AzioniRisultato azioni_;
    std::vector<QPushButton*> pulsanti_;
    std::vector<QPushButton*> pulsanti_documenti_;
};

}  // namespace zomirel
