/*
 * Stages the new content in a sibling file, so that the rename stays within one folder, and
 * flushes that folder once the rename has succeeded.
 */
#include "services/scrittura_sicura.h"

#include "services/scrittura_disco.h"

namespace zomirel::servizi {

std::error_code sostituisci_file(const std::filesystem::path& file, std::string_view contenuto) noexcept {
    try {
        std::filesystem::path temporaneo = file;
        temporaneo += ".tmp";
        if (const std::error_code errore = scrivi_su_disco(temporaneo, contenuto)) {
            return errore;
        }
        std::error_code errore;
        std::filesystem::rename(temporaneo, file, errore);
        if (!errore) {
            rendi_durevole_la_cartella(file.parent_path());
        }
        return errore;
    } catch (...) {
        // Building the path may throw, and an exception leaving a noexcept function would end the
        // process.
        return std::make_error_code(std::errc::not_enough_memory);
    }
}

}  // namespace zomirel::servizi
