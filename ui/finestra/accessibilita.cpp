// ZoMirelApp: accessible names and descriptions, the keyboard's tab order,
// and Enter as the start key.
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>

#include "ui/aspetto/stile.h"
#include "ui/contenuti/testi_accessibili.h"
#include "ui/finestra/finestra.h"
#include "ui/finestra/vista_avanzamento.h"
#include "ui/widget/widget_etichette.h"
#include "ui/widget/widget_segmenti.h"

namespace zomirel {
namespace {

void nomina(QWidget* controllo, const std::string& nome, const std::string& descrizione) {
    controllo->setAccessibleName(qs(nome));
    controllo->setAccessibleDescription(qs(descrizione));
}

}  // namespace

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
    std::vector<QWidget*> ordine{btn_update,
                                 btn_file,
                                 btn_dir,
                                 btn_clear,
                                 btn_rec,
                                 btn_go,
                                 pf->pulsante_annulla(),
                                 seg_lang->segmento(0),
                                 seg_lang->segmento(1)};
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
