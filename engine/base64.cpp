#include "engine/base64.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include <openssl/evp.h>

#include "engine/cms.h"

namespace zomirel {

namespace {

// What each byte means to the text scan.
enum class Classe : std::uint8_t {
    lettera,   // one of the 64 letters of RFC 4648 4
    pad,       // "="
    spazio,    // space and tab: removed wherever they are
    a_capo,    // CR, LF, VT, FF, 0x1C-0x1E: end a line
    bordo,     // 0x1F: whitespace that is trimmed at the ends only
    estraneo,  // anything else, bytes from 0x80 up included
};

constexpr std::array<Classe, 256> classi() {
    std::array<Classe, 256> t{};
    t.fill(Classe::estraneo);
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = Classe::lettera;
    for (int c = 'a'; c <= 'z'; ++c) t[c] = Classe::lettera;
    for (int c = '0'; c <= '9'; ++c) t[c] = Classe::lettera;
    t['+'] = t['/'] = Classe::lettera;
    t['='] = Classe::pad;
    t[' '] = t['\t'] = Classe::spazio;
    for (int c : {0x0A, 0x0B, 0x0C, 0x0D, 0x1C, 0x1D, 0x1E}) t[c] = Classe::a_capo;  // LF VT FF CR FS GS RS
    t[0x1F] = Classe::bordo;
    return t;
}

constexpr std::array<Classe, 256> CLASSI = classi();

Classe classe(std::uint8_t c) {
    return CLASSI[c];
}
bool bianco(std::uint8_t c) {
    return classe(c) == Classe::spazio || classe(c) == Classe::a_capo || classe(c) == Classe::bordo;
}

// The text without its leading and trailing whitespace.
Span senza_bordi(Span testo) {
    std::size_t inizio = 0, fine = testo.size();
    while (inizio < fine && bianco(testo[inizio])) ++inizio;
    while (fine > inizio && bianco(testo[fine - 1])) --fine;
    return testo.subspan(inizio, fine - inizio);
}

// PEM armour ("-----BEGIN CMS-----"): a line that starts with five dashes
// once its leading blanks are skipped. `resto` runs from a line's start.
bool armatura(Span resto) {
    std::size_t i = 0;
    while (i < resto.size() && (classe(resto[i]) == Classe::spazio || classe(resto[i]) == Classe::bordo)) ++i;
    return resto.size() - i >= 5 && resto[i] == '-' && resto[i + 1] == '-' && resto[i + 2] == '-' &&
           resto[i + 3] == '-' && resto[i + 4] == '-';
}

// Gathers the letters and pads of a text a block at a time and decodes each
// full block into `out`, so that one pass over the text both checks and
// decodes it. The bytes written never overtake the text read (three for
// every four letters), so `out` may hold the text itself, decoded in place.
class Decodificatore {
public:
    explicit Decodificatore(std::vector<std::uint8_t>& out) : out_(out) {}

    // A run of letters; false when a pad came before them.
    bool aggiungi_lettere(Span lettere) {
        if (pad_ > 0) return false;
        while (!lettere.empty()) {
            const std::size_t quante = std::min(lettere.size(), BLOCCO - pieno_);
            std::copy_n(lettere.begin(), quante, lettere_.begin() + static_cast<std::ptrdiff_t>(pieno_));
            pieno_ += quante;
            lettere = lettere.subspan(quante);
            if (pieno_ == BLOCCO && !svuota()) return false;
        }
        return true;
    }

    // One pad; false past the second.
    bool aggiungi_pad() {
        if (++pad_ > 2) return false;
        lettere_[pieno_++] = '=';
        return pieno_ < BLOCCO || svuota();
    }

    // Leaves the decoded bytes alone in `out`, when the characters formed
    // whole groups of four.
    bool finisci() {
        if (caratteri_ + pieno_ == 0 || pieno_ % 4 != 0 || !svuota()) return false;
        // EVP_DecodeBlock counts the pad characters as zero bytes.
        out_.resize(scritti_ - pad_);
        return true;
    }

private:
    static constexpr std::size_t BLOCCO = 64 * 1024;  // a multiple of 4, well inside int

    bool svuota() {
        const std::size_t da = scritti_;
        scritti_ += pieno_ / 4 * 3;
        if (out_.size() < scritti_) out_.resize(scritti_);
        const int n = EVP_DecodeBlock(out_.data() + da, lettere_.data(), static_cast<int>(pieno_));
        caratteri_ += pieno_;
        pieno_ = 0;
        return n >= 0;
    }

    std::array<unsigned char, BLOCCO> lettere_;
    std::size_t pieno_ = 0;
    std::size_t caratteri_ = 0;
    std::size_t pad_ = 0;
    std::vector<std::uint8_t>& out_;
    std::size_t scritti_ = 0;
};

// Decodes the text line by line: armour lines are left out, spaces and tabs
// removed, line breaks end a line. Fails at the first byte that no base64
// text may hold (one from 0x80 up, in an armour line too).
bool decodifica(Span testo, std::vector<std::uint8_t>& out) {
    Decodificatore decodificatore(out);
    const std::size_t n = testo.size();
    for (std::size_t i = 0; i < n; ++i) {  // each round is one line and its break
        if (armatura(testo.subspan(i))) {
            for (; i < n && classe(testo[i]) != Classe::a_capo; ++i) {
                if (testo[i] >= 0x80) return false;
            }
            continue;
        }
        while (i < n && classe(testo[i]) != Classe::a_capo) {
            std::size_t fine = i;
            while (fine < n && classe(testo[fine]) == Classe::lettera) ++fine;
            if (fine > i) {
                if (!decodificatore.aggiungi_lettere(testo.subspan(i, fine - i))) return false;
                i = fine;
            } else if (classe(testo[i]) == Classe::pad) {
                if (!decodificatore.aggiungi_pad()) return false;
                ++i;
            } else if (classe(testo[i]) == Classe::spazio) {
                ++i;
            } else if (classe(testo[i]) != Classe::a_capo) {
                return false;
            }
        }
    }
    return decodificatore.finisci();
}

// Passes over a text encoded more than once, the first included.
constexpr int PASSAGGI = 3;

bool content_info(Span dati) {
    cms::ContentInfo info;
    std::string errore;
    return cms::leggi_content_info(dati, info, errore);
}

// Decodes `testo` again in place, pass after pass, until it holds a
// ContentInfo; false when no pass left gives one, with `testo` overwritten.
bool decodifica_fino_alla_busta(std::vector<std::uint8_t>& testo) {
    for (int passaggio = 2; passaggio <= PASSAGGI; ++passaggio) {
        if (!decodifica(senza_bordi(testo), testo)) return false;
        if (content_info(testo)) return true;
    }
    return false;
}

}  // namespace

Bytes _forse_base64(const Bytes& data) {
    const Span testo = senza_bordi(data.vista);
    std::vector<std::uint8_t> decodificati;
    if (!decodifica(testo, decodificati)) return data;
    if (!content_info(decodificati) && !decodifica_fino_alla_busta(decodificati)) {
        // No envelope below: the first pass's bytes, which the later ones
        // overwrote, are the result as for any text of one layer.
        decodifica(testo, decodificati);
    }
    return Bytes::possedute(std::move(decodificati));
}

}  // namespace zomirel
