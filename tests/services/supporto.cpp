/*
 * Owns the temporary home folder as a namespace-scope constant, so it is created during static
 * initialisation, and gives tests access to the log's lines and to reversible environment changes.
 */
#include "tests/services/supporto.h"

#include <algorithm>
#include <cstdlib>

#include "engine/piattaforma.h"
#include "services/home.h"
#include "services/log.h"
#include "tests/support/home_temporanea.h"
#include "tests/support/sistema_prova.h"

namespace zomirel::prova {
namespace {

const HomeTemporanea home_temporanea;

}  // namespace

void svuota_home() {
    svuota(home_temporanea);
}

std::vector<std::string> righe_del_log() {
    const std::string testo = leggi(LOG_PATH());
    std::vector<std::string> righe;
    for (std::size_t inizio = 0; inizio < testo.size();) {
        // A last line without terminator makes find return npos; min turns that into the end of
        // the text, so the tail is kept and the loop ends.
        const std::size_t fine = std::min(testo.find(FINE_RIGA, inizio), testo.size());
        righe.push_back(testo.substr(inizio, fine - inizio));
        inizio = fine + FINE_RIGA.size();
    }
    return righe;
}

VariabileAmbiente::VariabileAmbiente(std::string nome, const std::string& valore) : nome_(std::move(nome)) {
    // Remembers whether the variable existed, so the destructor can pass nullptr for an unset one
    // rather than empty text.
    if (const char* attuale = std::getenv(nome_.c_str())) {
        c_era_ = true;
        prima_ = attuale;
    }
    imposta_ambiente(nome_, valore.c_str());
}

VariabileAmbiente::~VariabileAmbiente() {
    imposta_ambiente(nome_, c_era_ ? prima_.c_str() : nullptr);
}

}  // namespace zomirel::prova
