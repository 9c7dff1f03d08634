#pragma once
// The outcome of an operation that can fail with a message for the user.
#include <string>
#include <utility>
#include <variant>

namespace zomirel {

// A failure as the user reads it: one sentence in Italian, shown unchanged
// in result rows, reports and the log.
struct Errore {
    std::string messaggio;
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
    const std::string& errore() const { return std::get<1>(stato_).messaggio; }

private:
    std::variant<T, Errore> stato_;
};

}  // namespace zomirel
