#include "services/log.h"

#include <cstdint>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>

#include "engine/piattaforma.h"
#include "services/forma_leggibile.h"
#include "services/home.h"

namespace zomirel {
namespace {

// Past this size the file is emptied before the next entry; a file of
// exactly this size still takes one more.
constexpr std::uintmax_t LIMITE_LOG = 500000;

// Held around the size test, the cut and the append, so that entries from
// different threads never mix.
std::mutex blocco_log;

std::string marca_temporale() {
    const std::tm locale = ora_locale(std::time(nullptr));
    char testo[32];
    const std::size_t lunghezza = std::strftime(testo, sizeof testo, "%Y-%m-%d %H:%M:%S", &locale);
    return std::string(testo, lunghezza);
}

// Empties the file when it has grown past the limit. False when the file
// cannot be measured or cut, which loses the entry.
bool fai_spazio(const std::filesystem::path& file) {
    std::error_code errore;
    const bool esiste = std::filesystem::exists(file, errore);
    if (errore) {
        return false;
    }
    if (!esiste) {
        return true;
    }
    const std::uintmax_t dimensione = std::filesystem::file_size(file, errore);
    if (errore) {
        return false;
    }
    if (dimensione > LIMITE_LOG) {
        std::filesystem::resize_file(file, 0, errore);
    }
    return !errore;
}

}  // namespace

const std::filesystem::path& LOG_PATH() {
    static const std::filesystem::path percorso = cartella_home() / ".zomirel.log";
    return percorso;
}

void _log(std::string_view messaggio) noexcept {
    try {
        _log(MessaggioSuPiuRighe{{std::string(messaggio)}});
    } catch (...) {
        // A lost diagnostic line must never become the caller's failure.
    }
}

void _log(const MessaggioSuPiuRighe& messaggio) noexcept {
    try {
        std::string voce = "[" + marca_temporale() + "] ";
        for (std::size_t i = 0; i < messaggio.righe.size(); ++i) {
            if (i > 0) {
                voce += FINE_RIGA;
            }
            voce += servizi::forma_leggibile(messaggio.righe[i]);
        }
        voce += FINE_RIGA;
        const std::lock_guard blocco(blocco_log);
        const std::filesystem::path& file = LOG_PATH();
        if (!fai_spazio(file)) {
            return;
        }
        std::ofstream uscita(file, std::ios::binary | std::ios::app);
        uscita.write(voce.data(), static_cast<std::streamsize>(voce.size()));
    } catch (...) {
        // A lost diagnostic line must never become the caller's failure.
    }
}

}  // namespace zomirel
