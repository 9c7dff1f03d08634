#include "services/moduli.h"

#include <cstdio>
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

}  // namespace zomirel::servizi
