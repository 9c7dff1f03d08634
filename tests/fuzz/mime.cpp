// The MIME container path at depth 0: the document of a candidate, or the
// one message of a container without a readable envelope.
#include <cstddef>
#include <cstdint>

#include "engine/mime.h"
#include "tests/fuzz/controlli.h"

using namespace zomirel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
    fuzz::PiccoMemoria memoria(n, 32, 2 << 20);
    const Esito<Bytes> esito = _estrai_da_mime(Bytes::di(Span(dati, n)), 0);
    if (esito.ok()) {
        fuzz::verifica(!esito.valore().vista.empty(), "un documento estratto non è vuoto");
        fuzz::leggi_tutto(esito.valore().vista);
    } else {
        fuzz::verifica(esito.errore() == "Contenitore MIME senza busta firmata leggibile",
                       "un contenitore senza busta leggibile dà sempre lo stesso messaggio");
    }
    memoria.verifica_limite();
    return 0;
}
