// ZoMirelApp: the drags and drops over the window, which light the drop
// zone up and make the dropped files or folder the selection.
#include <filesystem>
#include <system_error>
#include <vector>

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "ui/aspetto/stile.h"
#include "ui/contenuti/testi.h"
#include "ui/finestra/finestra.h"
#include "ui/finestra/zona_trascinamento.h"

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
        _on_dz_resize();
        return false;
    }
    // Only the drop targets send drag events here.
    switch (evento->type()) {
        case QEvent::DragEnter: _on_drag_enter(static_cast<QDragEnterEvent*>(evento)); return true;
        case QEvent::DragMove: {
            auto* movimento = static_cast<QDragMoveEvent*>(evento);
            if (porta_file(movimento) && movimento->proposedAction() != Qt::IgnoreAction) {
                movimento->acceptProposedAction();
            }
            return true;
        }
        case QEvent::DragLeave: _on_drag_leave(); return true;
        case QEvent::Drop: _on_drop(static_cast<QDropEvent*>(evento)); return true;
        default: return QWidget::eventFilter(oggetto, evento);
    }
}

void ZoMirelApp::_on_drag_enter(QDragEnterEvent* evento) {
    if (!porta_file(evento)) {
        return;
    }
    try {
        dz->evidenzia(qs(L("drop_now")));
    } catch (...) {
        // The zone merely does not light up.
    }
    if (evento->proposedAction() != Qt::IgnoreAction) {
        evento->acceptProposedAction();
    }
}

void ZoMirelApp::_on_drag_leave() {
    try {
        dz->a_riposo(qs(L(_DND ? "drop" : "nodnd")));
    } catch (...) {
        // The zone merely keeps its look until the next drag.
    }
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
    dz->ridimensionata();
}

void ZoMirelApp::_aggiorna_dz(std::optional<bool> evidenziato) {
    dz->ridisegna(evidenziato);
}

}  // namespace zomirel
