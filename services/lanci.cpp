#include "services/lanci.h"

// <cxxabi.h> declares the runtime's __cxa_throw, which the definition below
// must match.
#include <cxxabi.h>
#include <unwind.h>

#include <cstdlib>

#include "services/lancio_runtime.h"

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

struct Lancio {
    const void* oggetto;
    const std::type_info* tipo;
    Chiamate chiamate;
};

// One per thread, so that a throw elsewhere cannot overwrite it; fixed in
// size, so that keeping it allocates nothing.
thread_local Lancio ultimo_lancio{};

struct Raccolta {
    const void* ritorno;
    Chiamate& chiamate;
    bool trovato;
};

_Unwind_Reason_Code annota_frame(_Unwind_Context* contesto, void* dati) {
    auto& raccolta = *static_cast<Raccolta*>(dati);
    const auto indirizzo = reinterpret_cast<const void*>(_Unwind_GetIP(contesto));
    Chiamate& chiamate = raccolta.chiamate;
    if (!raccolta.trovato && indirizzo == raccolta.ritorno) {
        // The frames seen so far are the collector's own.
        raccolta.trovato = true;
        chiamate.quante = 0;
    }
    // The outermost frame has no return address.
    if (indirizzo != nullptr && chiamate.quante < CHIAMATE_MASSIME) {
        chiamate.ritorni[chiamate.quante++] = indirizzo;
    }
    const bool piena = chiamate.quante == CHIAMATE_MASSIME;
    return raccolta.trovato && piena ? _URC_NORMAL_STOP : _URC_NO_REASON;
}

void annota_lancio(void* oggetto, const std::type_info* tipo, const void* ritorno) noexcept {
    ultimo_lancio.oggetto = oggetto;
    ultimo_lancio.tipo = tipo;
    raccogli_chiamate(ritorno, ultimo_lancio.chiamate);
}

}  // namespace

void raccogli_chiamate(const void* ritorno, Chiamate& chiamate) noexcept {
    chiamate.quante = 0;
    Raccolta raccolta{ritorno, chiamate, false};
    _Unwind_Backtrace(annota_frame, &raccolta);
}

Chiamate chiamate_del_lancio(const void* oggetto, const std::type_info& tipo) noexcept {
    const Lancio& lancio = ultimo_lancio;
    if (oggetto == nullptr || oggetto != lancio.oggetto || *lancio.tipo != tipo) {
        return {};
    }
    return lancio.chiamate;
}

}  // namespace zomirel::servizi

// The program's own definition comes before the C++ runtime's, so every
// throw of the process, the runtime's and the libraries' included, passes
// here on its way to the runtime's.
extern "C" void __cxa_throw(void* oggetto, std::type_info* tipo, void (*distruttore)(void*)) {
    zomirel::servizi::annota_lancio(oggetto, tipo, __builtin_return_address(0));
#ifdef ZOMIREL_ASAN
    // A sanitizer linked into the executable has a __cxa_throw of its own,
    // which this one replaces: the frames about to be left must not stay
    // marked as in use.
    __asan_handle_no_return();
#endif
    static const zomirel::servizi::Lancia originale = zomirel::servizi::lancio_del_runtime();
    if (originale == nullptr) {
        // Linked statically: no runtime behind this definition.
        std::abort();
    }
    originale(oggetto, tipo, distruttore);
    __builtin_unreachable();
}
