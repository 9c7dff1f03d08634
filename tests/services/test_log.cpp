#include <ctime>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/piattaforma.h"
#include "services/errore_ui.h"
#include "services/log.h"
#include "tests/services/supporto.h"
#include "tests/support/sistema_prova.h"

namespace zomirel {
namespace prova {

// A zone fourteen hours ahead of UTC, set before anything reads the clock,
// so that a timestamp in UTC instead of local time cannot pass.
const bool fuso_orario_di_prova = [] {
    imposta_ambiente("TZ", "ZMT-14");
    tzset();
    return true;
}();

struct ErroreInterfaccia : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The lines of a message as the log writes them, before any quoting.
std::string unite(const MessaggioSuPiuRighe& messaggio) {
    std::string testo;
    for (const std::string& riga : messaggio.righe) {
        testo += (testo.empty() ? "" : "\n") + riga;
    }
    return testo;
}

// Catches what `lancia` throws, as the window's error hook does.
[[gnu::noipa]] MessaggioSuPiuRighe gestore_di_prova(void (*lancia)()) {
    try {
        lancia();
    } catch (...) {
        return testo_errore_ui(std::current_exception());
    }
    return {};
}

// The handler's caller. Kept whole (no inlining, no specialised clone) so
// that its name shows in the trace; the handler's own catch block may be
// moved out of its function, where only its offset can name it.
[[gnu::noipa]] MessaggioSuPiuRighe chiamante_di_prova(void (*lancia)()) {
    return gestore_di_prova(lancia);
}

// Throws and catches an error of its own, as code run while another error
// is being handled may do.
[[gnu::noinline]] void secondo_lancio() {
    try {
        throw std::runtime_error("gestito sul posto");
    } catch (const std::runtime_error&) {
    }
}

// Throws from a frame of its own, gone once the error is caught.
[[gnu::noipa]] void lancio_lontano() {
    throw std::runtime_error("lontano");
}

}  // namespace prova

namespace {

using prova::leggi;
using prova::righe_del_log;
using prova::scrivi;

constexpr std::size_t LIMITE = 500000;

const std::regex VOCE(R"(\[(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})\] (.*))");

class Log_ : public ::testing::Test {
protected:
    void SetUp() override { prova::svuota_home(); }
};

TEST_F(Log_, LaPrimaVoceCreaIlFileConDataEOraLocali) {
    const std::time_t prima = std::time(nullptr);
    _log("Avvio ZoMirel v1.6.4");
    const std::time_t dopo = std::time(nullptr);

    const std::string testo = leggi(LOG_PATH());
    ASSERT_FALSE(testo.empty());
    EXPECT_TRUE(testo.ends_with(FINE_RIGA)) << testo;
    std::smatch parti;
    const std::string riga = testo.substr(0, testo.size() - FINE_RIGA.size());
    ASSERT_TRUE(std::regex_match(riga, parti, VOCE)) << testo;
    EXPECT_EQ(parti[7], "Avvio ZoMirel v1.6.4");

    std::tm ora{};
    ora.tm_year = std::stoi(parti[1]) - 1900;
    ora.tm_mon = std::stoi(parti[2]) - 1;
    ora.tm_mday = std::stoi(parti[3]);
    ora.tm_hour = std::stoi(parti[4]);
    ora.tm_min = std::stoi(parti[5]);
    ora.tm_sec = std::stoi(parti[6]);
    const std::time_t scritta_come_utc = prova::come_utc(ora);
    constexpr std::time_t ANTICIPO = 14 * 3600;
    EXPECT_GE(scritta_come_utc, prima + ANTICIPO);
    EXPECT_LE(scritta_come_utc, dopo + ANTICIPO);
}

TEST_F(Log_, OltreCinquecentomilaByteIlFileVieneSvuotatoPrimaDellaVoce) {
    const struct {
        std::size_t dimensione;
        bool svuotato;
    } casi[] = {{LIMITE - 1, false}, {LIMITE, false}, {LIMITE + 1, true}, {3 * LIMITE, true}};
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.dimensione);
        const std::string vecchio(caso.dimensione, 'v');
        scrivi(LOG_PATH(), vecchio);
        _log("nuova voce");
        const std::string testo = leggi(LOG_PATH());
        const std::string voce = caso.svuotato ? testo : testo.substr(std::min(testo.size(), vecchio.size()));
        EXPECT_EQ(testo.size(), (caso.svuotato ? 0 : caso.dimensione) + voce.size());
        EXPECT_TRUE(std::regex_match(voce, std::regex(R"(\[[^\]]+\] nuova voce)" + std::string(FINE_RIGA)))) << voce;
    }
}

