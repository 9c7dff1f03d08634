/*
 * Walks the text one decoded character at a time and rebuilds it: undecodable bytes are replaced,
 * control characters are quoted, and the rest is copied byte for byte.
 */
#include "services/forma_leggibile.h"

#include <cstdio>

#include "services/utf8.h"

namespace zomirel::servizi {
namespace {

constexpr std::string_view SOSTITUTO = "\xEF\xBF\xBD";  // U+FFFD REPLACEMENT CHARACTER

bool e_controllo(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

std::string citato(char32_t c) {
    switch (c) {
        case '\n': return "\\n";
        case '\r': return "\\r";
        case '\t': return "\\t";
        default: break;
    }
    char testo[8];
    std::snprintf(testo, sizeof testo, c < 0x80 ? "\\x%02X" : "\\u%04X", static_cast<unsigned>(c));
    return testo;
}

}  // namespace

std::string forma_leggibile(std::string_view testo) {
    std::string forma;
    forma.reserve(testo.size());
    for (std::size_t i = 0; i < testo.size();) {
        char32_t carattere = 0;
        const std::size_t lunghezza = leggi_carattere(testo, i, carattere);
        if (lunghezza == 0) {
            forma += SOSTITUTO;
            // Skipping a single byte keeps the loop moving and lets a valid character right after
            // a bad byte survive.
            ++i;
        } else if (e_controllo(carattere)) {
            forma += citato(carattere);
            i += lunghezza;
        } else {
            forma.append(testo.substr(i, lunghezza));
            i += lunghezza;
        }
    }
    return forma;
}

}  // namespace zomirel::servizi
