// _suono: the system's notification sound.
#include "services/desktop.h"

#if defined(__APPLE__)
#include "services/processo.h"
#endif

namespace zomirel {

void _suono() noexcept {
#if defined(__APPLE__)
    servizi::esegui_e_attendi({"afplay", "/System/Library/Sounds/Glass.aiff"});
#endif
    // Linux has no sound of its own for this.
}

}  // namespace zomirel
