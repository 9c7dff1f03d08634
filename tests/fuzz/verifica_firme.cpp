// verifica_firme on any bytes: every record carries an answer, intact ones
// with no reason and the others with one, at levels that start from 1 and
// never go back, countersignatures and time-stamps at their signer's level;
// memory linear in the input.
#include <cstddef>
#include <cstdint>

#include "engine/busta.h"
#include "engine/firme.h"
#include "engine/integrita.h"
#include "services/utf8.h"
#include "tests/fuzz/controlli.h"

using namespace zomirel;
using zomirel::servizi::e_utf8;

namespace {

void controlla(const Integrita& i) {
    fuzz::verifica(i.motivo.empty() == (i.stato == StatoIntegrita::INTEGRA), "un motivo solo se non integra");
    fuzz::verifica(e_utf8(i.motivo), "il motivo è un testo UTF-8");
}

// The signer's own answer, and those of its countersignatures and
// time-stamps, all at its level.
void controlla_sotto(const InfoFirma& firma) {
    controlla(*firma.integrita);
    for (const InfoFirma& contro : firma.controfirme) {
        fuzz::verifica(contro.integrita && contro.integrita->livello == firma.integrita->livello,
                       "una controfirma è al livello della sua firma");
        controlla_sotto(contro);
    }
    for (const MarcaTemporale& marca : firma.marche) {
        fuzz::verifica(marca.integrita.livello == firma.integrita->livello, "una marca è al livello della sua firma");
        controlla(marca.integrita);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
    fuzz::PiccoMemoria memoria(n, 32, 2 << 20);
    const FirmeVerificate verificate = verifica_firme(Span(dati, n));
    int livello = 1;
    for (const InfoFirma& firma : verificate.firme) {
        fuzz::verifica(firma.integrita.has_value(), "ogni record ha la sua risposta");
        const Integrita& i = *firma.integrita;
        fuzz::verifica(i.livello >= livello && i.livello <= PROFONDITA_BUSTE + 1, "i livelli crescono da 1");
        livello = i.livello;
        controlla_sotto(firma);
    }
    for (const MarcaTemporale& marca : verificate.marche) controlla(marca.integrita);
    memoria.verifica_limite();
    return 0;
}
