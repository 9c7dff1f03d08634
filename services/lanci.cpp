#include "services/lanci.h"

#include <unwind.h>

#include "services/lanci_piattaforma.h"

namespace zomirel::servizi {
namespace {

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

// Before main, so that no throw goes unseen.
[[maybe_unused]] const bool lanci_osservati = (osserva_lanci(), true);

}  // namespace

Lancio& ultimo_lancio() noexcept {
    // One per thread, so that a throw elsewhere cannot overwrite it.
    thread_local Lancio lancio{};
    return lancio;
}

void raccogli_chiamate(const void* ritorno, Chiamate& chiamate) noexcept {
    chiamate.quante = 0;
    Raccolta raccolta{ritorno, chiamate, false};
    _Unwind_Backtrace(annota_frame, &raccolta);
}

Chiamate chiamate_del_lancio(const void* oggetto, const std::type_info& tipo) noexcept {
    const Lancio& lancio = ultimo_lancio();
    if (oggetto == nullptr || oggetto != lancio.oggetto || *lancio.tipo != tipo) {
        return {};
    }
    return lancio.chiamate;
}

}  // namespace zomirel::servizi
