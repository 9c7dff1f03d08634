/*
 * Decodes UTF-8 strictly, one character per call; the check of a whole text advances by the
 * lengths the decoder returns and stops at the first 0, which would otherwise keep it on the same
 * byte forever.
 */
#include "services/utf8.h"

namespace zomirel::servizi {

std::size_t leggi_carattere(std::string_view testo, std::size_t inizio, char32_t& carattere) noexcept {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(testo[inizio + k]); };
    const unsigned char primo = byte(0);
    std::size_t lunghezza = 0;
    char32_t minimo = 0;
    if (primo < 0x80) {
        carattere = primo;
        return 1;
    }
    if ((primo & 0xE0) == 0xC0) {
        lunghezza = 2, minimo = 0x80, carattere = primo & 0x1F;
    } else if ((primo & 0xF0) == 0xE0) {
        lunghezza = 3, minimo = 0x800, carattere = primo & 0x0F;
    } else if ((primo & 0xF8) == 0xF0) {
        lunghezza = 4, minimo = 0x10000, carattere = primo & 0x07;
    } else {
        return 0;
    }
    // The subtraction cannot wrap, since inizio lies inside testo, and it guards the reads in the
    // loop below.
    if (testo.size() - inizio < lunghezza) {
        return 0;
    }
    for (std::size_t k = 1; k < lunghezza; ++k) {
        if ((byte(k) & 0xC0) != 0x80) {
            return 0;
        }
        // For E2 82 AC the value grows from 2 to 0x82 to 0x20AC.
        carattere = (carattere << 6) | (byte(k) & 0x3F);
    }
    const bool surrogato = carattere >= 0xD800 && carattere <= 0xDFFF;
    // An overlong form falls below the minimum for its length: C0 80 gives 0, under 0x80.
    if (carattere < minimo || carattere > 0x10FFFF || surrogato) {
        return 0;
    }
    return lunghezza;
}

bool e_utf8(std::string_view testo) noexcept {
    char32_t carattere = 0;
    for (std::size_t i = 0; i < testo.size();) {
        const std::size_t lunghezza = leggi_carattere(testo, i, carattere);
        if (lunghezza == 0) {
            return false;
        }
        i += lunghezza;
    }
    return true;
}

}  // namespace zomirel::servizi
