#include "ui/aspetto/anello_focus.h"

#include <algorithm>

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>

#include "ui/aspetto/tema.h"

namespace zomirel {
namespace {

constexpr const char* COLORE_ANELLO = "colore_anello";
constexpr const char* RAGGIO_ANELLO = "raggio_anello";
constexpr int SPESSORE_ANELLO = 2;

bool e_navigazione(int tasto) {
    switch (tasto) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down: return true;
        default: return false;
    }
}

// The colour set on the button's window, or on the window that opened it.
QColor colore_per(const QWidget* widget) {
    for (const QWidget* finestra = widget->window(); finestra != nullptr;
         finestra = finestra->parentWidget() ? finestra->parentWidget()->window() : nullptr) {
        const QVariant valore = finestra->property(COLORE_ANELLO);
        if (valore.isValid()) {
            return valore.value<QColor>();
        }
    }
    return colore(ACCENT_PALETTE.front().colore);
}

// Watches the application's input: keyboard navigation turns the ring on,
// a click turns it off; the focused button draws it after its own paint.
class SeguiAnello : public QObject {
public:
    bool tastiera = false;

protected:
    bool eventFilter(QObject* destinatario, QEvent* evento) override {
        switch (evento->type()) {
            case QEvent::KeyPress:
                if (e_navigazione(static_cast<QKeyEvent*>(evento)->key())) {
                    imposta(true);
                }
                break;
            case QEvent::MouseButtonPress: imposta(false); break;
            case QEvent::Paint:
                if (auto* pulsante = qobject_cast<QPushButton*>(destinatario); pulsante && anello_visibile(pulsante)) {
                    // The button paints itself first; the ring goes over it.
                    static_cast<QObject*>(pulsante)->event(evento);
                    disegna(pulsante);
                    return true;
                }
                break;
            default: break;
        }
        return false;
    }

private:
    void imposta(bool da_tastiera) {
        if (tastiera != da_tastiera) {
            tastiera = da_tastiera;
            if (QWidget* focalizzato = QApplication::focusWidget()) {
                focalizzato->update();
            }
        }
    }

    // The accent along the button's rounded edge, with a white line inside
    // it, so that the ring shows on a button filled with the accent too.
    static void disegna(QPushButton* pulsante) {
        QPainter pittore(pulsante);
        pittore.setRenderHint(QPainter::Antialiasing);
        pittore.setBrush(Qt::NoBrush);
        const qreal raggio = pulsante->property(RAGGIO_ANELLO).toReal();
        const auto traccia = [&](const QColor& tinta, qreal spessore, qreal rientro) {
            pittore.setPen(QPen(tinta, spessore));
            const QRectF area = QRectF(pulsante->rect()).adjusted(rientro, rientro, -rientro, -rientro);
            const qreal curva = std::max<qreal>(0, std::min(raggio - rientro, area.height() / 2));
            pittore.drawRoundedRect(area, curva, curva);
        };
        traccia(colore_per(pulsante), SPESSORE_ANELLO, SPESSORE_ANELLO / 2.0);
        traccia(Qt::white, 1, SPESSORE_ANELLO + 0.5);
    }
};

SeguiAnello* osservatore = nullptr;

}  // namespace

void segui_anello_focus() {
    if (osservatore == nullptr) {
        osservatore = new SeguiAnello;
        osservatore->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(osservatore);
    }
}

void colora_anello(QWidget* finestra, const QColor& colore) {
    finestra->setProperty(COLORE_ANELLO, colore);
    if (QWidget* focalizzato = QApplication::focusWidget()) {
        focalizzato->update();
    }
}

bool anello_visibile(const QWidget* widget) {
    return osservatore != nullptr && osservatore->tastiera && widget->hasFocus();
}

}  // namespace zomirel
