#pragma once
// A switch: a rounded track with a knob that slides to the right when on,
// and its text beside it.
#include <string_view>

#include <QAbstractButton>

namespace zomirel {

class Interruttore : public QAbstractButton {
    Q_OBJECT
public:
    // `acceso` is the track's colour when on.
    Interruttore(const QString& testo, std::string_view acceso, QWidget* padre = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    QColor acceso_;
};

}  // namespace zomirel
