#include "services/moduli.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include <windows.h>

#include "engine/utf8_percorsi.h"

namespace zomirel::servizi {

std::string modulo_e_scostamento(std::uintptr_t indirizzo) {
    HMODULE modulo = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(indirizzo), &modulo) == 0) {
        return "";
    }
    std::wstring nome(32768, L'\0');
    nome.resize(GetModuleFileNameW(modulo, nome.data(), static_cast<DWORD>(nome.size())));
    if (nome.empty()) {
        return "";
    }
    char scostamento[32];
    std::snprintf(scostamento, sizeof scostamento, "+0x%jx",
                  static_cast<std::uintmax_t>(indirizzo - reinterpret_cast<std::uintptr_t>(modulo)));
    return " (" + testo_percorso(std::filesystem::path(nome)) + scostamento + ")";
}

namespace {

// Where the program's file asks to be loaded, as its headers on disk say:
// the addresses of its symbols and debugging information assume it. The
// loaded image's own header may give the address it got instead.
std::uintptr_t base_del_file() {
    std::wstring nome(32768, L'\0');
    nome.resize(GetModuleFileNameW(nullptr, nome.data(), static_cast<DWORD>(nome.size())));
    const HANDLE file = CreateFileW(nome.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    unsigned char inizio[4096];
    DWORD letti = 0;
    const bool lettura = ReadFile(file, inizio, sizeof inizio, &letti, nullptr) != 0;
    CloseHandle(file);
    IMAGE_DOS_HEADER dos;
    if (!lettura || letti < sizeof dos) {
        return 0;
    }
    std::memcpy(&dos, inizio, sizeof dos);
    IMAGE_NT_HEADERS64 nt;
    if (dos.e_lfanew < 0 || static_cast<DWORD>(dos.e_lfanew) + sizeof nt > letti) {
        return 0;
    }
    std::memcpy(&nt, inizio + dos.e_lfanew, sizeof nt);
    return nt.Signature == IMAGE_NT_SIGNATURE ? static_cast<std::uintptr_t>(nt.OptionalHeader.ImageBase) : 0;
}

}  // namespace

// GCC 12's libbacktrace reads the program's file only, at the addresses it
// was linked for; Windows loads the program elsewhere (ASLR).
std::uintptr_t indirizzo_per_i_simboli(std::uintptr_t indirizzo) {
    HMODULE modulo = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(indirizzo), &modulo) == 0 ||
        modulo != GetModuleHandleW(nullptr)) {
        return 0;
    }
    static const std::uintptr_t base = base_del_file();
    return base == 0 ? 0 : indirizzo - reinterpret_cast<std::uintptr_t>(modulo) + base;
}

}  // namespace zomirel::servizi
