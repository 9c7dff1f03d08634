/*
 * Asks the dynamic linker for the __cxa_throw that follows this module's own.
 */
#include "services/lancio_runtime.h"

#include <dlfcn.h>

namespace zomirel::servizi {

Lancia lancio_del_runtime() noexcept {
    return reinterpret_cast<Lancia>(dlsym(RTLD_NEXT, "__cxa_throw"));
}

}  // namespace zomirel::servizi
