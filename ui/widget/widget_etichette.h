#pragma once
// Labels that Qt lacks: one that reacts to a click, one that wraps any text
// at a fixed width.
#include <QLabel>
#include <QSizeF>

class QTextLayout;

namespace zomirel {

// Lays the text out in lines of at most `larghezza` pixels, between words
// where it can and inside a word (a long path) where it must; returns the
// widest line and the total height.
QSizeF disponi_a_capo(QTextLayout& impaginato, int larghezza);

// A label that emits `cliccata` when pressed with the left button, or with
// Enter or Space while it has the keyboard focus, which it takes by tabbing;
// it then shows a focus mark under its text.
class EtichettaCliccabile : public QLabel {
    Q_OBJECT
public:
    explicit EtichettaCliccabile(const QString& testo = {}, QWidget* padre = nullptr);

signals:
    void cliccata();

protected:
    void mousePressEvent(QMouseEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;
    void paintEvent(QPaintEvent* evento) override;
};

// A label whose lines are broken at `larghezza_a_capo` pixels, or at its
// own width when that is 0, between words where it can and inside a word (a
// long path) where it must; each line aligned as `allineamento` says (the
// lines centred in height, or at the top with Qt::AlignTop), the line feeds
// of the text kept. Never lower than its text, nor, unless its lines start
// at the top, than the window's other labels; empty, it keeps the height
// of one line.
class EtichettaAvvolta : public QLabel {
    Q_OBJECT
public:
    explicit EtichettaAvvolta(int larghezza_a_capo, Qt::Alignment allineamento = Qt::AlignHCenter,
                              QWidget* padre = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* evento) override;
    void resizeEvent(QResizeEvent* evento) override;

private:
    // The text laid out at `larghezza`, with the size it takes.
    QSizeF disponi(QTextLayout& impaginato, int larghezza) const;
    // The height of the text broken at `larghezza`, margins included.
    int altezza_a(int larghezza) const;

    int larghezza_a_capo_;
    Qt::Alignment allineamento_;
};

}  // namespace zomirel
