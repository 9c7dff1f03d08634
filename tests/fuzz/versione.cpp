// The version file of the update check, as any server might send it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/costanti.h"
#include "services/aggiornamenti.h"
#include "services/utf8.h"
#include "tests/fuzz/controlli.h"

using namespace zomirel;
using zomirel::servizi::e_utf8;

namespace {

bool indirizzo_web(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return (s.starts_with("http://") && s.size() > 7) || (s.starts_with("https://") && s.size() > 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
    // -1 makes libFuzzer leave the input out of its corpus.
    if (n > DIMENSIONE_MASSIMA_VERSIONE) return -1;  // the download refuses longer answers
    const LetturaVersione lettura = leggi_file_versione(std::string_view(reinterpret_cast<const char*>(dati), n));
    // Both may be absent; an error and an announcement together may not.
    fuzz::verifica(lettura.errore.empty() || !lettura.annuncio, "un file illeggibile non annuncia nulla");
    fuzz::verifica(e_utf8(lettura.errore), "l'errore è UTF-8");
    if (lettura.annuncio) {
        const Annuncio& a = *lettura.annuncio;
        fuzz::verifica(!a.versione.empty() && a.versione != VERSION, "si annuncia solo un'altra versione");
        fuzz::verifica(e_utf8(a.versione) && e_utf8(a.indirizzo), "versione e indirizzo sono UTF-8");
        // SITE_URL is compared first and exactly, so it is accepted whatever its scheme.
        fuzz::verifica(a.indirizzo == SITE_URL || indirizzo_web(a.indirizzo),
                       "l'indirizzo è http o https, altrimenti quello del sito");
    }
    return 0;
}
