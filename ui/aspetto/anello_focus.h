#pragma once
// The keyboard focus ring, as the platforms show it: on the focused button
// only while the user moves through the window with the keyboard (Tab,
// Shift+Tab, the arrows), in the window's accent; a click hides it again.
#include <QColor>

class QWidget;

namespace zomirel {

// Starts following the keyboard for the whole application; once is enough.
void segui_anello_focus();

// The ring's colour on `finestra` and on the dialogs it opens.
void colora_anello(QWidget* finestra, const QColor& colore);

// Whether the ring shows on `widget` now.
bool anello_visibile(const QWidget* widget);

}  // namespace zomirel
