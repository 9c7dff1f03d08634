// Mappings on Linux: a page past a cut file's end raises SIGBUS.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "engine/mappatura_piattaforma.h"

namespace zomirel::fs::mappa {

namespace {

struct sigaction gestore_precedente {};

// Faults outside our mappings are not ours: they go on to whoever handled
// SIGBUS before (a sanitizer, say), or end the program as they would have.
void passa_al_precedente(int segnale, siginfo_t* info, void* contesto) {
    if (gestore_precedente.sa_flags & SA_SIGINFO) {
        gestore_precedente.sa_sigaction(segnale, info, contesto);
        return;
    }
    if (gestore_precedente.sa_handler != SIG_DFL && gestore_precedente.sa_handler != SIG_IGN) {
        gestore_precedente.sa_handler(segnale);
        return;
    }
    ::signal(segnale, SIG_DFL);
    ::raise(segnale);
}

// A page past the file's end: the rest of the mapping becomes zero-filled
// memory, and the read that faulted is retried on it.
void gestore(int segnale, siginfo_t* info, void* contesto) {
    const auto indirizzo = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Posto& posto : posti) {
        const std::uintptr_t inizio = posto.inizio.load();
        const std::uintptr_t fine = posto.fine.load();
        if (inizio == 0 || indirizzo < inizio || indirizzo >= fine) continue;
        const std::uintptr_t pagina = indirizzo & ~(dimensione_pagina - 1);
        void* zeri = ::mmap(reinterpret_cast<void*>(pagina), fine - pagina, PROT_READ,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeri == MAP_FAILED) break;
        posto.troncata.store(true);
        return;
    }
    passa_al_precedente(segnale, info, contesto);
}

}  // namespace

void installa_gestore() {
    dimensione_pagina = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction azione {};
    azione.sa_sigaction = gestore;
    azione.sa_flags = SA_SIGINFO;
    sigemptyset(&azione.sa_mask);
    ::sigaction(SIGBUS, &azione, &gestore_precedente);
}

void* mappa_in_lettura(Maniglia fd, std::size_t lunghezza) {
    void* indirizzo = ::mmap(nullptr, lunghezza, PROT_READ, MAP_PRIVATE, fd, 0);
    return indirizzo == MAP_FAILED ? nullptr : indirizzo;
}

// A page the handler replaced is ordinary memory; munmap releases both.
void libera_vista(const std::uint8_t* inizio, std::size_t lunghezza, bool) {
    ::munmap(const_cast<std::uint8_t*>(inizio), lunghezza);
}

void segnala_troppi_aperti() {
    errno = EMFILE;
}

}  // namespace zomirel::fs::mappa
