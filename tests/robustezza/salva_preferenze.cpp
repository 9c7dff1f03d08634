// Helper of the robustness tests of the services, run as a child process.
//   salva_preferenze ciclo
//     loads the preferences, then saves record after record until it is
//     killed, writing each record's number on standard output before its save;
//   salva_preferenze silenzioso ADDRESS
//     loads the preferences, changes and saves a setting, logs a line and
//     checks for updates at ADDRESS; it writes nothing itself, and ends with
//     1 when the changed setting did not hold in memory.
#include <unistd.h>

#include <cstring>
#include <string>

#include "services/aggiornamenti.h"
#include "services/log.h"
#include "services/preferenze.h"
#include "tests/robustezza/record_prova.h"

namespace {

using namespace zomirel;

[[noreturn]] void ciclo() {
    Preferenze record = _lp();
    long n = record.valore("contatore").value_or(0).get<long>();
    for (;;) {
        ++n;
        record.imposta("contatore", n);
        record.imposta("riempitivo", prova::riempitivo_di(n));
        const std::string annuncio = std::to_string(n) + "\n";
        if (::write(STDOUT_FILENO, annuncio.data(), annuncio.size()) < 0) ::_exit(2);
        _sp(record);
    }
}

int silenzioso(const char* indirizzo) {
    Preferenze record = _lp();
    record.imposta("lang", "en");
    _sp(record);
    _log("Avvio ZoMirel v1.6.4");
    OpzioniControllo opzioni;
    opzioni.indirizzo = indirizzo;
    _controlla_update([](std::optional<std::string>, std::optional<std::string>) {}, opzioni);
    return pref_lang(record) == "en" ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "ciclo") == 0) ciclo();
    if (argc == 3 && std::strcmp(argv[1], "silenzioso") == 0) return silenzioso(argv[2]);
    return 2;
}
