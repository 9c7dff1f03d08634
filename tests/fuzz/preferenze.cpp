// The preferences loader on any file text, and the round trip of what it
// loaded: the saved text is one line of ASCII JSON that loads back as the
// same record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "services/preferenze.h"
#include "tests/fuzz/controlli.h"

using namespace zomirel;

namespace {

// Control characters, newline included, fail along with DEL and bytes from 0x80 up, so accented
// text passes only when written as escapes. An empty text would get through the loop, hence the
// check at the end.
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
    // Any value will do from these readers: their results are dropped, and the calls are made to
    // run them on whatever record the input gave.
    for (const char* chiave : {"dark", "suono", "notifica", "copia_altri", "eula_accepted"}) pref_flag(record, chiave);
    pref_testo(record, "out_dir");
    pref_recenti(record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
    const Preferenze letto = leggi_preferenze(std::string_view(reinterpret_cast<const char*>(dati), n));
    const nlohmann::ordered_json record = letto.oggetto();
    fuzz::verifica(record.is_object(), "il record è un oggetto");
    controlla_lettori(letto);

    const std::string salvato = testo_preferenze(record);
    fuzz::verifica(una_riga_ascii(salvato), "il testo salvato è una riga di JSON ASCII");
    const Preferenze riletto = leggi_preferenze(salvato);
    // The comparison is with the loaded record, not with the input bytes, which may be no JSON at
    // all. An ordered_json also compares the order of its keys.
    fuzz::verifica(riletto.oggetto() == record, "salvare e ricaricare dà lo stesso record");
    return 0;
}
