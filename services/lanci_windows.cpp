// Throws on Windows: libstdc++-6.dll calls its own __cxa_throw, never one
// the program defines, but every C++ throw raises a Windows exception
// (libgcc's STATUS_GCC_THROW) on its way, and a vectored handler sees it
// before any other, with the thrower's stack still whole.
#include <cxxabi.h>
#include <unwind.h>

#include <cstdint>

#include "engine/preambolo_windows.h"
#include "services/lanci_piattaforma.h"

namespace zomirel::servizi {
namespace {

constexpr DWORD LANCIO_GCC = 0x20474343;  // "GCC " in the exception code

// The header that the Itanium C++ ABI (2.2.1) places before every thrown
// object, ending with the unwinder's record, which is the exception's only
// parameter.
struct IntestazioneLancio {
    std::type_info* tipo;
    void (*distruttore)(void*);
    void (*inatteso)();
    void (*terminazione)();
    IntestazioneLancio* successiva;
    int gestori;
    int selettore;
    const unsigned char* azione;
    const unsigned char* dati_linguaggio;
    _Unwind_Ptr temporaneo;
    void* adattato;
    _Unwind_Exception record;
};

// Where the C++ library's __cxa_throw begins: in its DLL, or in the program
// when the library is linked in.
DWORD64 inizio_cxa_throw = 0;

DWORD64 inizio_funzione(DWORD64 indirizzo) {
    DWORD64 base = 0;
    const RUNTIME_FUNCTION* funzione = RtlLookupFunctionEntry(indirizzo, &base, nullptr);
    return funzione != nullptr ? base + funzione->BeginAddress : 0;
}

// From `contesto` to its caller's frame; false past the outermost one.
bool risali(CONTEXT& contesto) {
    DWORD64 base = 0;
    RUNTIME_FUNCTION* funzione = RtlLookupFunctionEntry(contesto.Rip, &base, nullptr);
    if (funzione == nullptr) {
        // A leaf function: its return address is on top of the stack.
        contesto.Rip = *reinterpret_cast<const DWORD64*>(contesto.Rsp);
        contesto.Rsp += sizeof(DWORD64);
    } else {
        void* dati = nullptr;
        DWORD64 cornice = 0;
        RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, contesto.Rip, funzione, &contesto, &dati, &cornice, nullptr);
    }
    return contesto.Rip != 0;
}

// The calls from the one that called __cxa_throw outward, from the context
// in which the unwinder raised the exception; false when __cxa_throw is not
// among its nearest callers (a rethrow, which keeps the first throw's calls).
bool chiamate_del_lanciatore(CONTEXT contesto, Chiamate& chiamate) {
    constexpr int PASSI_DEL_LANCIO = 8;
    bool trovato = false;
    for (int passo = 0; passo < PASSI_DEL_LANCIO && !trovato; ++passo) {
        trovato = inizio_funzione(contesto.Rip) == inizio_cxa_throw;
        if (!risali(contesto)) {
            return false;
        }
    }
    if (!trovato) {
        return false;
    }
    chiamate.quante = 0;
    do {
        chiamate.ritorni[chiamate.quante++] = reinterpret_cast<const void*>(contesto.Rip);
    } while (chiamate.quante < CHIAMATE_MASSIME && risali(contesto));
    return true;
}

LONG CALLBACK annota_lancio(EXCEPTION_POINTERS* eccezione) {
    const EXCEPTION_RECORD& record = *eccezione->ExceptionRecord;
    if (record.ExceptionCode != LANCIO_GCC || record.NumberParameters < 1) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    auto* unwinder = reinterpret_cast<_Unwind_Exception*>(record.ExceptionInformation[0]);
    Chiamate chiamate;
    if (chiamate_del_lanciatore(*eccezione->ContextRecord, chiamate)) {
        const auto* intestazione = reinterpret_cast<const IntestazioneLancio*>(unwinder + 1) - 1;
        Lancio& lancio = ultimo_lancio();
        lancio.oggetto = unwinder + 1;
        lancio.tipo = intestazione->tipo;
        lancio.chiamate = chiamate;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void osserva_lanci() noexcept {
    const HMODULE libreria = GetModuleHandleW(L"libstdc++-6.dll");
    const FARPROC nella_libreria = libreria != nullptr ? GetProcAddress(libreria, "__cxa_throw") : nullptr;
    inizio_cxa_throw = nella_libreria != nullptr ? reinterpret_cast<DWORD64>(nella_libreria)
                                                 : reinterpret_cast<DWORD64>(&abi::__cxa_throw);
    AddVectoredExceptionHandler(1, annota_lancio);
}

}  // namespace zomirel::servizi
