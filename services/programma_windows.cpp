#include "services/programma.h"

#include <string>

#include <windows.h>

namespace zomirel::servizi {

std::filesystem::path cartella_del_programma() {
    // The longest path Windows has, in its \\?\ form.
    std::wstring nome(32768, L'\0');
    nome.resize(GetModuleFileNameW(nullptr, nome.data(), static_cast<DWORD>(nome.size())));
    return std::filesystem::path(nome).parent_path();
}

}  // namespace zomirel::servizi
