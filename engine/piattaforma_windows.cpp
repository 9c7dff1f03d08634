/*
 * Gives CR LF line ends; this localtime_s takes the output argument first.
 */
#include "engine/piattaforma.h"

namespace zomirel {

constinit const std::string_view FINE_RIGA = "\r\n";

std::tm ora_locale(std::time_t istante) {
    std::tm locale{};
    localtime_s(&locale, &istante);
    return locale;
}

}  // namespace zomirel