TEST_F(Log_, IlFileDiEsattamenteCinquecentomilaByteSiSvuotaAllaVoceSuccessiva) {
    scrivi(LOG_PATH(), std::string(LIMITE, 'v'));
    _log("prima");
    EXPECT_GT(std::filesystem::file_size(LOG_PATH()), LIMITE);
    _log("seconda");
    const std::vector<std::string> righe = righe_del_log();
    ASSERT_EQ(righe.size(), 1u);
    EXPECT_TRUE(righe[0].ends_with("] seconda"));
}

TEST_F(Log_, MessaggiSuPiuRigheEInUTF8SiScrivonoComeSono) {
    _log("Apertura fallita (/dati/Citt\xc3\xa0 \xe2\x9c\x93): errore");
    _log(MessaggioSuPiuRighe{{"Errore UI: prima riga", "  seconda riga", "  terza riga"}});
    const std::vector<std::string> righe = righe_del_log();
    ASSERT_EQ(righe.size(), 4u);
    EXPECT_TRUE(righe[0].ends_with("] Apertura fallita (/dati/Citt\xc3\xa0 \xe2\x9c\x93): errore"));
    EXPECT_TRUE(std::regex_match(righe[1], std::regex(R"(\[[^\]]+\] Errore UI: prima riga)")));
    EXPECT_EQ(righe[2], "  seconda riga");
    EXPECT_EQ(righe[3], "  terza riga");
    // Every line end, the message's own ones too, is the platform's.
    for (const std::string& riga : righe) {
        EXPECT_EQ(riga.find_first_of("\r\n"), std::string::npos) << riga;
    }
}

// A name with a line break or a terminal's escape sequence stays inside
// its entry, quoted; bytes that are not UTF-8 keep the file UTF-8.
TEST_F(Log_, INomiInsolitiRestanoSullaLoroRigaInFormaLeggibile) {
    _log("Apertura fallita (/dati/finto\n[2026-01-01 00:00:00] Avvio ZoMirel v9): errore");
    _log(
        "Anteprima fattura: /dati/\x1B]0;titolo\x07"
        "caff\xE8.xml");
    _log(MessaggioSuPiuRighe{{"Errore UI: rotto\r\nqui", "  funzione\t(a\x1B[2J)"}});
    const std::vector<std::string> righe = righe_del_log();
    ASSERT_EQ(righe.size(), 4u);
    EXPECT_TRUE(righe[0].ends_with("] Apertura fallita (/dati/finto\\n[2026-01-01 00:00:00] Avvio ZoMirel v9): errore"))
        << righe[0];
    EXPECT_TRUE(righe[1].ends_with("] Anteprima fattura: /dati/\\x1B]0;titolo\\x07caff\uFFFD.xml")) << righe[1];
    EXPECT_TRUE(righe[2].ends_with("] Errore UI: rotto\\r\\nqui")) << righe[2];
    EXPECT_EQ(righe[3], "  funzione\\t(a\\x1B[2J)");
}

TEST_F(Log_, VociDaPiuThreadNonSiMescolanoAncheQuandoIlFileVieneSvuotato) {
    constexpr int THREAD = 8;
    constexpr int VOCI = 150;
    constexpr std::size_t LUNGHEZZA = 3000;  // all together several times the limit
    std::vector<std::thread> fili;
    for (int t = 0; t < THREAD; ++t) {
        fili.emplace_back([t] {
            const std::string messaggio(LUNGHEZZA, static_cast<char>('a' + t));
            for (int i = 0; i < VOCI; ++i) {
                _log(messaggio);
            }
        });
    }
    for (std::thread& filo : fili) {
        filo.join();
    }
    const std::vector<std::string> righe = righe_del_log();
    ASSERT_FALSE(righe.empty());
    EXPECT_LE(std::filesystem::file_size(LOG_PATH()), LIMITE + LUNGHEZZA + 30);
    for (const std::string& riga : righe) {
        std::smatch parti;
        ASSERT_TRUE(std::regex_match(riga, parti, VOCE)) << riga.substr(0, 60);
        const std::string messaggio = parti[7];
        ASSERT_EQ(messaggio, std::string(LUNGHEZZA, messaggio[0]));
    }
}

