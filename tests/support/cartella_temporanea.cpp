#include "tests/support/cartella_temporanea.h"

#include "tests/support/file_prova.h"
#include "tests/support/sistema_prova.h"

namespace zomirel::prova {

namespace fs = std::filesystem;

CartellaTemporanea::CartellaTemporanea(std::string_view prefisso) : percorso_(nuova_cartella_temporanea(prefisso)) {}

// Through the form of the path that reaches any name, however long: a
// file named "CON" is otherwise the console on Windows.
CartellaTemporanea::~CartellaTemporanea() {
    const fs::path radice = percorso_esteso(percorso_);
    std::error_code errore;
    // Folders a test left unreadable must be opened again before removal.
    fs::permissions(radice, fs::perms::owner_all, fs::perm_options::add, errore);
    for (auto it = fs::recursive_directory_iterator(radice, fs::directory_options::skip_permission_denied, errore);
         !errore && it != fs::recursive_directory_iterator(); it.increment(errore)) {
        if (it->is_directory(errore) && !it->is_symlink(errore)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, errore);
        }
    }
    fs::remove_all(radice, errore);
}

fs::path CartellaTemporanea::file(const std::string& rel, std::string_view contenuto) const {
    const fs::path file = *this / rel;
    scrivi(file, contenuto);
    return file;
}

fs::path CartellaTemporanea::cartella(const std::string& rel) const {
    const fs::path cartella = *this / rel;
    fs::create_directories(cartella);
    return cartella;
}

}  // namespace zomirel::prova
