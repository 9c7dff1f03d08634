// ZoMirelApp: accessible names and descriptions, the keyboard's tab order,
// and Enter as the start key.
#include "ui/finestra/accessibilita.h"

#include <array>
#include <map>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>

#include "ui/finestra/finestra.h"
#include "ui/aspetto/stile.h"
#include "ui/widget/widget_etichette.h"
#include "ui/widget/widget_segmenti.h"

namespace zomirel {
namespace {

using Tabella = std::map<std::string, std::map<std::string, std::string>>;

const Tabella& tabella() {
    static const Tabella testi{
        {"it",
         {
             {"impostazioni", "Impostazioni"},
             {"impostazioni_desc", "Apre le impostazioni di ZoMirel"},
             {"accento", "Colore {x}"},
             {"accento_desc", "Colore d'accento dell'interfaccia"},
             {"accento_scelto_desc", "Colore d'accento dell'interfaccia, quello in uso"},
             {"lingua_it", "Italiano"},
             {"lingua_en", "Inglese"},
             {"lingua_desc", "Lingua dell'interfaccia"},
             {"aggiornamento", "Nuova versione {x}"},
             {"aggiornamento_desc", "Apre la pagina da cui scaricare la nuova versione"},
             {"rimuovi", "Rimuovi {x}"},
             {"rimuovi_desc", "Toglie la cartella dall'elenco delle recenti"},
         }},
        {"en",
         {
             {"impostazioni", "Settings"},
             {"impostazioni_desc", "Opens the ZoMirel settings"},
             {"accento", "{x} colour"},
             {"accento_desc", "Accent colour of the interface"},
             {"accento_scelto_desc", "Accent colour of the interface, the one in use"},
             {"lingua_it", "Italian"},
             {"lingua_en", "English"},
             {"lingua_desc", "Interface language"},
             {"aggiornamento", "New version {x}"},
             {"aggiornamento_desc", "Opens the page to download the new version"},
             {"rimuovi", "Remove {x}"},
             {"rimuovi_desc", "Takes the folder off the recent list"},
         }},
    };
    return testi;
}

// In the palette's order.
const std::map<std::string, std::array<const char*, 6>> COLORI{
    {"it", {"blu", "verde", "viola", "arancione", "rosa", "azzurro"}},
    {"en", {"Blue", "Green", "Violet", "Orange", "Pink", "Cyan"}},
};

void nomina(QWidget* controllo, const std::string& nome, const std::string& descrizione) {
    controllo->setAccessibleName(qs(nome));
    controllo->setAccessibleDescription(qs(descrizione));
}

}  // namespace

std::string testo_accessibile(const std::string& lang, const std::string& chiave, const std::string& valore) {
    std::string testo = tabella().at(lang).at(chiave);
    if (const auto segnaposto = testo.find("{x}"); segnaposto != std::string::npos) {
        testo.replace(segnaposto, 3, valore);
    }
    return testo;
}

std::string nome_accento(const std::string& lang, int indice) {
    return COLORI.at(lang).at(static_cast<std::size_t>(indice));
}

void ZoMirelApp::_aggiorna_accessibilita() {
    nomina(btn_set, testo_accessibile(_lang, "impostazioni"), testo_accessibile(_lang, "impostazioni_desc"));
    for (const auto& [indice, tinta] : _color_btns) {
        nomina(tinta, testo_accessibile(_lang, "accento", nome_accento(_lang, indice)),
               testo_accessibile(_lang, indice == _accent_idx ? "accento_scelto_desc" : "accento_desc"));
    }
    nomina(seg_lang->segmento(0), testo_accessibile(_lang, "lingua_it"), testo_accessibile(_lang, "lingua_desc"));
    nomina(seg_lang->segmento(1), testo_accessibile(_lang, "lingua_en"), testo_accessibile(_lang, "lingua_desc"));
    // The badge's text is "↑ {version}".
    const QString versione = btn_update->text().section(QLatin1Char(' '), 1);
    nomina(btn_update, testo_accessibile(_lang, "aggiornamento", versione.toStdString()),
           testo_accessibile(_lang, "aggiornamento_desc"));
}

void ZoMirelApp::_prepara_tastiera() {
    // Top to bottom, left to right, whatever order the layout built them in.
    std::vector<QWidget*> ordine{btn_update, btn_file, btn_dir, btn_clear, btn_rec, btn_go, btn_cancel,
                                 seg_lang->segmento(0), seg_lang->segmento(1)};
    for (const auto& [indice, tinta] : _color_btns) {
        ordine.push_back(tinta);
    }
    ordine.insert(ordine.end(), {btn_set, lbl_brand, lbl_terms, lbl_sugg});
    for (std::size_t i = 1; i < ordine.size(); ++i) {
        setTabOrder(ordine[i - 1], ordine[i]);
    }
    // Enter starts the extraction from anywhere in the window, unless a
    // dialog holds the input; Space still presses the focused button.
    for (const int tasto : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* scorciatoia = new QShortcut(QKeySequence(tasto), this);
        scorciatoia->setContext(Qt::WindowShortcut);
        connect(scorciatoia, &QShortcut::activated, this, [this] {
            if (btn_go->isEnabled() && QApplication::activeModalWidget() == nullptr) {
                _go();
            }
        });
    }
}

}  // namespace zomirel
