/*
 * Chooses the resource folder once, on first use, and builds data file paths on it.
 */
#include "services/risorse.h"

#include <array>
#include <system_error>

#include "services/programma.h"

namespace zomirel {

std::filesystem::path scegli_cartella_risorse(const std::filesystem::path& cartella_programma,
                                              const std::filesystem::path& sorgenti) {
    // For /usr/bin these are /usr/bin/share/zomirel and /usr/share/zomirel.
    const std::array candidate{
        cartella_programma / "share" / "zomirel",
        (cartella_programma / ".." / "share" / "zomirel").lexically_normal(),
    };
    for (const std::filesystem::path& candidata : candidate) {
        std::error_code errore;
        // With an empty program folder the candidates would be relative and match whatever lies in
        // the working directory.
        if (!cartella_programma.empty() && std::filesystem::is_directory(candidata, errore)) {
            return candidata;
        }
    }
    return sorgenti;
}

const std::filesystem::path& cartella_risorse() noexcept {
    static const std::filesystem::path cartella =
        scegli_cartella_risorse(servizi::cartella_del_programma(), ZOMIREL_RISORSE_SORGENTE);
    return cartella;
}

std::filesystem::path rp(std::string_view nome) {
    // An absolute `nome` would replace the folder altogether.
    return cartella_risorse() / nome;
}

}  // namespace zomirel
