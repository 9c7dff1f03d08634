/*
 * Runs one update check with a callback that records what it receives, and reads the reason of a
 * failure back from the log. The fixture makes its certificates once per suite, but writes the
 * trust file again before each test, after emptying the home folder that holds it.
 */
#include "tests/services/controllo_prova.h"

#include <algorithm>
#include <vector>

#include "tests/services/supporto.h"

namespace zomirel::prova {

EsitoControllo controlla(const OpzioniControllo& opzioni) {
    EsitoControllo esito;
    _controlla_update(
        [&](std::optional<std::string> versione, std::optional<std::string> indirizzo) {
            ++esito.chiamate;
            esito.versione = std::move(versione);
            esito.indirizzo = std::move(indirizzo);
        },
        opzioni);
    return esito;
}

std::string motivo_registrato(const std::string& indirizzo) {
    const std::vector<std::string> righe = righe_del_log();
    EXPECT_EQ(righe.size(), 1u);
    if (righe.size() != 1) {
        return {};
    }
    const std::string inizio = "Controllo aggiornamenti fallito (" + indirizzo + "): ";
    const std::size_t dove = righe[0].find("] ");
    EXPECT_EQ(righe[0].substr(dove + 2, inizio.size()), inizio) << righe[0];
    // The bound keeps substr from throwing when the line is shorter than the expected prefix; the
    // reason is then empty and the check below fails.
    const std::string motivo = righe[0].substr(std::min(righe[0].size(), dove + 2 + inizio.size()));
    EXPECT_FALSE(motivo.empty());
    return motivo;
}

void ConCertificatiDiProva::SetUpTestSuite() {
    autorita_ = new CertificatoTls(crea_autorita("CA di prova"));
    // Needs the authority first, whose key signs this certificate.
    certificato_ = new CertificatoTls(crea_certificato_server(*autorita_));
}

void ConCertificatiDiProva::TearDownTestSuite() {
    delete certificato_;
    delete autorita_;
}

void ConCertificatiDiProva::SetUp() {
    svuota_home();
    scrivi_pem(fiducia_, *autorita_);
}

}  // namespace zomirel::prova
