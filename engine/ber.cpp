/*
 * Turns tag and length octets into elements: a reader holds the span still to be read, and a
 * successful read cuts one element off its front. Reading by tag checks the tag first, then hands
 * over to a recursive reader, which enters an element's contents only when the length is
 * indefinite, to find the end. Readers carved from one another share one error string and one
 * origin for byte offsets. Constructed strings are joined by two walks over their segments, one to
 * check and count, one to copy.
 */
#include "engine/ber.h"

#include <cstdio>

namespace zomirel::ber {

namespace {

// X.690 8.1.2: identifier octets. Returns the header bytes used, or 0.
std::size_t leggi_identificatore(Span dati, Tag& tag, std::string& motivo) {
    if (dati.empty()) {
        motivo = "fine dei dati inattesa";
        return 0;
    }
    const std::uint8_t primo = dati[0];
    // The class and constructed bits move to the top of the tag: 0x30 gives 0x20000000 and number
    // 0x10, together SEQUENCE.
    const Tag classe_costruito = Tag(primo & 0xE0) << 24;
    Tag numero = primo & 0x1F;
    std::size_t usati = 1;
    if (numero == 0x1F) {  // high tag number form, base 128
        numero = 0;
        for (;;) {
            if (usati >= dati.size()) {
                motivo = "tag interrotto dalla fine dei dati";
                return 0;
            }
            const std::uint8_t b = dati[usati++];
            // Checked before the shift: a number up to 2^22 - 1 gains seven bits and still fits
            // the 29 of NUMERO, so it cannot spill into the class bits.
            if (numero > (NUMERO >> 7)) {
                motivo = "numero di tag troppo grande";
                return 0;
            }
            numero = (numero << 7) | (b & 0x7F);
            if ((b & 0x80) == 0) break;
        }
    }
    tag = classe_costruito | numero;
    return usati;
}

// X.690 8.1.3: length octets. Sets `indefinita` for the 0x80 form.
std::size_t leggi_lunghezza(Span dati, std::uint64_t& lunghezza, bool& indefinita, std::string& motivo) {
    if (dati.empty()) {
        motivo = "lunghezza interrotta dalla fine dei dati";
        return 0;
    }
    const std::uint8_t primo = dati[0];
    indefinita = primo == 0x80;
    if (primo < 0x80 || indefinita) {
        lunghezza = indefinita ? 0 : primo;
        return 1;
    }
    const std::size_t cifre = primo & 0x7F;
    // More than eight length octets would overflow the 64-bit result.
    if (cifre > 8 || primo == 0xFF) {
        motivo = "lunghezza codificata in modo non valido";
        return 0;
    }
    // `dati` still includes the first octet, so equality already means one is missing: 82 01 00
    // needs three bytes and gives 256.
    if (cifre >= dati.size()) {
        motivo = "lunghezza interrotta dalla fine dei dati";
        return 0;
    }
    lunghezza = 0;
    for (std::size_t i = 1; i <= cifre; ++i) lunghezza = (lunghezza << 8) | dati[i];
    return 1 + cifre;
}

std::string esadecimale(std::uint8_t b) {
    char testo[8];
    std::snprintf(testo, sizeof testo, "0x%02X", b);
    return testo;
}

}  // namespace

std::string nome_tag(Tag tag) {
    switch (tag) {
        case BOOLEAN: return "BOOLEAN";
        case INTEGER: return "INTEGER";
        case BIT_STRING: return "BIT STRING";
        case OCTET_STRING:
        case OCTET_STRING | COSTRUITO: return "OCTET STRING";
        case OID: return "OBJECT IDENTIFIER";
        case IA5STRING: return "IA5String";
        case SEQUENCE: return "SEQUENCE";
        case SET: return "SET";
        default: break;
    }
    // The mask leaves out the constructed bit, so 0x80 and 0xA0 both read as "[0]".
    if ((tag & 0xC0000000u) == CONTESTO) return "[" + std::to_string(tag & NUMERO) + "]";
    return "tag " + std::to_string(tag & NUMERO);
}

Lettore::Lettore(Span dati, std::string* errore) : dati_(dati), base_(dati.data()), errore_(errore) {}

Lettore::Lettore(Span dati, const Lettore& padre) : dati_(dati), base_(padre.base_), errore_(padre.errore_) {}

bool Lettore::fallisci_a(const std::uint8_t* dove, const std::string& motivo) const {
    // A string that already holds text is left alone, so it must be empty at the start to receive
    // a reason.
    if (errore_ != nullptr && errore_->empty()) {
        *errore_ = motivo + " (byte " + std::to_string(dove - base_) + ")";
    }
    return false;
}

bool Lettore::fallisci(const std::string& motivo) const {
    return fallisci_a(dati_.data(), motivo);
}

bool Lettore::leggi_elemento(Elemento& out) {
    return leggi_elemento_a(out, 0);
}

bool Lettore::leggi_elemento_a(Elemento& out, int profondita) {
    std::string motivo;
    Tag tag = 0;
    const std::size_t n_tag = leggi_identificatore(dati_, tag, motivo);
    if (n_tag == 0) return fallisci(motivo);

    std::uint64_t lunghezza = 0;
    bool indefinita = false;
    const std::size_t n_lun = leggi_lunghezza(dati_.subspan(n_tag), lunghezza, indefinita, motivo);
    if (n_lun == 0) return fallisci_a(dati_.data() + n_tag, motivo);

    const std::size_t intestazione = n_tag + n_lun;
    const Span dopo = dati_.subspan(intestazione);
    if (!indefinita) {
        // Compared with what is left before any sum is made, so that the additions below cannot
        // wrap around on a huge declared length.
        if (lunghezza > dopo.size()) {
            return fallisci("la lunghezza dichiarata supera la fine dei dati: file troncato o danneggiato");
        }
        out = {tag, dati_.first(intestazione + lunghezza), dopo.first(lunghezza), false};
        dati_ = dati_.subspan(intestazione + lunghezza);
        return true;
    }

    // X.690 8.1.3.6: only constructed elements may have an indefinite length;
    // their contents end at the first end-of-contents octets at their level.
    if ((tag & COSTRUITO) == 0) return fallisci("lunghezza indefinita in un elemento primitivo");
    // Only indefinite lengths count here, since an element of definite length is skipped whole
    // without a look inside.
    if (profondita >= PROFONDITA_MASSIMA) return fallisci("annidamento troppo profondo");
    // The children are read through a separate reader, so a failure among them leaves this one
    // where it was.
    Lettore figli(dopo, *this);
    for (;;) {
        if (figli.resto() < 2) {
            return fallisci("lunghezza indefinita senza fine dei contenuti: file troncato o danneggiato");
        }
        // Two zero octets end this level only: those of a nested element were consumed with it. In
        // 30 80 02 01 05 00 00 the contents are three bytes and the whole element seven.
        if (figli.dati_[0] == 0 && figli.dati_[1] == 0) break;
        Elemento figlio;
        if (!figli.leggi_elemento_a(figlio, profondita + 1)) return false;
    }
    const std::size_t contenuto = figli.dati_.data() - dopo.data();
    out = {tag, dati_.first(intestazione + contenuto + 2), dopo.first(contenuto), true};
    dati_ = dati_.subspan(intestazione + contenuto + 2);
    return true;
}

// The reason is dropped, so looking for an optional field at the end of the data records no error.
bool Lettore::guarda_tag(Tag& tag) const {
    std::string motivo;
    return leggi_identificatore(dati_, tag, motivo) != 0;
}

bool Lettore::inizia_con(Tag tag) const {
    Tag trovato = 0;
    return guarda_tag(trovato) && trovato == tag;
}

bool Lettore::leggi(Tag tag, Elemento& out) {
    Tag trovato = 0;
    std::string motivo;
    if (leggi_identificatore(dati_, trovato, motivo) == 0) return fallisci(motivo + ": atteso " + nome_tag(tag));
    if (trovato != tag) {
        return fallisci("atteso " + nome_tag(tag) + ", trovato il byte " + esadecimale(dati_[0]));
    }
    return leggi_elemento(out);
}

bool Lettore::leggi(Tag tag, Lettore& contenuto) {
    Elemento e;
    if (!leggi(tag, e)) return false;
    contenuto = dentro(e);
    return true;
}

namespace {

// Walks the segments of a constructed string, adding their octets to `uniti`
// (or only counting them when `uniti` is null).
bool visita_segmenti(const Elemento& stringa, std::vector<std::uint8_t>* uniti, std::size_t& totale, int profondita,
                     std::string* errore) {
    if (!stringa.costruito()) {
        if (uniti != nullptr) uniti->insert(uniti->end(), stringa.contenuto.begin(), stringa.contenuto.end());
        totale += stringa.contenuto.size();
        return true;
    }
    // A new reader rather than a carved one: offsets in its messages count from the start of this
    // string's contents.
    Lettore segmenti(stringa.contenuto, errore);
    if (profondita >= PROFONDITA_MASSIMA) return segmenti.fallisci("segmenti annidati troppo in profondità");
    while (!segmenti.vuoto()) {
        Tag tag = 0;
        // With the constructed bit masked off, a segment may be primitive or constructed in turn.
        if (!segmenti.guarda_tag(tag) || (tag & ~COSTRUITO) != OCTET_STRING) {
            return segmenti.fallisci("segmento di una stringa costruita che non è un OCTET STRING");
        }
        Elemento segmento;
        // `profondita` bounds this recursion by itself, as leggi_elemento starts its own count
        // from zero at each call.
        if (!segmenti.leggi_elemento(segmento) || !visita_segmenti(segmento, uniti, totale, profondita + 1, errore)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool ottetti(const Elemento& stringa, Bytes& out, const Bytes& origine, std::string* errore) {
    if ((stringa.tag & ~COSTRUITO) != OCTET_STRING) {
        return Lettore(stringa.intero, errore).fallisci("atteso OCTET STRING");
    }
    if (!stringa.costruito()) {
        out = origine.parte(stringa.contenuto);
        return true;
    }
    // Count first, so that the joined buffer is allocated once.
    std::size_t totale = 0;
    // Every failure shows up in this walk, before `out` is touched.
    if (!visita_segmenti(stringa, nullptr, totale, 0, errore)) return false;
    std::vector<std::uint8_t> uniti;
    uniti.reserve(totale);
    // The same bytes have just passed the same checks, so the result needs no test; `totale`
    // doubles here but is not read again.
    visita_segmenti(stringa, &uniti, totale, 0, errore);
    out = Bytes::possedute(std::move(uniti));
    return true;
}

// At least one octet stays, and empty contents stay empty: 00 00 05 becomes 05 and FF FF becomes
// FF, while 00 80 is kept, since 80 alone would be negative.
std::vector<std::uint8_t> intero_canonico(Span contenuto) {
    std::size_t inizio = 0;
    // X.690 8.3.2: drop leading octets that only repeat the sign.
    while (inizio + 1 < contenuto.size() && ((contenuto[inizio] == 0x00 && (contenuto[inizio + 1] & 0x80) == 0) ||
                                             (contenuto[inizio] == 0xFF && (contenuto[inizio + 1] & 0x80) != 0))) {
        ++inizio;
    }
    return {contenuto.begin() + inizio, contenuto.end()};
}

}  // namespace zomirel::ber
