#include "ui/tema.h"

#include <charconv>
#include <cstdint>

namespace zomirel {

QColor colore(std::string_view esadecimale) {
    if (esadecimale.size() != 7 || esadecimale.front() != '#') {
        return QColor(0, 0, 0);
    }
    unsigned int rgb = 0;
    const char* fine = esadecimale.data() + esadecimale.size();
    const auto [resto, errore] = std::from_chars(esadecimale.data() + 1, fine, rgb, 16);
    if (errore != std::errc{} || resto != fine) {
        return QColor(0, 0, 0);
    }
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

int indice_accento(const nlohmann::ordered_json* valore_pref) {
    // Only a JSON integer counts: 2.0 or "2" is not a palette index.
    if (valore_pref == nullptr || !valore_pref->is_number_integer()) {
        return 0;
    }
    const auto indice = valore_pref->get<std::int64_t>();
    const auto quanti = static_cast<std::int64_t>(ACCENT_PALETTE.size());
    // Unsigned values past the signed range read as negative, hence invalid too.
    return indice >= 0 && indice < quanti ? static_cast<int>(indice) : 0;
}

}  // namespace zomirel
