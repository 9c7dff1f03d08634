// Throws on Linux: the program defines __cxa_throw itself, and the C++
// library's own calls to it go through the symbol table, so every throw
// of the process, the library's included, passes here first.
#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdlib>

#include "services/lanci_piattaforma.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZOMIREL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZOMIREL_ASAN 1
#endif
#endif
#ifdef ZOMIREL_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace zomirel::servizi {
namespace {

using Lancia = void (*)(void*, std::type_info*, void (*)(void*));

void annota_lancio(void* oggetto, const std::type_info* tipo, const void* ritorno) noexcept {
    Lancio& lancio = ultimo_lancio();
    lancio.oggetto = oggetto;
    lancio.tipo = tipo;
    raccogli_chiamate(ritorno, lancio.chiamate);
}

}  // namespace

// The definition of __cxa_throw below sees the throws: nothing to start.
void osserva_lanci() noexcept {}

}  // namespace zomirel::servizi

// <cxxabi.h> declares the runtime's __cxa_throw, which this definition
// must match; it comes before the runtime's in the lookup.
extern "C" void __cxa_throw(void* oggetto, std::type_info* tipo, void (*distruttore)(void*)) {
    zomirel::servizi::annota_lancio(oggetto, tipo, __builtin_return_address(0));
#ifdef ZOMIREL_ASAN
    // A sanitizer linked into the executable has a __cxa_throw of its own,
    // which this one replaces: the frames about to be left must not stay
    // marked as in use.
    __asan_handle_no_return();
#endif
    static const auto originale = reinterpret_cast<zomirel::servizi::Lancia>(dlsym(RTLD_NEXT, "__cxa_throw"));
    if (originale == nullptr) {
        // Linked statically: no runtime behind this definition.
        std::abort();
    }
    originale(oggetto, tipo, distruttore);
    __builtin_unreachable();
}
