#include "services/errore_ui.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif
#if __has_include(<execinfo.h>) && __has_include(<dlfcn.h>)
#include <dlfcn.h>
#include <execinfo.h>
#define ZOMIREL_CATENA_CHIAMATE 1
#endif

namespace zomirel {
namespace {

std::string nome_leggibile(const char* nome) {
#if __has_include(<cxxabi.h>)
    int stato = 0;
    const std::unique_ptr<char, decltype(&std::free)> chiaro(
        abi::__cxa_demangle(nome, nullptr, nullptr, &stato), &std::free);
    if (stato == 0 && chiaro) {
        return chiaro.get();
    }
#endif
    return nome;
}

std::string tipo_e_messaggio(const std::exception_ptr& errore) {
    if (!errore) {
        return "errore sconosciuto";
    }
    try {
        std::rethrow_exception(errore);
    } catch (const std::exception& e) {
        return nome_leggibile(typeid(e).name()) + ": " + e.what();
    } catch (...) {
#if __has_include(<cxxabi.h>)
        if (const std::type_info* tipo = abi::__cxa_current_exception_type(); tipo != nullptr) {
            return nome_leggibile(tipo->name());
        }
#endif
        return "eccezione di tipo sconosciuto";
    }
}

#ifdef ZOMIREL_CATENA_CHIAMATE
constexpr int FRAME_MASSIMI = 64;

std::string descrivi_chiamata(void* ritorno) {
    // A return address may lie past the end of its function (a call that
    // does not return); one byte back stays inside the caller.
    const auto indirizzo = reinterpret_cast<std::uintptr_t>(ritorno) - 1;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(indirizzo), &info) == 0) {
        return "??";
    }
    std::string riga = info.dli_sname != nullptr ? nome_leggibile(info.dli_sname) : "??";
    if (info.dli_fname != nullptr) {
        char scostamento[32];
        std::snprintf(scostamento, sizeof scostamento, "+0x%jx",
                      static_cast<std::uintmax_t>(indirizzo - reinterpret_cast<std::uintptr_t>(info.dli_fbase)));
        riga += std::string(" (") + info.dli_fname + scostamento + ")";
    }
    return riga;
}

// One line per call, starting at the frame that `ritorno` returns into, so
// that neither this file nor a sanitizer's wrapper shows; all frames when
// that one is not found.
std::string catena_di_chiamate(void* ritorno) {
    void* ritorni[FRAME_MASSIMI];
    const int quanti = backtrace(ritorni, FRAME_MASSIMI);
    int primo = 0;
    while (primo < quanti && ritorni[primo] != ritorno) {
        ++primo;
    }
    if (primo == quanti) {
        primo = 0;
    }
    std::string righe;
    for (int i = primo; i < quanti; ++i) {
        righe += "\n  " + descrivi_chiamata(ritorni[i]);
    }
    return righe;
}
#endif

}  // namespace

std::string testo_errore_ui(std::exception_ptr errore) noexcept {
    try {
        std::string testo = "Errore UI: " + tipo_e_messaggio(errore);
#ifdef ZOMIREL_CATENA_CHIAMATE
        testo += catena_di_chiamate(__builtin_return_address(0));
#endif
        return testo;
    } catch (...) {
        return "Errore UI: ";
    }
}

}  // namespace zomirel
