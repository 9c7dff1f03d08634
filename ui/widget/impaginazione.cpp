/*
 * Gives every child placed in a column or row a wrapper layout that holds its margins. impila and
 * affianca fill the wrapper and then hand it to the outer layout, which owns it from there.
 */
#include "ui/widget/impaginazione.h"

#include <QWidget>

namespace zomirel {
namespace {

// The box around one child: while the child is hidden it is empty and
// claims no room, so its margins vanish too.
class Involucro : public QBoxLayout {
public:
    explicit Involucro(Direction direzione) : QBoxLayout(direzione) { setSpacing(0); }

    // A layout counts as empty when all its items are, hidden widgets and stretches included.
    // Margins of 4 above and 2 below would otherwise still claim 6 pixels.
    QSize sizeHint() const override { return isEmpty() ? QSize(0, 0) : QBoxLayout::sizeHint(); }
    QSize minimumSize() const override { return isEmpty() ? QSize(0, 0) : QBoxLayout::minimumSize(); }
};

}  // namespace

QVBoxLayout* colonna_nuda(QWidget* padre) {
    auto* colonna = new QVBoxLayout(padre);
    colonna->setContentsMargins(0, 0, 0, 0);
    colonna->setSpacing(0);
    return colonna;
}

QHBoxLayout* riga_nuda(QWidget* padre) {
    auto* riga = new QHBoxLayout(padre);
    riga->setContentsMargins(0, 0, 0, 0);
    riga->setSpacing(0);
    return riga;
}

void impila(QVBoxLayout* colonna, QWidget* figlio, Posto posto) {
    auto* involucro = new Involucro(QBoxLayout::LeftToRight);
    // Qt's order is left, top, right, bottom, unlike the field order of Posto.
    involucro->setContentsMargins(posto.mx0, posto.my0, posto.mx1, posto.my1);
    switch (posto.ancora) {
        case Ancora::riempi: involucro->addWidget(figlio, 1); break;
        case Ancora::sinistra:
            involucro->addWidget(figlio);
            involucro->addStretch(1);
            break;
        case Ancora::destra:
            involucro->addStretch(1);
            involucro->addWidget(figlio);
            break;
        case Ancora::centro:
            // Equal stretches share the spare width: a child 100 wide in a column of 300 gets 100
            // on either side.
            involucro->addStretch(1);
            involucro->addWidget(figlio);
            involucro->addStretch(1);
            break;
    }
    colonna->addLayout(involucro);
}

void affianca(QHBoxLayout* riga, QWidget* figlio, int mx0, int mx1, Qt::Alignment verticale) {
    auto* involucro = new Involucro(QBoxLayout::LeftToRight);
    involucro->setContentsMargins(mx0, 0, mx1, 0);
    involucro->addWidget(figlio, 0, verticale);
    riga->addLayout(involucro);
}

}  // namespace zomirel
