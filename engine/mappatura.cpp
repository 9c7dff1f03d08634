/*
 * Keeps a fixed table of open mappings that the platform's fault handler searches by address.
 * Creating a mapping claims a slot, maps the file, then publishes the address range; destroying it
 * goes backwards. The handler reports a cut file through the slot's troncata flag, which the
 * mapping reads back.
 */
#include "engine/mappatura.h"

#include <mutex>
#include <optional>

#include "engine/mappatura_piattaforma.h"

namespace zomirel::fs {

namespace mappa {

std::array<Posto, POSTI> posti;
std::uintptr_t dimensione_pagina = 4096;

}  // namespace mappa

namespace {

std::optional<std::size_t> prendi_posto() {
    for (std::size_t i = 0; i < mappa::POSTI; ++i) {
        if (!mappa::posti[i].preso.exchange(true)) return i;
    }
    return std::nullopt;
}

}  // namespace

std::unique_ptr<Mappatura> Mappatura::crea(Maniglia fd, std::size_t lunghezza) {
    static std::once_flag installato;
    std::call_once(installato, mappa::installa_gestore);
    const std::optional<std::size_t> posto = prendi_posto();
    if (!posto) {
        mappa::segnala_troppi_aperti();
        return nullptr;
    }
    void* indirizzo = mappa::mappa_in_lettura(fd, lunghezza);
    if (indirizzo == nullptr) {
        mappa::posti[*posto].preso.store(false);
        return nullptr;
    }
    const auto inizio = reinterpret_cast<std::uintptr_t>(indirizzo);
    // Rounded up to whole pages, since a fault can fall in the last page's tail: 5000 bytes with
    // 4096-byte pages give 8192.
    const std::uintptr_t pagine = (lunghezza + mappa::dimensione_pagina - 1) & ~(mappa::dimensione_pagina - 1);
    mappa::Posto& registrato = mappa::posti[*posto];
    registrato.troncata.store(false);
    registrato.fine.store(inizio + pagine);
    // Stored last: the handler skips a slot whose inizio is 0, so it never matches a half-written
    // range.
    registrato.inizio.store(inizio);
    return std::unique_ptr<Mappatura>(new Mappatura(static_cast<const std::uint8_t*>(indirizzo), lunghezza, *posto));
}

Mappatura::~Mappatura() {
    mappa::Posto& registrato = mappa::posti[posto_];
    registrato.inizio.store(0);
    registrato.fine.store(0);
    mappa::libera_vista(inizio_, lunghezza_, registrato.troncata.load());
    // Released after troncata is read, because a new owner resets that flag.
    registrato.preso.store(false);
}

bool Mappatura::troncata() const {
    return mappa::posti[posto_].troncata.load();
}

}  // namespace zomirel::fs
