#include "engine/base64.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include <openssl/evp.h>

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

Classe classe(std::uint8_t c) { return CLASSI[c]; }
bool bianco(std::uint8_t c) { return classe(c) == Classe::spazio || classe(c) == Classe::a_capo || classe(c) == Classe::bordo; }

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

bool di_testo(std::uint8_t c) { return classe(c) == Classe::lettera || classe(c) == Classe::pad; }

// Calls `fai(tratto)` for every run of letters and pads, in order, leaving
// out armour lines, line breaks, spaces and tabs. Answers false at the first
// byte that no base64 text may hold (one from 0x80 up, in an armour line
// too), or when `fai` does.
template <typename F>
bool per_ogni_tratto(Span testo, F&& fai) {
    const std::size_t n = testo.size();
    for (std::size_t i = 0; i < n; ++i) {  // each round is one line and its break
        if (armatura(testo.subspan(i))) {
            for (; i < n && classe(testo[i]) != Classe::a_capo; ++i) {
                if (testo[i] >= 0x80) return false;
            }
            continue;
        }
        while (i < n && classe(testo[i]) != Classe::a_capo) {
            if (classe(testo[i]) == Classe::spazio) {
                ++i;
                continue;
            }
            const std::size_t inizio = i;
            while (i < n && di_testo(testo[i])) ++i;
            if (i == inizio || !fai(testo.subspan(inizio, i - inizio))) return false;
        }
    }
    return true;
}

struct Misura {
    std::size_t caratteri = 0;  // letters and pads, once the lines are joined
    std::size_t pad = 0;
};

// Checks the text as base64 without copying it: only letters, pads, blanks
// and armour lines; no byte from 0x80 up anywhere, armour lines included.
// The pad may only be the last one or two characters, and the characters
// must form whole groups of four.
bool misura(Span testo, Misura& m) {
    const bool buono = per_ogni_tratto(testo, [&](Span tratto) {
        for (std::uint8_t c : tratto) {
            if (classe(c) == Classe::pad) {
                ++m.pad;
            } else if (m.pad > 0) {
                return false;  // a letter after the pad
            }
        }
        m.caratteri += tratto.size();
        return true;
    });
    return buono && m.caratteri > 0 && m.caratteri % 4 == 0 && m.pad <= 2;
}

// Decodes the letters of a text that misura() accepted. The letters are
// gathered a block at a time, so the only large buffer is the result.
bool decodifica(Span testo, const Misura& m, std::vector<std::uint8_t>& out) {
    constexpr std::size_t BLOCCO = 64 * 1024;  // a multiple of 4, well inside int
    std::array<unsigned char, BLOCCO> lettere;
    std::size_t pieno = 0, scritti = 0;
    out.resize(m.caratteri / 4 * 3);
    auto svuota = [&] {
        if (pieno == 0) return true;
        const int n = EVP_DecodeBlock(out.data() + scritti, lettere.data(), static_cast<int>(pieno));
        if (n < 0) return false;
        scritti += static_cast<std::size_t>(n);
        pieno = 0;
        return true;
    };
    const bool buono = per_ogni_tratto(testo, [&](Span tratto) {
        while (!tratto.empty()) {
            const std::size_t quanti = std::min(tratto.size(), BLOCCO - pieno);
            std::copy_n(tratto.begin(), quanti, lettere.begin() + static_cast<std::ptrdiff_t>(pieno));
            pieno += quanti;
            tratto = tratto.subspan(quanti);
            if (pieno == BLOCCO && !svuota()) return false;
        }
        return true;
    });
    if (!buono || !svuota() || scritti != out.size()) return false;
    // EVP_DecodeBlock counts the pad characters as zero bytes.
    out.resize(out.size() - m.pad);
    return true;
}

}  // namespace

Bytes _forse_base64(const Bytes& data) {
    const Span testo = senza_bordi(data.vista);
    Misura m;
    if (!misura(testo, m)) return data;
    std::vector<std::uint8_t> decodificati;
    if (!decodifica(testo, m, decodificati)) return data;
    return Bytes::possedute(std::move(decodificati));
}

}  // namespace zomirel
