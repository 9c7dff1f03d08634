// _open: a file or folder handed to the system's default application.
#include <string>
#include <system_error>

#include "services/desktop.h"
#include "services/log.h"

#ifdef _WIN32
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#else
#include "services/processo.h"
#endif

namespace zomirel {
namespace {

void registra_fallimento(const std::filesystem::path& percorso, const std::string& errore) {
    const std::u8string testo = percorso.u8string();
    _log("Apertura fallita (" + std::string(testo.begin(), testo.end()) + "): " + errore);
}

#ifdef _WIN32

void apri_con_la_shell(const std::filesystem::path& percorso) {
    // The shell may hand the request to COM components; it asks for an
    // apartment on the calling thread, which can be the worker.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // Default verb, as a double-click in the file manager.
    const auto esito = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, nullptr, percorso.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    const DWORD codice = GetLastError();
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    if (esito <= 32) {
        registra_fallimento(percorso, std::system_category().message(static_cast<int>(codice)));
    }
}

#else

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

#endif

}  // namespace

void _open(const std::filesystem::path& percorso) noexcept {
    try {
#ifdef _WIN32
        apri_con_la_shell(percorso);
#else
        if (const std::error_code errore = servizi::esegui_e_attendi({APRITORE, come_argomento(percorso)})) {
            registra_fallimento(percorso, errore.message());
        }
#endif
    } catch (...) {
        // Opening is best effort; the caller goes on.
    }
}

}  // namespace zomirel
