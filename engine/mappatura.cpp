#include "engine/mappatura.h"

#ifdef _WIN32
// min and max stay the standard ones.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>

namespace zomirel::fs {

namespace {

// The mappings open now, as the SIGBUS handler (on Windows the exception
// handler) sees them. Lock-free atomics only: the handler may interrupt a
// thread anywhere, registering included.
struct Posto {
    std::atomic<bool> preso{false};
    std::atomic<std::uintptr_t> inizio{0};
    std::atomic<std::uintptr_t> fine{0};
    std::atomic<bool> troncata{false};
};
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free);

// Far more than the batch ever holds: it maps one source at a time.
constexpr std::size_t POSTI = 64;
std::array<Posto, POSTI> posti;

std::uintptr_t dimensione_pagina = 4096;

#ifdef _WIN32
// The whole view is replaced by zeroed memory, since Windows cannot replace
// part of one, and the read that faulted is retried on it. Other exceptions
// go on to the handlers after this one.
LONG CALLBACK gestore(EXCEPTION_POINTERS* eccezione) {
    const EXCEPTION_RECORD& record = *eccezione->ExceptionRecord;
    if (record.ExceptionCode != EXCEPTION_IN_PAGE_ERROR || record.NumberParameters < 2) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    const auto indirizzo = static_cast<std::uintptr_t>(record.ExceptionInformation[1]);
    for (Posto& posto : posti) {
        const std::uintptr_t inizio = posto.inizio.load();
        const std::uintptr_t fine = posto.fine.load();
        if (inizio == 0 || indirizzo < inizio || indirizzo >= fine) continue;
        void* vista = reinterpret_cast<void*>(inizio);
        if (!UnmapViewOfFile(vista)) break;
        if (VirtualAlloc(vista, fine - inizio, MEM_RESERVE | MEM_COMMIT, PAGE_READONLY) != vista) break;
        posto.troncata.store(true);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

void installa_gestore() {
    SYSTEM_INFO sistema;
    GetSystemInfo(&sistema);
    dimensione_pagina = sistema.dwPageSize;
    AddVectoredExceptionHandler(1, gestore);
}

// The view keeps the file mapping object alive: its handle is closed at once.
void* mappa_in_lettura(HANDLE fd, std::size_t lunghezza) {
    const auto dimensione = static_cast<std::uint64_t>(lunghezza);
    const HANDLE sezione = CreateFileMappingW(fd, nullptr, PAGE_READONLY, static_cast<DWORD>(dimensione >> 32),
                                              static_cast<DWORD>(dimensione), nullptr);
    if (sezione == nullptr) return nullptr;
    void* vista = MapViewOfFile(sezione, FILE_MAP_READ, 0, 0, lunghezza);
    const DWORD codice = GetLastError();
    CloseHandle(sezione);
    SetLastError(codice);
    return vista;
}

// A view the handler replaced is ordinary memory now.
void libera_vista(const std::uint8_t* inizio, bool sostituita) {
    void* vista = const_cast<std::uint8_t*>(inizio);
    if (sostituita) {
        VirtualFree(vista, 0, MEM_RELEASE);
    } else {
        UnmapViewOfFile(vista);
    }
}
#else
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

void installa_gestore() {
    dimensione_pagina = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction azione {};
    azione.sa_sigaction = gestore;
    azione.sa_flags = SA_SIGINFO;
    sigemptyset(&azione.sa_mask);
    ::sigaction(SIGBUS, &azione, &gestore_precedente);
}
#endif

std::optional<std::size_t> prendi_posto() {
    for (std::size_t i = 0; i < POSTI; ++i) {
        if (!posti[i].preso.exchange(true)) return i;
    }
    return std::nullopt;
}

}  // namespace

std::unique_ptr<Mappatura> Mappatura::crea(Maniglia fd, std::size_t lunghezza) {
    static std::once_flag installato;
    std::call_once(installato, installa_gestore);
    const std::optional<std::size_t> posto = prendi_posto();
    if (!posto) {
#ifdef _WIN32
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
#else
        errno = EMFILE;
#endif
        return nullptr;
    }
#ifdef _WIN32
    void* indirizzo = mappa_in_lettura(fd, lunghezza);
    if (indirizzo == nullptr) {
#else
    void* indirizzo = ::mmap(nullptr, lunghezza, PROT_READ, MAP_PRIVATE, fd, 0);
    if (indirizzo == MAP_FAILED) {
#endif
        posti[*posto].preso.store(false);
        return nullptr;
    }
    const auto inizio = reinterpret_cast<std::uintptr_t>(indirizzo);
    const std::uintptr_t pagine = (lunghezza + dimensione_pagina - 1) & ~(dimensione_pagina - 1);
    Posto& registrato = posti[*posto];
    registrato.troncata.store(false);
    registrato.fine.store(inizio + pagine);
    registrato.inizio.store(inizio);
    return std::unique_ptr<Mappatura>(new Mappatura(static_cast<const std::uint8_t*>(indirizzo), lunghezza, *posto));
}

Mappatura::~Mappatura() {
    Posto& registrato = posti[posto_];
    registrato.inizio.store(0);
    registrato.fine.store(0);
#ifdef _WIN32
    libera_vista(inizio_, registrato.troncata.load());
#else
    ::munmap(const_cast<std::uint8_t*>(inizio_), lunghezza_);
#endif
    registrato.preso.store(false);
}

bool Mappatura::troncata() const { return posti[posto_].troncata.load(); }

}  // namespace zomirel::fs
