/*
 * Checks the shape of the text, reads its six digits as one number and splits that into three
 * channels.
 */
#include "ui/aspetto/tema.h"

#include <charconv>

namespace zomirel {

QColor colore(std::string_view esadecimale) {
    if (esadecimale.size() != 7 || esadecimale.front() != '#') {
        return QColor(0, 0, 0);
    }
    unsigned int rgb = 0;
    const char* fine = esadecimale.data() + esadecimale.size();
    const auto [resto, errore] = std::from_chars(esadecimale.data() + 1, fine, rgb, 16);
    // Parsing stops at the first non-hex character, so "#12G456" gives no error but leaves `resto`
    // short of `fine`.
    if (errore != std::errc{} || resto != fine) {
        return QColor(0, 0, 0);
    }
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

}  // namespace zomirel
