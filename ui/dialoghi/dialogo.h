#pragma once
// What every dialog of the window shares: a separate window on the card
// background with the program's icon, Escape to close, Enter to press the
// focused button, and the input grab of the modal ones.
#include <QString>
#include <QWidget>

namespace zomirel {

// The base of the dialogs: a window titled `titolo`, deleted when closed.
// `chiude_con_esc` false leaves Escape without effect.
class Dialogo : public QWidget {
    Q_OBJECT
public:
    explicit Dialogo(const QString& titolo, bool chiude_con_esc = true);

protected:
    void keyPressEvent(QKeyEvent* evento) override;

private:
    bool chiude_con_esc_;
};

// From `ritardo_ms` on, and for as long as `dialogo` exists, user input
// reaches only `dialogo`, the windows it opens and their popups: the rest
// of the program takes none.
void prendi_input(QWidget* dialogo, int ritardo_ms = 50);

// Whether `dialogo` holds the input grab now.
bool ha_input(const QWidget* dialogo);

}  // namespace zomirel
