// The BER reader on its own: walks whatever structure the bytes hold, down
// to a fixed depth, and reads the octets of every OCTET STRING on the way.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ber.h"
#include "tests/fuzz/controlli.h"

using namespace zomirel;

namespace {

// Deeper than any envelope; keeps the walk's own stack small.
constexpr int PROFONDITA_VISITA = 128;

// Plain pointer comparison, which is meaningful because both views are expected to point into the
// same buffer. Both ends are inclusive, so an empty content at the very end of its element still
// counts as inside.
bool dentro(Span parte, Span tutto) {
    return parte.data() >= tutto.data() && parte.data() + parte.size() <= tutto.data() + tutto.size();
}

void controlla_ottetti(const ber::Elemento& e, const Bytes& origine) {
    Bytes ottetti;
    std::string errore;
    if (!ber::ottetti(e, ottetti, origine, &errore)) {
        fuzz::verifica(!errore.empty(), "una stringa illeggibile dice perché");
        return;
    }
    // Joining the segments of a constructed string drops their tags and lengths, so the result can
    // shrink but not grow.
    fuzz::verifica(ottetti.vista.size() <= e.contenuto.size(), "i segmenti uniti non superano il contenuto");
    if (!e.costruito()) {
        // Compares addresses as well as sizes: a primitive string must come back as a view of the
        // input, and an equal copy would fail.
        fuzz::verifica(ottetti.vista.data() == e.contenuto.data() && ottetti.vista.size() == e.contenuto.size(),
                       "una stringa primitiva è il suo contenuto");
    }
    fuzz::leggi_tutto(ottetti.vista);
}

void controlla_intero(const ber::Elemento& e) {
    const std::vector<std::uint8_t> canonico = ber::intero_canonico(e.contenuto);
    fuzz::verifica(canonico.size() <= e.contenuto.size() && canonico.empty() == e.contenuto.empty(),
                   "la forma canonica toglie solo ottetti di segno");
    // Compares from the last octet backwards, relying on the size check above to keep the read
    // inside the content. For content 00 00 05 and result 05, only the final 05 is compared.
    fuzz::verifica(std::equal(canonico.rbegin(), canonico.rend(), e.contenuto.rbegin()),
                   "la forma canonica è una coda del contenuto");
    fuzz::verifica(ber::intero_canonico(canonico) == canonico, "la forma canonica è stabile");
}

// The reader is passed by value, so each level advances its own copy. A failed read ends only its
// own level, and the parent loop goes on with the next sibling.
void visita(ber::Lettore lettore, const Bytes& origine, const std::string& errore, int profondita) {
    while (!lettore.vuoto()) {
        const Span prima = lettore.dati();
        ber::Tag atteso = 0;
        const bool ha_tag = lettore.guarda_tag(atteso);
        ber::Elemento e;
        if (!lettore.leggi_elemento(e)) {
            fuzz::verifica(!errore.empty(), "una lettura fallita dice perché");
            fuzz::verifica(lettore.dati().data() == prima.data() && lettore.dati().size() == prima.size(),
                           "una lettura fallita lascia il lettore dov'era");
            return;
        }
        fuzz::verifica(ha_tag && e.tag == atteso, "il tag letto è quello visto");
        // With 10 bytes before the read and 6 left after it, the element must be exactly the 4
        // bytes in between.
        fuzz::verifica(e.intero.data() == prima.data() && e.intero.size() == prima.size() - lettore.resto(),
                       "l'elemento è ciò che il lettore ha superato");
        fuzz::verifica(dentro(e.contenuto, e.intero), "il contenuto sta dentro l'elemento");
        // For 30 80 04 00 00 00 the content is 2 bytes and the whole element 6, which leaves room
        // for the two closing zeros.
        fuzz::verifica(!e.indefinita || (e.costruito() && e.intero.size() >= e.contenuto.size() + 2 &&
                                         e.intero[e.intero.size() - 1] == 0 && e.intero[e.intero.size() - 2] == 0),
                       "una lunghezza indefinita è di un costruito e finisce con 00 00");
        fuzz::verifica(!ber::nome_tag(e.tag).empty(), "ogni tag ha un nome");
        // The constructed bit is masked out so that strings split into segments are checked too.
        // INTEGER below is compared unmasked, so a constructed one is skipped.
        if ((e.tag & ~ber::COSTRUITO) == ber::OCTET_STRING) controlla_ottetti(e, origine);
        if (e.tag == ber::INTEGER) controlla_intero(e);
        if (e.costruito() && profondita < PROFONDITA_VISITA) visita(lettore.dentro(e), origine, errore, profondita + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
    fuzz::PiccoMemoria memoria(n, 2, 1 << 20);
    std::string errore;
    visita(ber::Lettore(Span(dati, n), &errore), Bytes::di(Span(dati, n)), errore, 0);
    memoria.verifica_limite();
    return 0;
}
