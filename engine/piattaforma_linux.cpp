/*
 * Gives LF line ends, and local time without localtime's shared static buffer.
 */
#include "engine/piattaforma.h"

namespace zomirel {

constinit const std::string_view FINE_RIGA = "\n";

std::tm ora_locale(std::time_t istante) {
    std::tm locale{};
    localtime_r(&istante, &locale);
    return locale;
}

}  // namespace zomirel
