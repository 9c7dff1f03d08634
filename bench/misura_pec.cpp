// Mail messages against the plain extraction of the same documents: N PEC
// messages (default 1000), each carrying one signed document of about 10
// KiB in its original message and signed by the provider, and beside them
// the same N signed documents as bare .p7m files. Times elabora_cartella
// over each tree: the messages copied only (the option off), extracted
// (estrai_pec), extracted with the provider's signature checked, and the
// bare envelopes extracted; medians of R runs (default 5), each into a
// fresh output folder.
//
//   misura_pec CARTELLA [N [R]]
//
// CARTELLA must not exist; it is removed at the end. Exits with 3 when a
// run gives an error row or a message leaves a note, so that a run that
// measured failures does not pass unnoticed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/estrazione.h"
#include "tests/support/cartella_temporanea.h"
#include "tests/support/file_prova.h"
#include "tests/support/fixtures.h"
#include "tests/support/posta_prova.h"

namespace {

namespace sfs = std::filesystem;
using namespace zomirel;

std::string documento(std::size_t i) {
    std::string testo = "%PDF-1.7 documento " + std::to_string(i) + "\n";
    while (testo.size() < 10 * 1024) testo += "riga di contenuto del documento numero " + std::to_string(i) + "\n";
    return testo;
}

void genera(const sfs::path& radice, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const prova::Byte firmato = prova::firma(prova::bytes(documento(i)));
        const std::string cartella = "c" + std::to_string(i % 100) + "/";
        const std::string nome = "documento-" + std::to_string(i) + ".pdf.p7m";
        prova::scrivi(radice / "pec" / (cartella + "pec-" + std::to_string(i) + ".eml"),
                      prova::busta_pec({.daticert = prova::daticert({.oggetto = "Invio " + std::to_string(i)}),
                                        .postacert = prova::messaggio({.oggetto = "Invio " + std::to_string(i),
                                                                       .allegati = {{nome, firmato}}})}));
        prova::scrivi(radice / "p7m" / (cartella + nome), firmato);
    }
}

// Seconds of one run, or a negative number when it failed.
double misura(const sfs::path& sorgente, const sfs::path& uscita, bool pec, bool verifica) {
    sfs::remove_all(uscita);
    const auto inizio = std::chrono::steady_clock::now();
    const Esito<RisultatoEstrazione> esito =
        elabora_cartella(sorgente, {.out_dir = uscita.string(), .verifica_integrita = verifica, .estrai_pec = pec});
    const double secondi = std::chrono::duration<double>(std::chrono::steady_clock::now() - inizio).count();
    if (!esito.ok() || esito.valore().errori > 0) return -1;
    for (const RigaPec& riga : esito.valore().messaggi_pec) {
        if (!riga.note.empty()) {
            std::fprintf(stderr, "misura_pec: %s: %s\n", riga.rel.c_str(), riga.note.front().c_str());
            return -1;
        }
    }
    return secondi;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "uso: misura_pec CARTELLA [N [R]]\n");
        return 2;
    }
    const sfs::path radice = argv[1];
    const std::size_t n = argc > 2 ? std::stoul(argv[2]) : 1000;
    const int ripetizioni = argc > 3 ? std::stoi(argv[3]) : 5;
    if (sfs::exists(radice)) {
        std::fprintf(stderr, "misura_pec: %s esiste già\n", radice.c_str());
        return 2;
    }
    genera(radice, n);
    const struct {
        const char* nome;
        const char* albero;
        bool pec, verifica;
    } prove[] = {
        {"messaggi copiati (opzione spenta)", "pec", false, false},
        {"messaggi estratti (--pec)", "pec", true, false},
        {"messaggi estratti con la firma del gestore (--pec --verify)", "pec", true, true},
        {"le stesse buste .p7m estratte", "p7m", false, false},
    };
    int codice = 0;
    for (const auto& prova : prove) {
        std::vector<double> tempi;
        misura(radice / prova.albero, radice / "uscita", prova.pec, prova.verifica);  // warm-up
        for (int r = 0; r < ripetizioni; ++r)
            tempi.push_back(misura(radice / prova.albero, radice / "uscita", prova.pec, prova.verifica));
        std::sort(tempi.begin(), tempi.end());
        if (tempi.front() < 0) codice = 3;
        std::printf("%-62s %8.3f s  (%zu file, mediana di %d)\n", prova.nome, tempi[tempi.size() / 2], n, ripetizioni);
    }
    sfs::remove_all(radice);
    return codice;
}
