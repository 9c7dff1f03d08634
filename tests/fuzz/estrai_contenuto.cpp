// estrai_contenuto on any bytes: a document or one readable error, never a
// crash, and memory linear in the input.
#include <cstddef>
#include <cstdint>

#include "engine/busta.h"
#include "services/utf8.h"
#include "tests/fuzz/controlli.h"

using namespace zomirel;
using zomirel::servizi::e_utf8;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
    fuzz::PiccoMemoria memoria(n, 32, 2 << 20);
    const Esito<Bytes> esito = estrai_contenuto(Span(dati, n));
    if (esito.ok()) {
        fuzz::verifica(!esito.valore().vista.empty(), "un documento estratto non è vuoto");
        fuzz::leggi_tutto(esito.valore().vista);
    } else {
        fuzz::verifica(!esito.errore().empty() && e_utf8(esito.errore()), "l'errore è un testo UTF-8 non vuoto");
    }
    memoria.verifica_limite();
    return 0;
}
