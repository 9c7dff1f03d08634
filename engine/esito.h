#pragma once
// The outcome of an operation that can fail with a message for the user.
#include <filesystem>
#include <string>
#include <utility>
#include <variant>

namespace zomirel {

// A failure as the user reads it: one sentence in Italian, shown unchanged
// in result rows, reports and the log. A failure of the system on a file
// keeps beside it the system's code and the file's path, which the sentence
// names ("Lettura non riuscita: PATH: permesso negato"); such sentences are
// built in one place, fs::errore_su, so that every one reads alike.
struct Errore {
    std::string messaggio;
    int codice = 0;  // errno, on Windows a GetLastError code; 0 for none
    std::filesystem::path percorso{};
};

// Either a value or the error that prevented it; ok() tells which.
template <typename T>
class Esito {
public:
    Esito(T valore) : stato_(std::move(valore)) {}
    Esito(Errore errore) : stato_(std::move(errore)) {}

    bool ok() const { return stato_.index() == 0; }
    const T& valore() const& { return std::get<0>(stato_); }
    T& valore() & { return std::get<0>(stato_); }
    T&& valore() && { return std::get<0>(std::move(stato_)); }
    const std::string& errore() const { return motivo().messaggio; }
    const Errore& motivo() const { return std::get<1>(stato_); }

private:
    std::variant<T, Errore> stato_;
};

}  // namespace zomirel
