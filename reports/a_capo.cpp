#include "reports/a_capo.h"

namespace zomirel::report {
namespace {

// Width of the word at the start of `testo`, up to a space or line feed.
double larghezza_parola(std::string_view testo, const LarghezzeByte& larghezze) {
    double somma = 0;
    for (char c : testo) {
        if (c == ' ' || c == '\n') break;
        somma += larghezze[static_cast<unsigned char>(c)];
    }
    return somma;
}

}  // namespace

std::vector<std::string_view> spezza_righe(std::string_view testo, double larghezza, const LarghezzeByte& larghezze) {
    std::vector<std::string_view> righe;
    const std::size_t n = testo.size();
    std::size_t inizio = 0;
    for (;;) {
        double usata = 0;
        bool testo_prima = false;                     // a non-space on this line so far
        std::size_t spazio = std::string_view::npos;  // last space that may end the line
        std::size_t i = inizio;
        while (i < n && testo[i] != '\n') {
            const auto c = static_cast<unsigned char>(testo[i]);
            if (usata + larghezze[c] > larghezza && i > inizio) break;
            usata += larghezze[c];
            if (c != ' ')
                testo_prima = true;
            else if (testo_prima)
                spazio = i;
            ++i;
        }
        if (i == n || testo[i] == '\n') {
            righe.push_back(testo.substr(inizio, i - inizio));
            if (i == n) return righe;
            inizio = i + 1;
            continue;
        }
        // testo[i] does not fit on this line.
        std::size_t fine = i;
        std::size_t seguito = i;
        if (testo[i] == ' ' && testo_prima) {
            seguito = i + 1;
        } else if (spazio != std::string_view::npos &&
                   larghezza_parola(testo.substr(spazio + 1), larghezze) <= larghezza) {
            fine = spazio;
            seguito = spazio + 1;
        }
        righe.push_back(testo.substr(inizio, fine - inizio));
        if (seguito >= n) return righe;
        inizio = seguito;
    }
}

}  // namespace zomirel::report
