/*
 * Checks how _open hands a path to the desktop by putting a script named xdg-open first on PATH
 * and reading back the arguments it recorded. SetUp empties the home folder, creates the script
 * folder and only then changes PATH. Tests install the script they need, call _open, and look at
 * the record or the log afterwards.
 */
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "services/desktop.h"
#include "services/home.h"
#include "services/log.h"
#include "tests/services/supporto.h"

namespace zomirel {
namespace {

using prova::leggi;
using prova::righe_del_log;
using prova::scrivi;

// A fake xdg-open on PATH that records its arguments, one NUL after each.
// It pauses before recording, so that a caller that does not wait finds
// no record.
class Apertura_ : public ::testing::Test {
protected:
    void SetUp() override {
        prova::svuota_home();
        std::filesystem::create_directory(bin_);
        // The fake must come before any installed xdg-open, and the system folders stay because
        // the script itself needs sleep and mv.
        percorso_ = std::make_unique<prova::VariabileAmbiente>("PATH", bin_.string() + ":/usr/bin:/bin");
    }

    void installa_apritore(const std::string& corpo,
                           std::filesystem::perms permessi = std::filesystem::perms::owner_all) {
        scrivi(bin_ / "xdg-open", "#!/bin/sh\n" + corpo);
        std::filesystem::permissions(bin_ / "xdg-open", permessi);
    }

    void installa_apritore_che_registra() {
        // The record is written under a temporary name and then renamed, so registro_ either does
        // not exist or is complete. Quoting "$@" keeps each argument whole, and printf repeats its
        // format for each one.
        installa_apritore("sleep 0.2\nprintf '%s\\0' \"$@\" > '" + registro_.string() + ".tmp'\nmv '" +
                          registro_.string() + ".tmp' '" + registro_.string() + "'\n");
    }

    std::vector<std::string> argomenti_ricevuti() const {
        std::vector<std::string> argomenti;
        const std::string testo = leggi(registro_);
        for (std::size_t inizio = 0; inizio < testo.size();) {
            // NUL cannot occur inside an argument, so spaces, quotes and line breaks survive the
            // split. For example, "a b", NUL, "c", NUL gives two arguments.
            const std::size_t fine = testo.find('\0', inizio);
            argomenti.push_back(testo.substr(inizio, fine - inizio));
            inizio = fine + 1;
        }
        return argomenti;
    }

    const std::filesystem::path bin_ = cartella_home() / "bin";
    const std::filesystem::path registro_ = cartella_home() / "argomenti";
    // Held by pointer so that PATH changes in SetUp rather than at construction; destroying the
    // fixture restores it after each test.
    std::unique_ptr<prova::VariabileAmbiente> percorso_;
};

TEST_F(Apertura_, IlPercorsoArrivaComeUnSoloArgomentoSenzaShellEIlComandoVieneAtteso) {
    const std::filesystem::path home = cartella_home();
    const std::filesystem::path spia = home / "eseguito";
    // If a shell evaluated the names containing touch, the file spia would appear. A relative name
    // with a leading dash is expected in absolute form, while relativo.pdf goes through unchanged.
    const struct {
        std::filesystem::path percorso;
        std::string atteso;
    } casi[] = {
        {home / "Documenti firmati/contratto finale.pdf", (home / "Documenti firmati/contratto finale.pdf").string()},
        {home / "l'atto \"bis\".pdf", (home / "l'atto \"bis\".pdf").string()},
        {home / ("$(touch " + spia.string() + ")"), (home / ("$(touch " + spia.string() + ")")).string()},
        {home / ("`touch " + spia.string() + "`; touch " + spia.string()),
         (home / ("`touch " + spia.string() + "`; touch " + spia.string())).string()},
        {home / "Citt\xc3\xa0 e\nriga", (home / "Citt\xc3\xa0 e\nriga").string()},
        // Relative names starting with "-" would be read as options.
        {"--help", (std::filesystem::current_path() / "--help").string()},
        {"-rf cartella", (std::filesystem::current_path() / "-rf cartella").string()},
        {"relativo.pdf", "relativo.pdf"},
    };
    installa_apritore_che_registra();
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.percorso.string());
        // Without this, a call that returned too early could be compared with the record of the
        // previous case.
        std::filesystem::remove(registro_);
        _open(caso.percorso);
        EXPECT_EQ(argomenti_ricevuti(), std::vector<std::string>{caso.atteso});
    }
    EXPECT_FALSE(std::filesystem::exists(spia));
    EXPECT_FALSE(std::filesystem::exists(LOG_PATH()));
}

TEST_F(Apertura_, DalThreadDiLavoro) {
    installa_apritore_che_registra();
    // The main thread is blocked in join and runs no event loop, so _open has to complete without
    // help from one.
    std::thread([&] { _open(cartella_home() / "ZoMirel_Estratti"); }).join();
    EXPECT_EQ(argomenti_ricevuti(), std::vector<std::string>{(cartella_home() / "ZoMirel_Estratti").string()});
}

TEST_F(Apertura_, LoStatoDiUscitaDelComandoNonVieneEsaminato) {
    // The command starts and then fails with status 4; only a failure to start is logged.
    installa_apritore("echo 'xdg-open: file inesistente' >&2\nexit 4\n");
    _open(cartella_home() / "cancellata");
    EXPECT_FALSE(std::filesystem::exists(LOG_PATH()));
}

TEST_F(Apertura_, UnApritoreCheNonParteLasciaUnaRigaPerTentativo) {
    const struct {
        const char* nome;
        bool installato;
    } casi[] = {{"manca", false}, {"non eseguibile", true}};
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        std::filesystem::remove(LOG_PATH());
        std::filesystem::remove(bin_ / "xdg-open");
        if (caso.installato) {
            // Without execute permission the file is found but cannot be started, which is a
            // different failure from a missing one.
            installa_apritore("exit 0\n", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        }
        // PATH is narrowed to bin_ alone, or an installed xdg-open could be started instead. The
        // fixture's value returns at the end of each iteration.
        const prova::VariabileAmbiente solo_bin("PATH", bin_.string());
        _open("/dati/Citt\xc3\xa0/uscita");
        _open("/dati/altro");
        const std::vector<std::string> righe = righe_del_log();
        ASSERT_EQ(righe.size(), 2u);
        EXPECT_NE(righe[0].find("] Apertura fallita (/dati/Citt\xc3\xa0/uscita): "), std::string::npos) << righe[0];
        EXPECT_NE(righe[1].find("] Apertura fallita (/dati/altro): "), std::string::npos) << righe[1];
        // The 3 is the length of "): ", so at least one character of reason must follow the path.
        EXPECT_GT(righe[0].size(), righe[0].find("): ") + 3) << "manca il motivo";
    }
}

TEST_F(Apertura_, SuLinuxNessunSuono) {
    // afplay is the macOS sound player; this fake one would leave registro_ behind if it were
    // started.
    scrivi(bin_ / "afplay", "#!/bin/sh\ntouch '" + registro_.string() + "'\n");
    std::filesystem::permissions(bin_ / "afplay", std::filesystem::perms::owner_all);
    _suono();
    EXPECT_FALSE(std::filesystem::exists(registro_));
}

}  // namespace
}  // namespace zomirel
