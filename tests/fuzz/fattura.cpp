// The invoice reader of the ledger and the attachments on any bytes: a
// record with at least one body, or a message; amounts summed exactly or
// left empty; memory within a bound of the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/fattura.h"
#include "tests/fuzz/controlli.h"

using namespace zomirel;

namespace {

bool decimale_o_vuoto(const std::string& testo) {
    std::size_t i = testo.starts_with('-') ? 1 : 0;
    bool cifre = false;
    bool punto = false;
    for (; i < testo.size(); ++i) {
        if (testo[i] == '.' && !punto && cifre) {
            punto = true;
        } else if (testo[i] >= '0' && testo[i] <= '9') {
            cifre = true;
        } else {
            return false;
        }
    }
    return testo.empty() || (cifre && !testo.ends_with('.'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
    fuzz::PiccoMemoria memoria(n, 64, 8 << 20);
    const Esito<DatiFattura> letta = leggi_fattura(Span(dati, n));
    if (letta.ok()) {
        fuzz::verifica(!letta.valore().corpi.empty(), "una fattura letta ha almeno un corpo");
        for (const CorpoFattura& corpo : letta.valore().corpi) {
            fuzz::verifica(decimale_o_vuoto(corpo.imponibile) && decimale_o_vuoto(corpo.imposta),
                           "le somme sono numeri decimali o vuote");
            for (const AllegatoFattura& allegato : corpo.allegati) {
                fuzz::verifica(allegato.contenuto.size() <= n, "un allegato non è più grande della fattura");
            }
        }
    } else {
        fuzz::verifica(!letta.errore().empty(), "un fallimento ha il suo motivo");
    }
    memoria.verifica_limite();
    return 0;
}
