#pragma once
// Text files and the local clock, the two things that differ between
// platforms for every writer of the program: the rest has no such branches.
#include <ctime>
#include <string>
#include <string_view>

namespace zomirel {

#ifdef _WIN32
inline constexpr std::string_view FINE_RIGA = "\r\n";
#else
inline constexpr std::string_view FINE_RIGA = "\n";
#endif

// `testo` with every line feed written as the platform's line end; a CR LF
// already there is kept as it is.
inline std::string con_fine_riga(std::string_view testo) {
    std::string out;
    out.reserve(testo.size());
    for (std::size_t i = 0; i < testo.size(); ++i) {
        if (testo[i] == '\n' && (i == 0 || testo[i - 1] != '\r')) {
            out += FINE_RIGA;
        } else {
            out += testo[i];
        }
    }
    return out;
}

// The local calendar time of an instant.
inline std::tm ora_locale(std::time_t istante) {
    std::tm locale{};
#ifdef _WIN32
    localtime_s(&locale, &istante);
#else
    localtime_r(&istante, &locale);
#endif
    return locale;
}

}  // namespace zomirel
