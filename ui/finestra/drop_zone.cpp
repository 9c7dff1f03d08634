// ZoMirelApp: the drop zone, its look while files are dragged over the
// window, the drops themselves, and the redraw of its background.
#include <cmath>
#include <exception>
#include <string>
#include <system_error>

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFrame>
#include <QLabel>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "services/log.h"
#include "ui/finestra/finestra.h"
#include "ui/aspetto/stile.h"
#include "ui/aspetto/tema.h"
#include "ui/contenuti/testi.h"
#include "ui/widget/widget_etichette.h"

namespace zomirel {
namespace {

// Only lists of files are dropped here.
bool porta_file(const QDropEvent* evento) {
    return evento->mimeData() != nullptr && evento->mimeData()->hasUrls();
}

// The local paths of the drop, in its order, without empty entries.
std::vector<std::filesystem::path> percorsi_rilasciati(const QDropEvent* evento) {
    std::vector<std::filesystem::path> percorsi;
    for (const QUrl& indirizzo : evento->mimeData()->urls()) {
        const QString locale = indirizzo.toLocalFile();
        if (!locale.isEmpty()) {
            percorsi.push_back(percorso_di(locale));
        }
    }
    return percorsi;
}

}  // namespace

bool ZoMirelApp::eventFilter(QObject* oggetto, QEvent* evento) {
    if (oggetto == dz && evento->type() == QEvent::Resize) {
        _dz_bg_lbl->setGeometry(dz->rect());
        _on_dz_resize();
        return false;
    }
    // Only the drop targets send drag events here.
    switch (evento->type()) {
        case QEvent::DragEnter:
            _on_drag_enter(static_cast<QDragEnterEvent*>(evento));
            return true;
        case QEvent::DragMove: {
            auto* movimento = static_cast<QDragMoveEvent*>(evento);
            if (porta_file(movimento) && movimento->proposedAction() != Qt::IgnoreAction) {
                movimento->acceptProposedAction();
            }
            return true;
        }
        case QEvent::DragLeave:
            _on_drag_leave();
            return true;
        case QEvent::Drop:
            _on_drop(static_cast<QDropEvent*>(evento));
            return true;
        default:
            return QWidget::eventFilter(oggetto, evento);
    }
}

void ZoMirelApp::_on_drag_enter(QDragEnterEvent* evento) {
    if (!porta_file(evento)) {
        return;
    }
    try {
        applica_riquadro(dz, "dz", CARD.chiaro, 14);
        _aggiorna_dz(true);
        lbl_drop->setText(qs(L("drop_now")));
        colora_testo(lbl_drop, _accent);
    } catch (...) {
        // The zone merely does not light up.
    }
    if (evento->proposedAction() != Qt::IgnoreAction) {
        evento->acceptProposedAction();
    }
}

void ZoMirelApp::_on_drag_leave() {
    try {
        _dz_normale();
    } catch (...) {
        // The zone merely keeps its look until the next drag.
    }
}

void ZoMirelApp::_dz_normale() {
    applica_riquadro(dz, "dz", CARD2.chiaro, 14);
    _aggiorna_dz(false);
    lbl_drop->setText(qs(L(_DND ? "drop" : "nodnd")));
    colora_testo(lbl_drop, MUTED.chiaro);
}

void ZoMirelApp::_on_drop(QDropEvent* evento) {
    _on_drag_leave();
    if (!porta_file(evento)) {
        return;
    }
    // Answered as a copy whatever the source proposed: a source told that
    // its files were moved may delete them, and the originals are never
    // to be touched.
    if (evento->possibleActions() & Qt::CopyAction) {
        evento->setDropAction(Qt::CopyAction);
        evento->accept();
    }
    if (_elaborando) {
        return;
    }
    std::vector<std::filesystem::path> cartelle, file;
    for (const std::filesystem::path& percorso : percorsi_rilasciati(evento)) {
        std::error_code errore;
        if (std::filesystem::is_directory(percorso, errore)) {
            cartelle.push_back(percorso);
        } else if (std::filesystem::is_regular_file(percorso, errore)) {
            file.push_back(percorso);
        }
    }
    if (!cartelle.empty()) {
        _set_dir(cartelle.front());
    } else if (!file.empty()) {
        _set_files(file);
    }
}

void ZoMirelApp::_on_dz_resize() {
    // A burst of size changes gives one redraw, after the last of them.
    _dz_resize_job->start();
}

void ZoMirelApp::_aggiorna_dz(std::optional<bool> evidenziato) {
    if (evidenziato) {
        _dz_hl = *evidenziato;
    }
    try {
        const double fattore = _fattore_scala();
        const int w = static_cast<int>(std::lround(dz->width() * fattore));
        const int h = static_cast<int>(std::lround(dz->height() * fattore));
        if (!dz_disegnabile(w, h)) {
            return;
        }
        ImmagineToolkit sfondo{_sfondo_dz(w, h, _dz_hl, colore(_accent)), dimensione_mostrata(w, h, fattore)};
        _dz_bg_lbl->setPixmap(pixmap_mostrata(sfondo, fattore));
        _dz_bg_img = std::move(sfondo);
    } catch (const std::exception& errore) {
        _log(std::string("Ridisegno drop zone fallito: ") + errore.what());
    }
}

}  // namespace zomirel
