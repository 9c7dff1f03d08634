#pragma once
// What the robustness tests of the batch share: a batch that must start,
// its rows by path, and the tests' files and temporary folders.
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include "engine/estrazione.h"
#include "tests/support/cartella_temporanea.h"
#include "tests/support/file_prova.h"
#include "tests/support/sistema_prova.h"

namespace zomirel::prova {

inline RisultatoEstrazione riuscito(Esito<RisultatoEstrazione> esito) {
    if (!esito.ok()) throw std::runtime_error("lotto non avviato: " + esito.errore());
    return std::move(esito).valore();
}

inline std::map<std::string, RigaRisultato> per_rel(const RisultatoEstrazione& r) {
    std::map<std::string, RigaRisultato> righe;
    for (const RigaRisultato& riga : r.righe) righe.emplace(riga.rel, riga);
    return righe;
}

// One line per row, "STATO rel: dettaglio", for failure messages.
inline std::string descrivi(const RisultatoEstrazione& r) {
    std::string out;
    for (const RigaRisultato& riga : r.righe) {
        out += std::string(nome_stato(riga.stato)) + " " + riga.rel + ": " + riga.dettaglio + "\n";
    }
    return out;
}

}  // namespace zomirel::prova
