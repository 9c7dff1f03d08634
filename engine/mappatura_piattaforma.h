#pragma once
// What the shared part of the mappings (mappatura.cpp) asks of each
// system's part (mappatura_linux.cpp, mappatura_windows.cpp).
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/file_sistema.h"

namespace zomirel::fs::mappa {

// The mappings open now, as the fault handler sees them. Lock-free atomics
// only: the handler may interrupt a thread anywhere, registering included.
struct Posto {
    std::atomic<bool> preso{false};
    std::atomic<std::uintptr_t> inizio{0};
    std::atomic<std::uintptr_t> fine{0};
    std::atomic<bool> troncata{false};
};
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free);

// Far more than the batch ever holds: it maps one source at a time.
inline constexpr std::size_t POSTI = 64;
extern std::array<Posto, POSTI> posti;
extern std::uintptr_t dimensione_pagina;

// Installs the fault handler and sets dimensione_pagina; called once.
void installa_gestore();

// Maps `lunghezza` bytes of `fd` read-only; nullptr with the system's error
// code set on failure.
void* mappa_in_lettura(Maniglia fd, std::size_t lunghezza);

// Unmaps a view; `sostituita` when the handler replaced it with zeros.
void libera_vista(const std::uint8_t* inizio, std::size_t lunghezza, bool sostituita);

// Sets the system's error code to "too many open files".
void segnala_troppi_aperti();

}  // namespace zomirel::fs::mappa
