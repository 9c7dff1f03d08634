// verifica_firme on any bytes: every record carries an answer, intact ones
// with no reason and the others with one, at levels that start from 1 and
// never go back; memory linear in the input.
#include <cstddef>
#include <cstdint>

#include "engine/busta.h"
#include "engine/firme.h"
#include "engine/integrita.h"
#include "services/utf8.h"
#include "tests/fuzz/controlli.h"

using namespace zomirel;
using zomirel::servizi::e_utf8;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
    fuzz::PiccoMemoria memoria(n, 32, 2 << 20);
    int livello = 1;
    for (const InfoFirma& firma : verifica_firme(Span(dati, n))) {
        fuzz::verifica(firma.integrita.has_value(), "ogni record ha la sua risposta");
        const Integrita& i = *firma.integrita;
        fuzz::verifica(i.livello >= livello && i.livello <= PROFONDITA_BUSTE + 1, "i livelli crescono da 1");
        livello = i.livello;
        fuzz::verifica(i.motivo.empty() == (i.stato == StatoIntegrita::INTEGRA), "un motivo solo se non integra");
        fuzz::verifica(e_utf8(i.motivo), "il motivo è un testo UTF-8");
    }
    memoria.verifica_limite();
    return 0;
}
