/*
 * Finds the running executable's folder, through dyld on macOS and the /proc/self/exe link
 * elsewhere.
 */
#include "services/programma.h"

#include <cstdint>
#include <string>
#include <system_error>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace zomirel::servizi {

std::filesystem::path cartella_del_programma() {
    std::error_code errore;
#if defined(__APPLE__)
    std::uint32_t lunghezza = 0;
    // This first call only asks for the size needed.
    _NSGetExecutablePath(nullptr, &lunghezza);
    std::string nome(lunghezza, '\0');
    if (_NSGetExecutablePath(nome.data(), &lunghezza) != 0) {
        return {};
    }
    const std::filesystem::path eseguibile = std::filesystem::canonical(nome.c_str(), errore);
#else
    const std::filesystem::path eseguibile = std::filesystem::read_symlink("/proc/self/exe", errore);
#endif
    // On an error the path is empty, and so is its parent.
    return eseguibile.parent_path();
}

}  // namespace zomirel::servizi
