#pragma once
// Placing children in columns and rows with their own outer margins, where
// a hidden child gives its margins back along with its room.
#include <QBoxLayout>

class QWidget;

namespace zomirel {

// How a child uses the width of its column.
enum class Ancora { centro, riempi, sinistra, destra };

// Margins beside (mx0 left, mx1 right) and above and below (my0, my1) a
// child, and its anchoring.
struct Posto {
    int mx0 = 0, mx1 = 0, my0 = 0, my1 = 0;
    Ancora ancora = Ancora::centro;
};

// A box with no spacing and no margins of its own.
QVBoxLayout* colonna_nuda(QWidget* padre = nullptr);
QHBoxLayout* riga_nuda(QWidget* padre = nullptr);

// Appends `figlio` to `colonna` at `posto`.
void impila(QVBoxLayout* colonna, QWidget* figlio, Posto posto);

// Appends `figlio` to `riga` with mx0 and mx1 beside it, vertically at
// `verticale`.
void affianca(QHBoxLayout* riga, QWidget* figlio, int mx0 = 0, int mx1 = 0, Qt::Alignment verticale = Qt::AlignVCenter);

}  // namespace zomirel
