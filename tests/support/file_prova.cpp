/*
 * Reads and writes whole files in binary mode, so line endings and zero bytes survive, and turns
 * paths into a form with '/' that compares equal on different systems.
 */
#include "tests/support/file_prova.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "engine/utf8_percorsi.h"

namespace zomirel::prova {

namespace fs = std::filesystem;

std::string leggi(const fs::path& file) {
    // A file that fails to open gives a stream already at its end, hence an empty string and no
    // exception.
    std::ifstream ingresso(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(ingresso), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> leggi_byte(const fs::path& file) {
    const std::string contenuto = leggi(file);
    return {contenuto.begin(), contenuto.end()};
}

void scrivi(const fs::path& file, std::string_view contenuto) {
    // A bare file name has an empty parent, which create_directories must not be given.
    if (file.has_parent_path()) {
        fs::create_directories(file.parent_path());
    }
    std::ofstream uscita(file, std::ios::binary | std::ios::trunc);
    uscita.write(contenuto.data(), static_cast<std::streamsize>(contenuto.size()));
    // Flushing here brings out errors of buffered writes, which the destructor would swallow.
    if (!uscita.flush()) {
        throw std::runtime_error("scrittura non riuscita: " + testo_percorso(file));
    }
}

void scrivi(const fs::path& file, const std::vector<std::uint8_t>& contenuto) {
    scrivi(file, std::string_view(reinterpret_cast<const char*>(contenuto.data()), contenuto.size()));
}

std::string generico(std::string_view testo) {
    std::string risultato(testo);
    std::replace(risultato.begin(), risultato.end(), SEPARATORE, '/');
    return risultato;
}

std::vector<std::string> file_sotto(const fs::path& radice) {
    std::vector<std::string> file;
    for (const fs::directory_entry& voce : fs::recursive_directory_iterator(radice)) {
        // A link to a folder counts as a folder: it is neither listed nor entered.
        if (!voce.is_directory()) {
            const std::u8string rel = voce.path().lexically_relative(radice).generic_u8string();
            file.emplace_back(rel.begin(), rel.end());
        }
    }
    // Directory iteration has no defined order.
    std::sort(file.begin(), file.end());
    return file;
}

}  // namespace zomirel::prova
