/*
 * Keeps one chosen value and shows it by restyling a row of push buttons. A click and a call from
 * outside both go through set, which stores the value and rebuilds the segments' style sheets; the
 * click then also emits the signal. The buttons hold no selection of their own: a segment counts
 * as chosen when its text equals the stored value.
 */
#include "ui/widget/widget_segmenti.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "ui/aspetto/stile.h"

namespace zomirel {
namespace {

// The band of the selector's own fill around the segments.
constexpr int BORDO = 3;
// The segments' outer corners, inside the selector's rounded ones.
constexpr int RAGGIO_SEGMENTO = RAGGIO_PREDEFINITO - 2;

}  // namespace

SelettoreSegmentato::SelettoreSegmentato(const QStringList& valori, int larghezza, int altezza, QWidget* padre)
    : QFrame(padre) {
    setFixedSize(larghezza, altezza);
    applica_riquadro(this, "selettore_segmentato", SEGMENTO_NON_SCELTO, RAGGIO_PREDEFINITO);
    auto* riga = new QHBoxLayout(this);
    riga->setContentsMargins(BORDO, BORDO, BORDO, BORDO);
    riga->setSpacing(0);
    for (const QString& valore : valori) {
        auto* pulsante = new QPushButton(valore, this);
        pulsante->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Reached by tabbing, each segment by itself; Space selects it.
        pulsante->setFocusPolicy(Qt::TabFocus);
        // The value is captured by copy, because the loop's reference is gone by the time a click
        // comes.
        connect(pulsante, &QPushButton::clicked, this, [this, valore] {
            set(valore);
            // Emitted after set, so a slot that calls get already reads the new value.
            emit comando(valore);
        });
        riga->addWidget(pulsante);
        segmenti_.push_back(pulsante);
    }
    aggiorna_aspetto();
}

// A value that matches no segment leaves none highlighted, yet get still returns it.
void SelettoreSegmentato::set(const QString& valore) {
    scelto_ = valore;
    aggiorna_aspetto();
}

QString SelettoreSegmentato::get() const {
    return scelto_;
}

void SelettoreSegmentato::imposta_colori_scelti(std::string_view colore, std::string_view hover) {
    // Only views are stored and they are read again at each later selection, so the characters
    // must outlive their use here.
    colore_scelto_ = colore;
    hover_scelto_ = hover;
    aggiorna_aspetto();
}

void SelettoreSegmentato::aggiorna_aspetto() {
    const std::size_t ultimo = segmenti_.size() - 1;
    for (std::size_t i = 0; i < segmenti_.size(); ++i) {
        QPushButton* pulsante = segmenti_[i];
        const bool scelto = pulsante->text() == scelto_;
        // Of three segments the first rounds its left corners, the last its right and the middle
        // none; a lone segment rounds both sides.
        const int sinistro = i == 0 ? RAGGIO_SEGMENTO : 0;
        const int destro = i == ultimo ? RAGGIO_SEGMENTO : 0;
        pulsante->setStyleSheet(
            QStringLiteral("QPushButton { background-color: %1; color: %2; border: none; padding: 0px;"
                           " outline: none;"
                           " border-top-left-radius: %3px; border-bottom-left-radius: %3px;"
                           " border-top-right-radius: %4px; border-bottom-right-radius: %4px; }"
                           " QPushButton:hover { background-color: %5; }")
                .arg(qs(scelto ? colore_scelto_ : SEGMENTO_NON_SCELTO), qs(TESTO_PULSANTE))
                .arg(sinistro)
                .arg(destro)
                .arg(qs(scelto ? hover_scelto_ : SEGMENTO_NON_SCELTO_HOVER)));
        pulsante->setProperty("raggio_anello", RAGGIO_SEGMENTO);
    }
}

}  // namespace zomirel
