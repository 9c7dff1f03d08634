// Times one engine call on a folder and prints the wall time and the counts.
//
//   misura_estrazione estrai SORGENTE USCITA [--verifica]
//                                              elabora_cartella into USCITA,
//                                              checking every signature with --verifica
//   misura_estrazione analizza SORGENTE        analizza_cartella
//
// Prints one line "secondi=... totale=... ..." on standard output; with
// --verifica it ends with "integre=N", the signers found intact. Exits
// with 1 when the batch cannot run, and with 3 when any file failed, after
// naming the first failure on standard error, so that a run that measured
// errors instead of extractions does not pass unnoticed.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "engine/classifica.h"
#include "engine/estrazione.h"

namespace {

using Orologio = std::chrono::steady_clock;

double secondi_da(Orologio::time_point inizio) {
    return std::chrono::duration<double>(Orologio::now() - inizio).count();
}

// Signers whose signature was checked and found intact.
std::size_t integre(const zomirel::RisultatoEstrazione& r) {
    std::size_t n = 0;
    for (const auto& riga : r.righe) {
        for (const auto& firma : riga.firme) {
            n += firma.integrita && firma.integrita->stato == zomirel::StatoIntegrita::INTEGRA;
        }
    }
    return n;
}

int estrai(const std::filesystem::path& sorgente, const std::string& uscita, bool verifica) {
    zomirel::OpzioniEstrazione opzioni;
    opzioni.out_dir = uscita;
    opzioni.verifica_integrita = verifica;
    const auto inizio = Orologio::now();
    const auto esito = zomirel::elabora_cartella(sorgente, opzioni);
    const double secondi = secondi_da(inizio);
    if (!esito.ok()) {
        std::fprintf(stderr, "misura_estrazione: %s\n", esito.errore().c_str());
        return 1;
    }
    const auto& r = esito.valore();
    std::printf("secondi=%.6f totale=%zu estratti=%zu copiati=%zu errori=%zu", secondi, r.totale, r.estratti, r.copiati,
                r.errori);
    if (verifica) std::printf(" integre=%zu", integre(r));
    std::printf("\n");
    for (const auto& riga : r.righe) {
        if (riga.stato == zomirel::Stato::ERRORE) {
            std::fprintf(stderr, "misura_estrazione: %s: %s\n", riga.rel.c_str(), riga.dettaglio.c_str());
            return 3;
        }
    }
    return 0;
}

int analizza(const std::filesystem::path& sorgente) {
    const auto inizio = Orologio::now();
    const zomirel::ConteggioTipi c = zomirel::analizza_cartella(sorgente);
    const double secondi = secondi_da(inizio);
    std::printf("secondi=%.6f totale=%zu firmati=%zu fatture=%zu altri=%zu\n", secondi, c.totale, c.firmati, c.fatture,
                c.altri);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view comando = argc > 1 ? argv[1] : "";
    if (comando == "estrai" && argc == 4) return estrai(argv[2], argv[3], false);
    if (comando == "estrai" && argc == 5 && std::string_view(argv[4]) == "--verifica") {
        return estrai(argv[2], argv[3], true);
    }
    if (comando == "analizza" && argc == 3) return analizza(argv[2]);
    std::fprintf(stderr,
                 "uso: misura_estrazione estrai SORGENTE USCITA [--verifica]\n"
                 "     misura_estrazione analizza SORGENTE\n");
    return 2;
}