TEST_F(Log_, SeIlFileNonSiPuoScrivereLaVoceSiPerdeSenzaDisturbare) {
    std::filesystem::create_directory(LOG_PATH());
    _log("persa");
    EXPECT_TRUE(std::filesystem::is_directory(LOG_PATH()));
    EXPECT_TRUE(std::filesystem::is_empty(LOG_PATH()));
}

TEST_F(Log_, ErroreUiNominaTipoMessaggioEChiamate) {
    const struct {
        const char* nome;
        void (*lancia)();
        std::string prima_riga;
    } casi[] = {
        {"errore della libreria", [] { throw std::out_of_range("indice 7 fuori intervallo"); },
         "Errore UI: std::out_of_range: indice 7 fuori intervallo"},
        {"errore del programma", [] { throw prova::ErroreInterfaccia("pulsante senza comando"); },
         "Errore UI: zomirel::prova::ErroreInterfaccia: pulsante senza comando"},
        {"non un'eccezione standard", [] { throw 42; }, "Errore UI: int"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        const std::string testo = prova::unite(prova::chiamante_di_prova(caso.lancia));
        const std::string prima_riga = testo.substr(0, testo.find('\n'));
        EXPECT_EQ(prima_riga, caso.prima_riga);
        // One indented call per line, from the throw out to main.
        const std::string chiamate = testo.substr(prima_riga.size());
        EXPECT_TRUE(chiamate.starts_with("\n  ")) << testo;
        EXPECT_EQ(chiamate.find("testo_errore_ui"), std::string::npos) << testo;
        const std::size_t chiamante = chiamate.find("\n  zomirel::prova::chiamante_di_prova");
        EXPECT_NE(chiamante, std::string::npos) << testo;
        EXPECT_LT(chiamante, chiamate.find("\n  main ")) << testo;
    }
    EXPECT_EQ(prova::unite(testo_errore_ui(nullptr)).substr(0, 31), "Errore UI: errore sconosciuto\n ");
}

TEST_F(Log_, ErroreUiDellaLibreriaStandardParteDaDoveLaLibreriaLoLancia) {
    const std::string testo = prova::unite(prova::chiamante_di_prova([] { (void)std::vector<int>().at(7); }));
    EXPECT_TRUE(testo.starts_with("Errore UI: std::out_of_range: ")) << testo;
    // The innermost call is the library's own, which threw.
    const std::size_t inizio = testo.find('\n') + 1;
    const std::string prima_chiamata = testo.substr(inizio, testo.find('\n', inizio) - inizio);
    EXPECT_NE(prima_chiamata.find("libstdc++"), std::string::npos) << testo;
    EXPECT_NE(testo.find("\n  zomirel::prova::gestore_di_prova"), std::string::npos) << testo;
}

// Rethrown on its way up, an error keeps the calls of its first throw.
TEST_F(Log_, ErroreUiRilanciatoNominaDoveFuLanciato) {
    const std::string testo = prova::unite(prova::chiamante_di_prova([] {
        try {
            prova::lancio_lontano();
        } catch (...) {
            throw;
        }
    }));
    EXPECT_TRUE(testo.starts_with("Errore UI: std::runtime_error: lontano\n  ")) << testo;
    EXPECT_NE(testo.find("\n  zomirel::prova::lancio_lontano"), std::string::npos) << testo;
}

TEST_F(Log_, ErroreUiNonPrendeLeChiamateDiUnAltroErrore) {
    std::exception_ptr primo;
    try {
        throw prova::ErroreInterfaccia("primo");
    } catch (...) {
        primo = std::current_exception();
    }
    prova::secondo_lancio();
    const std::string testo = prova::unite(testo_errore_ui(primo));
    EXPECT_TRUE(testo.starts_with("Errore UI: zomirel::prova::ErroreInterfaccia: primo\n  ")) << testo;
    EXPECT_EQ(testo.find("secondo_lancio"), std::string::npos) << testo;
}

TEST_F(Log_, ErroreUiDiventaUnaVoceSolaSuPiuRighe) {
    _log(prova::chiamante_di_prova([] { throw prova::ErroreInterfaccia("guasto"); }));
    const std::vector<std::string> righe = righe_del_log();
    ASSERT_GT(righe.size(), 2u);
    EXPECT_TRUE(std::regex_match(righe[0],
                                 std::regex(R"(\[[^\]]+\] Errore UI: zomirel::prova::ErroreInterfaccia: guasto)")));
    for (std::size_t i = 1; i < righe.size(); ++i) {
        EXPECT_TRUE(righe[i].starts_with("  ")) << righe[i];
    }
}

}  // namespace
}  // namespace zomirel
