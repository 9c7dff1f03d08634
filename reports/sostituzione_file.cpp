/*
 * Replaces a file in two steps: the content goes to a temporary in the same folder, and a rename
 * then puts it in place. Until the rename the destination is untouched, so each earlier failure
 * only has the temporary to remove. Failures come back as an Errore naming the destination, not
 * the temporary.
 */
#include "reports/sostituzione_file.h"

#include <cerrno>
#include <fstream>
#include <string>
#include <system_error>

#include "engine/file_sistema.h"
#include "engine/nomi.h"

namespace zomirel::report {
namespace {

Errore impossibile_scrivere(const std::filesystem::path& destinazione, const std::string& motivo) {
    return Errore{"Impossibile scrivere " + destinazione.string() + ": " + motivo};
}


}  // namespace

Esito<std::filesystem::path> sostituisci_file(const std::filesystem::path& destinazione,
                                              std::string_view contenuto) {
    namespace fs = std::filesystem;
    const fs::path cartella = destinazione.parent_path();
    std::error_code ec;
    // An empty parent means a bare file name, relative to the current folder, which needs no
    // check.
    if (!cartella.empty() && !fs::is_directory(cartella, ec))
        return impossibile_scrivere(destinazione, "la cartella non esiste");

    // A free name, so that no file of the output tree is ever overwritten by the temporary.
    const fs::path temporaneo = cartella / _nome_libero(cartella, destinazione.filename().string() + ".tmp");
    // Cleared so that a value left by an earlier call is not reported as the reason; streams need
    // not set errno, hence EIO as the fallback.
    errno = 0;
    std::ofstream uscita(temporaneo, std::ios::binary | std::ios::trunc);
    if (!uscita) return impossibile_scrivere(destinazione, zomirel::fs::testo_di_sistema(errno ? errno : EIO));

    uscita.write(contenuto.data(), static_cast<std::streamsize>(contenuto.size()));
    uscita.close();
    // Checked after close, because buffered bytes may reach the disk only then and a full disk
    // would show up there.
    if (uscita.fail()) {
        // Saved before the removal, which may change errno.
        const int codice = errno ? errno : EIO;
        fs::remove(temporaneo, ec);
        return impossibile_scrivere(destinazione, zomirel::fs::testo_di_sistema(codice));
    }

    fs::rename(temporaneo, destinazione, ec);
    if (ec) {
        // The reason is read first, since the removal reuses `ec` and would overwrite it.
        const std::string motivo = zomirel::fs::testo_di_sistema(ec.value());
        fs::remove(temporaneo, ec);
        return impossibile_scrivere(destinazione, motivo);
    }
    return destinazione;
}

}  // namespace zomirel::report
