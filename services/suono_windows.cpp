// _suono: the system's notification sound.
#include <windows.h>

#include "services/desktop.h"

namespace zomirel {

void _suono() noexcept {
    MessageBeep(MB_ICONASTERISK);
}

}  // namespace zomirel
