// The invoice preview on any XML: the program's stylesheet renders it into a
// temporary folder, or the render fails with a message. No file next to the
// invoice is opened and nothing but the page is written.
#include <sys/inotify.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "reports/anteprima_fattura.h"
#include "services/utf8.h"
#include "tests/fuzz/controlli.h"
#include "tests/support/cartella_temporanea.h"
#include "tests/support/file_prova.h"

using namespace zomirel;
using zomirel::servizi::e_utf8;
namespace fs = std::filesystem;

namespace {

const fs::path FOGLIO = ZOMIREL_FOGLIO_FATTURA;

const prova::CartellaTemporanea temporanea("zomirel-fuzz-");
const fs::path cartella = temporanea.percorso();
const fs::path fattura = cartella / "fattura.xml";
// Watches "segreto.txt" beside the invoice, a file that an external entity,
// an XInclude or a processing instruction could name. Watching the opening
// rather than looking for its text in the page: the fuzzer learns any text
// the target compares against and writes it into the invoice itself.
int sorveglianza = -1;

bool segreto_aperto() {
    bool aperto = false;
    alignas(inotify_event) char eventi[4096];
    while (read(sorveglianza, eventi, sizeof eventi) > 0) aperto = true;
    return aperto;
}

std::set<fs::path> contenuto_cartella() {
    std::set<fs::path> nomi;
    for (const fs::directory_entry& voce : fs::directory_iterator(cartella)) nomi.insert(voce.path().filename());
    return nomi;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    prova::scrivi(cartella / "segreto.txt", "riservato");
    sorveglianza = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    fuzz::verifica(sorveglianza >= 0 &&
                       inotify_add_watch(sorveglianza, (cartella / "segreto.txt").c_str(), IN_OPEN | IN_ACCESS) >= 0,
                   "il file accanto alla fattura si sorveglia");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
    prova::scrivi(fattura, std::string_view(reinterpret_cast<const char*>(dati), n));
    const Esito<fs::path> esito = scrivi_anteprima(fattura, FOGLIO, cartella);
    std::set<fs::path> attesi{"segreto.txt", "fattura.xml"};
    if (esito.ok()) {
        attesi.insert(nome_anteprima(fattura));
        fuzz::verifica(esito.valore() == cartella / nome_anteprima(fattura),
                       "la pagina ha il suo nome nella cartella data");
        fuzz::verifica(e_utf8(prova::leggi(esito.valore())), "la pagina è UTF-8");
    } else {
        fuzz::verifica(!esito.errore().empty() && e_utf8(esito.errore()), "l'errore è un testo UTF-8 non vuoto");
    }
    fuzz::verifica(!segreto_aperto(), "nessun file accanto alla fattura viene aperto");
    fuzz::verifica(contenuto_cartella() == attesi, "si scrive la pagina e nient'altro, e solo se riesce");
    std::error_code errore;
    fs::remove(cartella / nome_anteprima(fattura), errore);
    return 0;
}
