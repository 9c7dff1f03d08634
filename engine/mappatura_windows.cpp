// Mappings on Windows: a page it cannot bring in (a network share or a
// disk gone) raises EXCEPTION_IN_PAGE_ERROR.
#include "engine/preambolo_windows.h"

#include "engine/mappatura_piattaforma.h"

namespace zomirel::fs::mappa {

namespace {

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

}  // namespace

void installa_gestore() {
    SYSTEM_INFO sistema;
    GetSystemInfo(&sistema);
    dimensione_pagina = sistema.dwPageSize;
    AddVectoredExceptionHandler(1, gestore);
}

// The view keeps the file mapping object alive: its handle is closed at once.
void* mappa_in_lettura(Maniglia fd, std::size_t lunghezza) {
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
void libera_vista(const std::uint8_t* inizio, std::size_t, bool sostituita) {
    void* vista = const_cast<std::uint8_t*>(inizio);
    if (sostituita) {
        VirtualFree(vista, 0, MEM_RELEASE);
    } else {
        UnmapViewOfFile(vista);
    }
}

void segnala_troppi_aperti() {
    SetLastError(ERROR_TOO_MANY_OPEN_FILES);
}

}  // namespace zomirel::fs::mappa
