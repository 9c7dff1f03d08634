#pragma once
// What's new: the changelog, version tuples, and which entries a user who
// last saw a given version has not seen yet.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zomirel {

// One version's bullets, by language ("it", "en").
struct VoceNovita {
    std::string versione;
    std::map<std::string, std::vector<std::string>> puntini;

    bool operator==(const VoceNovita&) const = default;
};

// The changelog, in its own order.
const std::vector<VoceNovita>& CHANGELOG();

// A version text read as integers between its dots; (0) when any piece is
// no decimal integer (an empty piece too). Tuples compare from the left; a
// prefix is the smaller, so 1.6 < 1.6.0.
std::vector<long long> _ver_tuple(std::string_view versione);

// The entries a user who last saw `vista` has not seen, oldest first, for a
// program at `corrente`: none newer than `corrente`; with nothing seen
// (`vista` empty) only the newest of them.
std::vector<VoceNovita> _novita_da_mostrare(const std::string& vista, std::string_view corrente,
                                            const std::vector<VoceNovita>& changelog = CHANGELOG());

// The bullets of `voci` in `lang`, falling back on an entry's Italian ones,
// in order.
std::vector<std::string> puntini_in(const std::vector<VoceNovita>& voci, const std::string& lang);

}  // namespace zomirel
