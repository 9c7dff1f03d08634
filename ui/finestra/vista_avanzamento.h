#pragma once
// The progress view of the status card: the percentage, the cancel button,
// the bar and the name of the file just done.
#include <string_view>

#include <QString>
#include <QWidget>

#include "ui/finestra/corsa.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace zomirel {

class VistaAvanzamento : public QWidget {
    Q_OBJECT
public:
    explicit VistaAvanzamento(std::string_view accento);

    // The bar at 0, "0%", no file name, and the cancel button usable with `annulla`.
    void azzera(const QString& annulla);
    void mostra_passo(const PassoAvanzamento& passo);
    // The cancel button pressed: it is disabled and the file label says `annullato`.
    void annullata(const QString& annullato);
    // The cancel button's text in the current language.
    void traduci(const QString& annulla);
    // The percentage and the bar in the accent.
    void colora(std::string_view accento);
    QPushButton* pulsante_annulla() const { return btn_cancel_; }

signals:
    // The cancel button's command.
    void annulla();

private:
    QLabel* lbl_pct_;
    QPushButton* btn_cancel_;
    QProgressBar* prog_;
    QLabel* lbl_fn_;
};

}  // namespace zomirel
