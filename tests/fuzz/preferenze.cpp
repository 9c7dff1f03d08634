// The preferences loader on any file content, and the round trip of what it
// loaded: load, save, load again gives the same record, and the saved file
// is one line of ASCII JSON.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "services/preferenze.h"
#include "tests/fuzz/controlli.h"

using namespace zomirel;
namespace fs = std::filesystem;

namespace {

fs::path cartella;

void rimuovi_cartella() {
    std::error_code errore;
    fs::remove_all(cartella, errore);
}

void scrivi(const fs::path& file, const std::uint8_t* dati, std::size_t n) {
    std::ofstream uscita(file, std::ios::binary | std::ios::trunc);
    uscita.write(reinterpret_cast<const char*>(dati), static_cast<std::streamsize>(n));
    fuzz::verifica(static_cast<bool>(uscita.flush()), "il file di prova si scrive");
}

std::string leggi(const fs::path& file) {
    std::ifstream ingresso(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(ingresso), std::istreambuf_iterator<char>()};
}

bool una_riga_ascii(const std::string& testo) {
    for (unsigned char c : testo) {
        if (c < 0x20 || c >= 0x7F) return false;
    }
    return !testo.empty();
}

void controlla_lettori(const Preferenze& record) {
    const int accento = pref_accent(record);
    fuzz::verifica(accento >= 0 && accento <= 5, "l'accento è uno dei sei");
    const std::string lingua = pref_lang(record);
    fuzz::verifica(lingua == "it" || lingua == "en", "la lingua è it o en");
    const std::string modo = pref_out_mode(record);
    fuzz::verifica(modo == "accanto" || modo == "fissa" || modo == "chiedi", "il modo d'uscita è uno dei tre");
    for (const char* chiave : {"dark", "suono", "notifica", "copia_altri", "eula_accepted"}) pref_flag(record, chiave);
    pref_testo(record, "out_dir");
    pref_recenti(record);
}

}  // namespace

// The preferences file lives in a home folder of its own, in TMPDIR.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = std::getenv("TMPDIR");
    std::string modello = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zomirel-fuzz-XXXXXX";
    fuzz::verifica(mkdtemp(modello.data()) != nullptr, "la cartella di prova si crea");
    cartella = modello;
    setenv("HOME", modello.c_str(), 1);
    fuzz::verifica(PREFS_PATH().parent_path() == cartella, "il file delle preferenze sta nella cartella di prova");
    std::atexit(rimuovi_cartella);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
    scrivi(PREFS_PATH(), dati, n);
    const Preferenze letto = _lp();
    const nlohmann::ordered_json record = letto.oggetto();
    fuzz::verifica(record.is_object(), "il record è un oggetto");
    controlla_lettori(letto);

    _sp(letto);
    const std::string salvato = leggi(PREFS_PATH());
    fuzz::verifica(una_riga_ascii(salvato), "il file salvato è una riga di JSON ASCII");
    fuzz::verifica(salvato == testo_preferenze(record), "il file salvato è il testo del record");

    const Preferenze riletto = _lp();
    fuzz::verifica(riletto.oggetto() == record, "salvare e ricaricare dà lo stesso record");
    return 0;
}
