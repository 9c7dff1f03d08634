/*
 * Gives tests a throwaway directory tree, helpers to fill and inspect it, and a way to make
 * permission bits count when running as root. A CartellaTemporanea owns one directory from
 * construction to destruction, while the free functions work on whatever path they are given.
 * SenzaScavalcarePermessi saves the effective capabilities, drops two of them and puts the saved
 * set back in its destructor. Failed writes and reads throw, but neither destructor reports an
 * error.
 */
#include "tests/engine/albero_prova.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zomirel::prova {

namespace fs = std::filesystem;

CartellaTemporanea::CartellaTemporanea() {
    std::string modello = (fs::temp_directory_path() / "zomirel-prova-XXXXXX").native();
    // mkdtemp overwrites the six X characters in place, so the real name is in `modello` only
    // after this call.
    if (::mkdtemp(modello.data()) == nullptr) throw std::runtime_error("mkdtemp non riuscito");
    percorso_ = modello;
}

CartellaTemporanea::~CartellaTemporanea() {
    std::error_code errore;
    // Folders a test left unreadable must be opened again before removal.
    for (auto it = fs::recursive_directory_iterator(percorso_, fs::directory_options::skip_permission_denied, errore);
         !errore && it != fs::recursive_directory_iterator(); it.increment(errore)) {
        if (it->is_directory(errore) && !it->is_symlink(errore)) {
            // Done before the iterator advances, because advancing is what opens the folder to
            // descend into it. Links are skipped since the change would follow them and alter a
            // target outside the tree.
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, errore);
        }
    }
    ::chmod(percorso_.c_str(), 0700);
    fs::remove_all(percorso_, errore);
}

void scrivi(const fs::path& percorso, const std::vector<std::uint8_t>& contenuto) {
    fs::create_directories(percorso.parent_path());
    std::ofstream out(percorso, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(contenuto.data()), static_cast<std::streamsize>(contenuto.size()));
    if (!out) throw std::runtime_error("scrittura non riuscita: " + percorso.native());
}

void scrivi(const fs::path& percorso, std::string_view contenuto) {
    scrivi(percorso, std::vector<std::uint8_t>(contenuto.begin(), contenuto.end()));
}

std::vector<std::uint8_t> leggi(const fs::path& percorso) {
    std::ifstream in(percorso, std::ios::binary);
    if (!in) throw std::runtime_error("lettura non riuscita: " + percorso.native());
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> file_sotto(const fs::path& radice) {
    std::vector<std::string> file;
    for (const fs::directory_entry& voce : fs::recursive_directory_iterator(radice)) {
        // is_directory follows links but the iterator does not, so a link to a folder is neither
        // listed nor entered.
        if (!voce.is_directory()) file.push_back(voce.path().lexically_relative(radice).native());
    }
    std::sort(file.begin(), file.end());
    return file;
}

namespace {

constexpr std::uint32_t bit_capacita(int capacita) { return 1u << capacita; }
constexpr std::uint32_t SCAVALCA = bit_capacita(CAP_DAC_OVERRIDE) | bit_capacita(CAP_DAC_READ_SEARCH);

bool leggi_capacita(__user_cap_data_struct (&dati)[2]) {
    __user_cap_header_struct intestazione{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &intestazione, dati) == 0;
}

bool imposta_capacita(__user_cap_data_struct (&dati)[2]) {
    __user_cap_header_struct intestazione{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &intestazione, dati) == 0;
}

}  // namespace

SenzaScavalcarePermessi::SenzaScavalcarePermessi() {
    __user_cap_data_struct dati[2]{};
    if (!leggi_capacita(dati) || (dati[0].effective & SCAVALCA) == 0) return;
    efficaci_[0] = dati[0].effective;
    efficaci_[1] = dati[1].effective;
    // Only the effective set shrinks. The permitted set keeps both bits, which is what lets the
    // destructor raise them again without further privilege.
    dati[0].effective &= ~SCAVALCA;
    if (!imposta_capacita(dati)) throw std::runtime_error("capset non riuscito");
    attivo_ = true;
}

SenzaScavalcarePermessi::~SenzaScavalcarePermessi() {
    if (!attivo_) return;
    __user_cap_data_struct dati[2]{};
    if (!leggi_capacita(dati)) return;
    dati[0].effective = efficaci_[0];
    dati[1].effective = efficaci_[1];
    imposta_capacita(dati);
}

}  // namespace zomirel::prova
