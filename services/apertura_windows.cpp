// _open: a file or folder handed to the system's default application.
#include <string>
#include <system_error>

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include "engine/utf8_percorsi.h"
#include "services/desktop.h"
#include "services/log.h"

namespace zomirel {
namespace {

void apri_con_la_shell(const std::filesystem::path& percorso) {
    // The shell may hand the request to COM components; it asks for an
    // apartment on the calling thread, which can be the worker.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // Default verb, as a double-click in the file manager.
    const auto esito =
        reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, nullptr, percorso.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    const DWORD codice = GetLastError();
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    if (esito <= 32) {
        _log("Apertura fallita (" + testo_percorso(percorso) +
             "): " + std::system_category().message(static_cast<int>(codice)));
    }
}

}  // namespace

void _open(const std::filesystem::path& percorso) noexcept {
    try {
        apri_con_la_shell(percorso);
    } catch (...) {
        // Opening is best effort; the caller goes on.
    }
}

}  // namespace zomirel
