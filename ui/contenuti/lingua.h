#pragma once
// The interface language as the UI thread sets it and the extraction
// worker reads it at the end of a run: an atomic choice between the two
// codes, so a read sees either the old language or the new one.
#include <array>
#include <atomic>
#include <string>
#include <string_view>

namespace zomirel {

class LinguaCorrente {
public:
    // "en" is English; any other code is Italian.
    explicit LinguaCorrente(std::string_view codice) { *this = codice; }
    LinguaCorrente(const LinguaCorrente&) = delete;
    LinguaCorrente& operator=(const LinguaCorrente&) = delete;

    LinguaCorrente& operator=(std::string_view codice) {
        inglese_.store(codice == "en");
        return *this;
    }

    // "it" or "en"; callable from any thread.
    const std::string& codice() const { return CODICI[inglese_.load() ? 1 : 0]; }
    operator const std::string&() const { return codice(); }
    bool operator==(std::string_view altro) const { return codice() == altro; }

private:
    static inline const std::array<std::string, 2> CODICI{"it", "en"};
    std::atomic<bool> inglese_{false};
};

}  // namespace zomirel
