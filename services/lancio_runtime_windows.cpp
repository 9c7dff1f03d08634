#include "services/lancio_runtime.h"

#include <windows.h>

namespace zomirel::servizi {

// The runtime's DLL, which the program shares with Qt's; the program's own
// definition takes the throws of its own code only.
Lancia lancio_del_runtime() noexcept {
    const HMODULE runtime = GetModuleHandleW(L"libstdc++-6.dll");
    if (runtime == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<Lancia>(reinterpret_cast<void*>(GetProcAddress(runtime, "__cxa_throw")));
}

}  // namespace zomirel::servizi
