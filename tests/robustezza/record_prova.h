#pragma once
// The records that the save loop writes and the test checks after each kill:
// record n holds its number and a text made from it, of a length that
// varies from one to the next and with characters the file escapes.
#include <string>

namespace zomirel::prova {

inline std::string riempitivo_di(long n) {
    const std::string pezzi[] = {"x", "\xc3\xa0", "\xe2\x82\xac", "\xf0\x9d\x84\x9e"};  // x, à, €, 𝄞
    std::string testo;
    const long lunghezza = (n * 7919) % 20000;
    for (long i = 0; i < lunghezza; ++i) testo += pezzi[(n + i) % 4];
    return testo;
}

}  // namespace zomirel::prova
