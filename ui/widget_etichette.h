#pragma once
// Labels that Qt lacks: one that reacts to a click, one that wraps any text
// at a fixed width.
#include <QLabel>

namespace zomirel {

// A label that emits `cliccata` when pressed with the left button.
class EtichettaCliccabile : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void cliccata();

protected:
    void mousePressEvent(QMouseEvent* evento) override;
};

// A label whose lines are broken at `larghezza_a_capo` pixels, between
// words where it can and inside a word (a long path) where it must; each
// line centred. Empty, it keeps the height of one line.
class EtichettaAvvolta : public QLabel {
    Q_OBJECT
public:
    EtichettaAvvolta(int larghezza_a_capo, QWidget* padre = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    int larghezza_a_capo_;
};

}  // namespace zomirel
