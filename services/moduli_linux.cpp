/*
 * Names the shared object or executable around a code address through dladdr, and hands addresses
 * to the symbolizer unchanged.
 */
#include "services/moduli.h"

#include <dlfcn.h>

#include <cstdio>

namespace zomirel::servizi {

std::string modulo_e_scostamento(std::uintptr_t indirizzo) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(indirizzo), &info) == 0 || info.dli_fname == nullptr) {
        return "";
    }
    char scostamento[32];
    // The offset counts from the load base: 0x7f001234 in a library loaded at 0x7f000000 gives
    // "+0x1234".
    std::snprintf(scostamento, sizeof scostamento, "+0x%jx",
                  static_cast<std::uintmax_t>(indirizzo - reinterpret_cast<std::uintptr_t>(info.dli_fbase)));
    return std::string(" (") + info.dli_fname + scostamento + ")";
}

// Debian's libbacktrace finds every loaded object where it lies.
std::uintptr_t indirizzo_per_i_simboli(std::uintptr_t indirizzo) {
    return indirizzo;
}

}  // namespace zomirel::servizi
