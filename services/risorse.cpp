#include "services/risorse.h"

#include <array>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace zomirel {
namespace {

std::filesystem::path cartella_del_programma() {
    std::error_code errore;
#if defined(_WIN32)
    std::wstring nome(32768, L'\0');
    nome.resize(GetModuleFileNameW(nullptr, nome.data(), static_cast<DWORD>(nome.size())));
    const std::filesystem::path eseguibile = nome;
#elif defined(__APPLE__)
    std::uint32_t lunghezza = 0;
    _NSGetExecutablePath(nullptr, &lunghezza);
    std::string nome(lunghezza, '\0');
    if (_NSGetExecutablePath(nome.data(), &lunghezza) != 0) {
        return {};
    }
    const std::filesystem::path eseguibile = std::filesystem::canonical(nome.c_str(), errore);
#else
    const std::filesystem::path eseguibile = std::filesystem::read_symlink("/proc/self/exe", errore);
#endif
    return eseguibile.parent_path();
}

}  // namespace

std::filesystem::path scegli_cartella_risorse(const std::filesystem::path& cartella_programma,
                                              const std::filesystem::path& sorgenti) {
    const std::array candidate{
        cartella_programma / "share" / "zomirel",
        (cartella_programma / ".." / "share" / "zomirel").lexically_normal(),
    };
    for (const std::filesystem::path& candidata : candidate) {
        std::error_code errore;
        if (!cartella_programma.empty() && std::filesystem::is_directory(candidata, errore)) {
            return candidata;
        }
    }
    return sorgenti;
}

const std::filesystem::path& cartella_risorse() noexcept {
    static const std::filesystem::path cartella =
        scegli_cartella_risorse(cartella_del_programma(), ZOMIREL_RISORSE_SORGENTE);
    return cartella;
}

std::filesystem::path rp(std::string_view nome) {
    return cartella_risorse() / nome;
}

}  // namespace zomirel
