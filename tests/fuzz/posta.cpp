// A mail message as the batch reads it with --pec: its attachments, the
// provider's signature and the certification data, each read as far as
// it goes; a failure is one of the three messages of leggi_posta.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/daticert.h"
#include "engine/posta.h"
#include "tests/fuzz/controlli.h"

using namespace zomirel;

namespace {

void leggi_messaggio(const MessaggioPosta& messaggio, std::size_t& allegati) {
    for (const AllegatoPosta& allegato : messaggio.allegati) fuzz::leggi_tutto(allegato.dati.vista);
    allegati += messaggio.allegati.size();
    for (const MessaggioPosta& interno : messaggio.messaggi) leggi_messaggio(interno, allegati);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
    fuzz::PiccoMemoria memoria(n, 32, 2 << 20);
    const Esito<LetturaPosta> letta = leggi_posta(Span(dati, n));
    // The input itself as certification data too: the parser without network or entities.
    const Esito<DatiCert> certificazione = leggi_daticert(Span(dati, n));
    fuzz::verifica(certificazione.ok() || certificazione.errore() == "daticert.xml illeggibile",
                   "certificazione illeggibile con il suo messaggio");
    if (!letta.ok()) {
        const std::string& e = letta.errore();
        fuzz::verifica(e == "Messaggio di posta illeggibile" || e == "Messaggio di posta troppo grande" ||
                           e == "Messaggio di posta troppo complesso",
                       "un messaggio illeggibile dà uno dei tre messaggi");
        memoria.verifica_limite();
        return 0;
    }
    std::size_t allegati = 0;
    if (letta.valore().originale) leggi_messaggio(*letta.valore().originale, allegati);
    fuzz::verifica(allegati <= MASSIMO_ALLEGATI, "non più allegati del limite");
    if (letta.valore().daticert) {
        const Esito<DatiCert> interni = leggi_daticert(letta.valore().daticert->vista);
        fuzz::verifica(interni.ok() || interni.errore() == "daticert.xml illeggibile", "daticert con il suo messaggio");
    }
    if (letta.valore().firma) fuzz::leggi_tutto(letta.valore().firma->contenuto.vista);
    memoria.verifica_limite();
    return 0;
}
