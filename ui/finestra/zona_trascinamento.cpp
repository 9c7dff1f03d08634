/*
 * Draws the drop zone and switches it between a resting and a lit look. The background picture is
 * made in ridisegna alone: evidenzia and a_riposo pass it the new state, while imposta_accento and
 * the timer pass none, so evidenziata_ carries the last state across accent and size changes. The
 * constructor sets neither background nor invitation; they come with the first calls to the other
 * methods.
 */
#include "ui/finestra/zona_trascinamento.h"

#include <cmath>
#include <exception>
#include <string>
#include <utility>

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "services/log.h"
#include "ui/aspetto/stile.h"
#include "ui/aspetto/tema.h"
#include "ui/widget/costruttori.h"
#include "ui/widget/impaginazione.h"

namespace zomirel {

ZonaTrascinamento::ZonaTrascinamento(std::string_view accento, std::function<double()> fattore_scala)
    : accento_(accento), fattore_scala_(std::move(fattore_scala)) {
    applica_riquadro(this, "dz", CARD2.chiaro, 14);
    // First child, so that it lies beneath the others; it follows the
    // zone's size in ridimensionata, outside the zone's column.
    sfondo_ = new QLabel(this);
    sfondo_->setObjectName(QStringLiteral("_dz_bg_lbl"));
    // Between a size change and its delayed redraw the old picture no longer fits the label;
    // anchored at the top left, it stays put meanwhile.
    sfondo_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    sfondo_->setAttribute(Qt::WA_TransparentForMouseEvents);
    colonna_ = colonna_nuda(this);

    lbl_dz_icon_ = etichetta(FONT_PREDEFINITO, false, TXT.chiaro);
    lbl_dz_icon_->setObjectName(QStringLiteral("lbl_dz_icon"));
    icona_img_ = _icona_upload(colore(accento_));
    mostra_immagine(lbl_dz_icon_, icona_img_, fattore_scala_());
    impila(colonna_, lbl_dz_icon_, {.my0 = 14, .my1 = 2});
    lbl_drop_ = etichetta(12, false, MUTED.chiaro);
    lbl_drop_->setObjectName(QStringLiteral("lbl_drop"));
    impila(colonna_, lbl_drop_, {.my1 = 2});

    ridisegno_ = new QTimer(this);
    ridisegno_->setSingleShot(true);
    ridisegno_->setInterval(60);
    connect(ridisegno_, &QTimer::timeout, this, [this] { ridisegna(); });
}

void ZonaTrascinamento::evidenzia(const QString& invito) {
    applica_riquadro(this, "dz", CARD.chiaro, 14);
    ridisegna(true);
    lbl_drop_->setText(invito);
    colora_testo(lbl_drop_, accento_);
}

void ZonaTrascinamento::a_riposo(const QString& invito) {
    applica_riquadro(this, "dz", CARD2.chiaro, 14);
    ridisegna(false);
    mostra_invito(invito);
}

void ZonaTrascinamento::mostra_invito(const QString& invito) {
    lbl_drop_->setText(invito);
    colora_testo(lbl_drop_, MUTED.chiaro);
}

void ZonaTrascinamento::traduci(const QString& invito) {
    lbl_drop_->setText(invito);
}

void ZonaTrascinamento::imposta_accento(std::string_view accento) {
    // Only a view is kept: the characters behind it must stay alive as long as the zone may
    // redraw.
    accento_ = accento;
    try {
        // The new icon is built and shown before icona_img_ is replaced, so a throw in either step
        // leaves the member as it was.
        ImmagineToolkit icona = _icona_upload(colore(accento_));
        mostra_immagine(lbl_dz_icon_, icona, fattore_scala_());
        icona_img_ = std::move(icona);
    } catch (...) {
        // The old icon stays.
    }
    // Only a lit zone's border wears the accent.
    if (evidenziata_) {
        ridisegna();
    }
}

void ZonaTrascinamento::ridisegna(std::optional<bool> evidenziata) {
    if (evidenziata) {
        // Stored before any drawing, so the state holds even when the picture is skipped or fails.
        evidenziata_ = *evidenziata;
    }
    try {
        const double fattore = fattore_scala_();
        // The picture is made at the scaled size: a width of 301 at factor 1.5 gives 451.5,
        // rounded to 452.
        const int w = static_cast<int>(std::lround(width() * fattore));
        const int h = static_cast<int>(std::lround(height() * fattore));
        if (!dz_disegnabile(w, h)) {
            return;
        }
        ImmagineToolkit sfondo{_sfondo_dz(w, h, evidenziata_, colore(accento_)), dimensione_mostrata(w, h, fattore)};
        sfondo_->setPixmap(pixmap_mostrata(sfondo, fattore));
        sfondo_img_ = std::move(sfondo);
    } catch (const std::exception& errore) {
        _log(std::string("Ridisegno drop zone fallito: ") + errore.what());
    }
}

// Starting a running timer restarts it: changes at 0, 30 and 50 ms give one redraw at about 110
// ms.
void ZonaTrascinamento::ridimensionata() {
    sfondo_->setGeometry(rect());
    // A burst of size changes gives one redraw, after the last of them.
    ridisegno_->start();
}

}  // namespace zomirel
