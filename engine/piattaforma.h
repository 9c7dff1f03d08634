#pragma once
// Text files and the local clock, the two things that differ between
// platforms for every writer of the program; each system's part is in
// piattaforma_linux.cpp or piattaforma_windows.cpp.
#include <ctime>
#include <string>
#include <string_view>

namespace zomirel {

// "\n", or "\r\n" on Windows.
extern const std::string_view FINE_RIGA;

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
std::tm ora_locale(std::time_t istante);

}  // namespace zomirel
