// The shipped `zomirel`, linked as it ships, driven through its real
// widgets on the offscreen platform: every preference save of a language,
// an accent and a folder change must leave it running, with the file
// holding the new values.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/cartella_temporanea.h"
#include "tests/support/file_prova.h"
#include "tests/support/porta_chiusa.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zomirel::prova::leggi;

// The program, started with this machine's environment plus `aggiunte`.
pid_t avvia(const std::vector<std::string>& aggiunte) {
    std::vector<std::string> ambiente(aggiunte);
    for (char** voce = environ; *voce != nullptr; ++voce) {
        ambiente.emplace_back(*voce);
    }
    std::vector<char*> puntatori;
    for (std::string& voce : ambiente) {
        puntatori.push_back(voce.data());
    }
    puntatori.push_back(nullptr);
    std::string programma = ZOMIREL_PROGRAMMA;
    char* argomenti[] = {programma.data(), nullptr};
    pid_t figlio = -1;
    if (posix_spawn(&figlio, programma.c_str(), nullptr, nullptr, argomenti, puntatori.data()) != 0) {
        return -1;
    }
    return figlio;
}

bool attendi_file(const fs::path& file, pid_t figlio) {
    for (auto fine = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < fine;) {
        if (fs::exists(file) || waitpid(figlio, nullptr, WNOHANG) != 0) {
            return fs::exists(file);
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// The exit status once the process ends; -1 when it is still running after a minute.
int attendi_fine(pid_t figlio) {
    int stato = 0;
    for (auto fine = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < fine;) {
        if (waitpid(figlio, &stato, WNOHANG) == figlio) {
            return stato;
        }
        std::this_thread::sleep_for(50ms);
    }
    kill(figlio, SIGKILL);
    waitpid(figlio, nullptr, 0);
    return -1;
}

// Ends the program if a failed check leaves it running.
struct Sorveglia {
    pid_t figlio;
    ~Sorveglia() {
        if (figlio > 0 && waitpid(figlio, nullptr, WNOHANG) == 0) {
            kill(figlio, SIGKILL);
            waitpid(figlio, nullptr, 0);
        }
    }
};

// The environment of a driven start from the home folder `casa`, with
// the driver's own variables `pilota` added.
std::vector<std::string> ambiente_pilotato(const fs::path& casa, std::vector<std::string> pilota) {
    const std::string proxy = "http://127.0.0.1:" + std::to_string(zomirel::prova::porta_chiusa());
    std::vector<std::string> ambiente{
        "HOME=" + casa.string(),
        "QT_QPA_PLATFORM=offscreen",
        "XDG_RUNTIME_DIR=" + casa.string(),
        "LD_PRELOAD=" ZOMIREL_PILOTA,
        // The update check goes through a closed loopback port and nowhere else.
        "https_proxy=" + proxy,
        "HTTPS_PROXY=" + proxy,
        "no_proxy=",
        "NO_PROXY=",
    };
    ambiente.insert(ambiente.end(), pilota.begin(), pilota.end());
    return ambiente;
}

// Terms accepted and this version seen: no start-up dialog stands in the way.
void senza_dialoghi_di_avvio(const fs::path& casa) {
    std::ofstream(casa / ".zomirel.json") << R"({"eula_accepted": true, "versione_vista": "1.6.4"})";
}

TEST(FinestraReale, SopravviveACambiDiLinguaAccentoECartellaESalvaOgniValore) {
    const zomirel::prova::CartellaTemporanea casa, lavoro;
    senza_dialoghi_di_avvio(casa.percorso());
    const fs::path cartella = lavoro.percorso() / "pratiche";
    fs::create_directories(cartella);
    std::ofstream(cartella / "nota.txt") << "x";
    const fs::path fatto = lavoro.percorso() / "fatto", chiudi = lavoro.percorso() / "chiudi";

    const pid_t figlio = avvia(ambiente_pilotato(casa.percorso(), {
                                                                      "ZOMIREL_PILOTA_CARTELLA=" + cartella.string(),
                                                                      "ZOMIREL_PILOTA_FATTO=" + fatto.string(),
                                                                      "ZOMIREL_PILOTA_CHIUDI=" + chiudi.string(),
                                                                  }));
    ASSERT_GT(figlio, 0);
    Sorveglia sorveglia{figlio};

    const bool passi_fatti = attendi_file(fatto, figlio);
    EXPECT_TRUE(passi_fatti) << "il programma è terminato prima di finire i passi";
    EXPECT_EQ(leggi(fatto), "ok\n");
    EXPECT_EQ(waitpid(figlio, nullptr, WNOHANG), 0) << "il programma non è più in vita";

    const auto preferenze = nlohmann::ordered_json::parse(leggi(casa.percorso() / ".zomirel.json"), nullptr, false);
    ASSERT_TRUE(preferenze.is_object()) << leggi(casa.percorso() / ".zomirel.json");
    EXPECT_EQ(preferenze.value("lang", ""), "en");
    EXPECT_EQ(preferenze.value("accent", -1), 5);
    ASSERT_TRUE(preferenze.contains("recenti") && preferenze["recenti"].is_array() && !preferenze["recenti"].empty())
        << preferenze.dump();
    EXPECT_EQ(preferenze["recenti"][0], cartella.string());

    std::ofstream(chiudi) << "";
    const int stato = attendi_fine(figlio);
    EXPECT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 0) << "stato di uscita " << stato;

    const std::string registro = leggi(casa.percorso() / ".zomirel.log");
    EXPECT_NE(registro.find("Avvio ZoMirel v"), std::string::npos) << registro;
    EXPECT_EQ(registro.find("Errore UI"), std::string::npos) << registro;
}

// The path completer's list of the settings' folder picker is a window of
// its own: typing, Escape and the dialogs behind must go on answering.
TEST(FinestraReale, IlSelettoreDelleImpostazioniRispondeAllaTastieraConICompletamentiAperti) {
    const zomirel::prova::CartellaTemporanea casa, lavoro;
    senza_dialoghi_di_avvio(casa.percorso());
    const fs::path fatto = lavoro.percorso() / "fatto";

    const pid_t figlio = avvia(ambiente_pilotato(casa.percorso(), {"ZOMIREL_PILOTA_SCENA=selettore_impostazioni",
                                                                   "ZOMIREL_PILOTA_FATTO=" + fatto.string()}));
    ASSERT_GT(figlio, 0);
    Sorveglia sorveglia{figlio};

    EXPECT_TRUE(attendi_file(fatto, figlio)) << "il programma è terminato prima di finire i passi";
    EXPECT_EQ(leggi(fatto), "ok\n");
    const int stato = attendi_fine(figlio);
    EXPECT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 0) << "stato di uscita " << stato;
}

}  // namespace
