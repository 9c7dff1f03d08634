// _suono: the system's notification sound.
#include "services/desktop.h"

#if defined(_WIN32)
#include <windows.h>
#elif defined(__APPLE__)
#include "services/processo.h"
#endif

namespace zomirel {

void _suono() noexcept {
#if defined(_WIN32)
    MessageBeep(MB_ICONASTERISK);
#elif defined(__APPLE__)
    servizi::esegui_e_attendi({"afplay", "/System/Library/Sounds/Glass.aiff"});
#endif
    // Other systems have no sound of their own for this.
}

}  // namespace zomirel
