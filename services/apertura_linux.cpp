// _open: a file or folder handed to the system's default application.
#include <string>
#include <system_error>

#include "engine/utf8_percorsi.h"
#include "services/desktop.h"
#include "services/log.h"
#include "services/processo.h"

namespace zomirel {
namespace {

#ifdef __APPLE__
constexpr const char* APRITORE = "open";
#else
constexpr const char* APRITORE = "xdg-open";
#endif

// The opener reads an argument that starts with "-" as an option; the same
// file named from the root is read as a path.
std::string come_argomento(const std::filesystem::path& percorso) {
    if (!percorso.native().starts_with('-')) {
        return percorso.native();
    }
    std::error_code errore;
    const std::filesystem::path assoluto = std::filesystem::absolute(percorso, errore);
    return errore ? "./" + percorso.native() : assoluto.native();
}

}  // namespace

void _open(const std::filesystem::path& percorso) noexcept {
    try {
        if (const std::error_code errore = servizi::esegui_e_attendi({APRITORE, come_argomento(percorso)})) {
            _log("Apertura fallita (" + testo_percorso(percorso) + "): " + errore.message());
        }
    } catch (...) {
        // Opening is best effort; the caller goes on.
    }
}

}  // namespace zomirel
