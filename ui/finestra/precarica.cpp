// ZoMirelApp::_precarica_da_argomenti: a path on the command line, as a file
// manager's context-menu entry passes it, becomes the selection shortly
// after start, and is extracted at once when the settings say so.
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

#include <QTimer>

#include "services/log.h"
#include "ui/aspetto/stile.h"
#include "ui/finestra/finestra.h"

namespace zomirel {
namespace {

// The selection waits until the window has settled; the start, a little more.
constexpr int RITARDO_PRECARICA_MS = 700;
constexpr int RITARDO_AVVIO_MS = 400;

// The first argument after the program's name that does not begin with "-".
std::optional<std::filesystem::path> percorso_bersaglio(const QStringList& argomenti) {
    for (qsizetype i = 1; i < argomenti.size(); ++i) {
        if (!argomenti[i].startsWith(QLatin1Char('-'))) {
            return percorso_di(argomenti[i]);
        }
    }
    return std::nullopt;
}

}  // namespace

void ZoMirelApp::_precarica_da_argomenti(const QStringList& argomenti) {
    try {
        const std::optional<std::filesystem::path> bersaglio = percorso_bersaglio(argomenti);
        if (!bersaglio) {
            return;
        }
        QTimer::singleShot(RITARDO_PRECARICA_MS, this, [this, percorso = *bersaglio] { _precarica(percorso); });
    } catch (...) {
        // Nothing to preload, then: the window opens as usual.
    }
}

void ZoMirelApp::_precarica(const std::filesystem::path& percorso) {
    try {
        std::error_code errore;
        if (std::filesystem::is_regular_file(percorso, errore)) {
            _set_files({percorso});
        } else if (std::filesystem::is_directory(percorso, errore)) {
            _set_dir(percorso);
        } else {
            // A typing error or a removed drive: the window just opens empty.
            return;
        }
        if (pref_flag(_prefs, "estrai_subito")) {
            QTimer::singleShot(RITARDO_AVVIO_MS, this, [this] { _go(); });
        }
    } catch (const std::exception& errore) {
        _log(std::string("Precarica argomento fallita: ") + errore.what());
    }
}

}  // namespace zomirel
