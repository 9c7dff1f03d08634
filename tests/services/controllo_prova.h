#pragma once
// What the tests of the update check share: a test certification authority
// and server certificate per suite, trusted through a file in the empty
// home folder; the check run to its one callback; the reason it logged.
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "services/aggiornamenti.h"
#include "services/home.h"
#include "tests/services/server_https.h"

namespace zomirel::prova {

// What the callback of one check received.
struct EsitoControllo {
    int chiamate = 0;
    std::optional<std::string> versione;
    std::optional<std::string> indirizzo;
};

EsitoControllo controlla(const OpzioniControllo& opzioni);

// The reason in the one log line of a failed check of `indirizzo`; a test
// failure when the log holds anything else.
std::string motivo_registrato(const std::string& indirizzo);

class ConCertificatiDiProva : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static inline CertificatoTls* autorita_ = nullptr;
    static inline CertificatoTls* certificato_ = nullptr;
    const std::filesystem::path fiducia_ = cartella_home() / "ca.pem";
};

}  // namespace zomirel::prova
