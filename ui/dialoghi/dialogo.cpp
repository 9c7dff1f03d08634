#include "ui/dialoghi/dialogo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QPalette>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>

#include "services/risorse.h"
#include "ui/aspetto/stile.h"
#include "ui/aspetto/tema.h"

namespace zomirel {
namespace {

// Swallows the user's input meant for any window but the dialog and the
// windows it opened (a folder picker, say) with their popups (the picker's
// path completions, menus, tooltips). It is the dialog's child, so
// it goes, and the grab with it, when the dialog goes.
class PresaInput : public QObject {
public:
    static inline const QString NOME = QStringLiteral("presa_input");

    explicit PresaInput(QWidget* dialogo) : QObject(dialogo), dialogo_(dialogo) {
        setObjectName(NOME);
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* destinatario, QEvent* evento) override {
        auto* widget = qobject_cast<QWidget*>(destinatario);
        // A window's own close button counts as input too; a close the program asks for does not.
        const bool da_bloccare = e_input(evento->type()) || (evento->type() == QEvent::Close && evento->spontaneous());
        return widget != nullptr && da_bloccare && !dentro_il_dialogo(widget);
    }

private:
    static bool e_input(QEvent::Type tipo) {
        switch (tipo) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::Shortcut:
            case QEvent::ContextMenu:
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::Drop: return true;
            default: return false;
        }
    }

    // The widget's window is the dialog, or was opened from it or from a
    // window opened from it.
    bool dentro_il_dialogo(const QWidget* widget) const {
        // A bound on the walk: owners found through focus proxies could loop.
        constexpr int PASSI_MASSIMI = 64;
        const QWidget* finestra = widget->window();
        for (int passo = 0; finestra != nullptr && passo < PASSI_MASSIMI; ++passo) {
            if (finestra == dialogo_) {
                return true;
            }
            finestra = aperta_da(finestra);
        }
        return false;
    }

    // The window that `finestra` belongs to: its parent's; for a window
    // without a parent, such as a path completer's list, the window of the
    // widget it serves or the window it was shown over; none for the others.
    static const QWidget* aperta_da(const QWidget* finestra) {
        if (const QWidget* padre = finestra->parentWidget()) {
            return padre->window();
        }
        if (const QWidget* servito = finestra->focusProxy()) {
            return servito->window();
        }
        const QWindow* sopra = finestra->windowHandle() ? finestra->windowHandle()->transientParent() : nullptr;
        for (const QWidget* candidata : QApplication::topLevelWidgets()) {
            if (sopra != nullptr && candidata->windowHandle() == sopra) {
                return candidata;
            }
        }
        return nullptr;
    }

    QWidget* dialogo_;
};

}  // namespace

Dialogo::Dialogo(const QString& titolo, bool chiude_con_esc)
    : QWidget(nullptr, Qt::Dialog), chiude_con_esc_(chiude_con_esc) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(titolo);
    QPalette sfondo = palette();
    sfondo.setColor(QPalette::Window, colore(CARD.chiaro));
    setPalette(sfondo);
    setAutoFillBackground(true);
    // A missing or unreadable icon gives an empty one: the dialog simply has none.
    setWindowIcon(QIcon(qs_percorso(rp("zomirel.ico"))));
}

// Escape and Enter reach the dialog from whichever of its widgets has the
// focus, none of which takes them: Escape closes the dialog, Enter presses
// the focused button as Space does.
void Dialogo::keyPressEvent(QKeyEvent* evento) {
    if (chiude_con_esc_ && evento->key() == Qt::Key_Escape && evento->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    auto* focalizzato = qobject_cast<QAbstractButton*>(focusWidget());
    // The keypad's Enter comes with the keypad's modifier.
    const bool invio =
        (evento->key() == Qt::Key_Return && evento->modifiers() == Qt::NoModifier) ||
        (evento->key() == Qt::Key_Enter && (evento->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier);
    if (invio && focalizzato != nullptr && focalizzato->isEnabled()) {
        focalizzato->click();
        return;
    }
    QWidget::keyPressEvent(evento);
}

void prendi_input(QWidget* dialogo, int ritardo_ms) {
    // The timer is the dialog's: a dialog closed before it fires takes nothing.
    QTimer::singleShot(ritardo_ms, dialogo, [dialogo] {
        if (!ha_input(dialogo)) {
            new PresaInput(dialogo);
        }
    });
}

bool ha_input(const QWidget* dialogo) {
    return dialogo->findChild<QObject*>(PresaInput::NOME, Qt::FindDirectChildrenOnly) != nullptr;
}

}  // namespace zomirel
