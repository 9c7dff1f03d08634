#pragma once
// The terms of use, in Italian and English: six sections and a closing
// sentence per language.
#include <map>
#include <string>
#include <vector>

namespace zomirel {

struct SezioneTermini {
    std::string titolo, corpo;
};

// Language ("it", "en") -> the six sections, in order.
const std::map<std::string, std::vector<SezioneTermini>>& EULA_SEZIONI();

// Language -> the sentence that closes the terms.
const std::map<std::string, std::string>& EULA_CHIUSURA();

}  // namespace zomirel
