#pragma once
// The drop zone: a rounded panel with a dashed outline drawn to its size,
// the upload icon and the invitation to drop, over which the window stacks
// the selection's path, its counts and its buttons. It lights up, in the
// accent, while files are dragged over the window.
#include <functional>
#include <optional>
#include <string_view>

#include <QFrame>
#include <QString>

#include "ui/aspetto/disegni.h"

class QLabel;
class QTimer;
class QVBoxLayout;

namespace zomirel {

class ZonaTrascinamento : public QFrame {
    Q_OBJECT
public:
    // `fattore_scala` gives the window's scaling factor at each redraw.
    ZonaTrascinamento(std::string_view accento, std::function<double()> fattore_scala);

    // The zone's column, below the invitation.
    QVBoxLayout* colonna() const { return colonna_; }
    // The invitation's label, a drop target of its own.
    QLabel* invito() const { return lbl_drop_; }

    // Files are over the window: the zone lights up and says `invito`.
    void evidenzia(const QString& invito);
    // Back at rest, saying `invito`.
    void a_riposo(const QString& invito);
    // The invitation `invito` in its muted colour, the zone's look unchanged.
    void mostra_invito(const QString& invito);
    // The invitation's text alone, in another language.
    void traduci(const QString& invito);
    // The icon in the new accent; a lit zone is redrawn in it too.
    void imposta_accento(std::string_view accento);

    // Redraws the background, storing `evidenziata` first when given.
    void ridisegna(std::optional<bool> evidenziata = std::nullopt);
    // The zone's size has changed: the background follows it at once and is
    // redrawn 60 ms after the last change.
    void ridimensionata();

    bool evidenziata() const { return evidenziata_; }
    const ImmagineToolkit& sfondo() const { return sfondo_img_; }
    const ImmagineToolkit& icona() const { return icona_img_; }
    // The pending redraw after a size change.
    const QTimer* ridisegno() const { return ridisegno_; }

private:
    std::string_view accento_;
    std::function<double()> fattore_scala_;
    bool evidenziata_ = false;
    QLabel* sfondo_;
    QLabel* lbl_dz_icon_;
    QLabel* lbl_drop_;
    QVBoxLayout* colonna_;
    QTimer* ridisegno_;
    ImmagineToolkit icona_img_;
    ImmagineToolkit sfondo_img_;
};

}  // namespace zomirel
