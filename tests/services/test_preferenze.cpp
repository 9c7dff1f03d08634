/*
 * Runs the preference record against a real file, in a home folder emptied before each test. The
 * usual path is scrivi putting chosen bytes on disk, _lp building a record from them, imposta
 * changing it in memory and _sp writing it back. The checks then compare what the pref_ readers
 * return, the whole record or the exact text on disk. The later tests turn to the save itself,
 * which goes through a temporary file beside the target, and to reads from a second thread.
 */
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/scrittura_file.h"
#include "engine/utf8_percorsi.h"
#include "services/home.h"
#include "services/log.h"
#include "services/preferenze.h"
#include "tests/services/supporto.h"
#include "tests/support/sistema_prova.h"

namespace zomirel {
namespace {

using Json = nlohmann::ordered_json;
using prova::leggi;
using prova::scrivi;

class Preferenze_ : public ::testing::Test {
protected:
    void SetUp() override { prova::svuota_home(); }

    // Appends to the whole name, giving .zomirel.json.tmp instead of replacing the extension. It
    // must match the name a save uses, because tests put a folder, a partial file or a link there
    // to steer the save.
    static std::filesystem::path temporaneo() {
        std::filesystem::path percorso = PREFS_PATH();
        percorso += ".tmp";
        return percorso;
    }
};

TEST_F(Preferenze_, FileNellaHomeDellUtente) {
    EXPECT_EQ(cartella_home(), percorso_da_testo(std::getenv(prova::VARIABILE_HOME)));
    EXPECT_EQ(PREFS_PATH(), cartella_home() / ".zomirel.json");
    EXPECT_EQ(LOG_PATH(), cartella_home() / ".zomirel.log");
}

TEST_F(Preferenze_, SenzaFileValgonoIPredefinitiENienteVieneCreatoFinoAlPrimoSalvataggio) {
    EXPECT_FALSE(prefs_esiste());
    const Preferenze record = _lp();
    EXPECT_FALSE(std::filesystem::exists(PREFS_PATH()));

    _sp(record);
    // Compared as text, so key order, the spaces after commas and colons and the absence of a
    // final newline are all fixed here, along with each default value.
    EXPECT_EQ(leggi(PREFS_PATH()),
              R"({"recenti": [], "accent": 0, "lang": "it", "dark": false, "dark_set": false, )"
              R"("eula_accepted": false, "out_mode": "accanto", "out_dir": "", "suono": true, )"
              R"("notifica": true, "apri_auto": false, "estrai_subito": false, "copia_altri": true})");
    EXPECT_FALSE(std::filesystem::exists(temporaneo()));
    EXPECT_TRUE(prefs_esiste());
}

TEST_F(Preferenze_, UnFileCheNonSiCaricaDaIPredefinitiRestaIntattoEPoiVieneSostituito) {
    // The brackets balance, so this is well-formed JSON: only a limit on nesting depth can turn it
    // down.
    const std::string profondo = R"({"a": )" + std::string(1000, '[') + std::string(1000, ']') + "}";
    // The first three cases are valid JSON without an object at the top; the others fail while
    // parsing, by syntax, encoding or depth.
    const struct {
        const char* nome;
        std::string contenuto;
    } casi[] = {
        {"array", "[1, 2]"},
        {"testo", R"("lang")"},
        {"null", "null"},
        {"vuoto", ""},
        {"troncato", R"({"lang": "en")"},
        {"coda dopo l'oggetto", R"({"lang": "en"} x)"},
        {"UTF-8 malformato in un testo", "{\"lang\": \"\xe8\"}"},
        {"Latin-1 fuori dai testi", "{\"lang\": \"en\"}\xe8"},
        {"annidato oltre misura", profondo},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        scrivi(PREFS_PATH(), caso.contenuto);
        EXPECT_TRUE(prefs_esiste());

        Preferenze record = _lp();
        EXPECT_EQ(record.oggetto(), preferenze_predefinite());
        // Loading must not repair or rewrite the file, so the user's unreadable content survives
        // until something is saved.
        EXPECT_EQ(leggi(PREFS_PATH()), caso.contenuto);

        // The save starts from the defaults, so the file then holds them plus this one change and
        // nothing of the old content.
        record.imposta("accent", 3);
        _sp(record);
        Json atteso = preferenze_predefinite();
        atteso["accent"] = 3;
        EXPECT_EQ(_lp().oggetto(), atteso);
    }
}

TEST_F(Preferenze_, UnaCartellaAlPostoDelFileDaIPredefiniti) {
    std::filesystem::create_directory(PREFS_PATH());
    // Existence is judged by the path alone: a folder counts, though it can't be loaded.
    EXPECT_TRUE(prefs_esiste());
    EXPECT_EQ(_lp().oggetto(), preferenze_predefinite());
}

TEST_F(Preferenze_, ChiaviMancantiPrendonoIlValoreQuandoAssenteENonVengonoAggiunte) {
    scrivi(PREFS_PATH(), R"({"lang": "fr"})");
    Preferenze record = _lp();
    // "fr" is present but not an accepted language, so the reader answers "it" while the record
    // keeps "fr", as the saved text below shows.
    EXPECT_EQ(pref_lang(record), "it");
    EXPECT_EQ(pref_accent(record), 0);
    EXPECT_EQ(pref_out_mode(record), "accanto");
    EXPECT_EQ(pref_testo(record, "out_dir"), "");
    EXPECT_EQ(pref_testo(record, "versione_vista"), "");
    EXPECT_TRUE(pref_recenti(record).empty());
    // An absent flag doesn't simply read as false: these three read as true, the next group as
    // false, and so does a key nobody knows.
    for (const char* acceso : {"suono", "notifica", "copia_altri"}) {
        EXPECT_TRUE(pref_flag(record, acceso)) << acceso;
    }
    for (const char* spento :
         {"eula_accepted", "apri_auto", "estrai_subito", "verifica_integrita", "chiave_sconosciuta"}) {
        EXPECT_FALSE(pref_flag(record, spento)) << spento;
    }

    record.imposta("suono", false);
    _sp(record);
    EXPECT_EQ(leggi(PREFS_PATH()), R"({"lang": "fr", "suono": false})");
}

TEST_F(Preferenze_, MembriSconosciutiRestanoAlLoroPostoEUnaModificaNonSpostaLaChiave) {
    scrivi(PREFS_PATH(),
           "{\"zeta\": {\"x\": [1, 2.5, null, 1e+30, 2.0]},\n  \"lang\": \"en\", \"futuro\": \"\xc3\xa8\"}");
    Preferenze record = _lp();
    record.imposta("lang", "it");
    // A key the file lacked goes to the end; "lang", already there, keeps its second place.
    record.imposta("eula_accepted", true);
    _sp(record);
    EXPECT_EQ(
        leggi(PREFS_PATH()),
        R"({"zeta": {"x": [1, 2.5, null, 1e+30, 2.0]}, "lang": "it", "futuro": "\u00e8", "eula_accepted": true})");
}

TEST_F(Preferenze_, IndiceDiAccentoFuoriDaZeroCinqueOSenzaInteroValeZero) {
    // Only a JSON integer from 0 to 5 counts: 2.0 is refused though it is whole, and true is not
    // taken as 1. The last two values are the extremes of the unsigned and signed 64-bit ranges.
    const struct {
        const char* valore;
        int atteso;
    } casi[] = {
        {"0", 0},
        {"3", 3},
        {"5", 5},
        {"6", 0},
        {"9", 0},
        {"-1", 0},
        {"\"2\"", 0},
        {"2.5", 0},
        {"2.0", 0},
        {"true", 0},
        {"null", 0},
        {"[2]", 0},
        {"18446744073709551615", 0},
        {"-9223372036854775808", 0},
    };
    for (const auto& caso : casi) {
        scrivi(PREFS_PATH(), std::string(R"({"accent": )") + caso.valore + "}");
        EXPECT_EQ(pref_accent(_lp()), caso.atteso) << caso.valore;
    }
}

TEST_F(Preferenze_, LeChiaviBooleaneSiLeggonoPerValoreDiVerita) {
    // Zeros, null, empty text and the empty array are false. Text is judged by being non-empty, so
    // "no" and "false" are true; [0] is true for having an element, and {} is true although [] is
    // not.
    const struct {
        const char* valore;
        bool atteso;
    } casi[] = {
        {"false", false}, {"null", false},  {"0", false},        {"0.0", false}, {"-0.0", false},
        {"\"\"", false},  {"[]", false},    {"true", true},      {"1", true},    {"-1", true},
        {"0.5", true},    {"\"no\"", true}, {"\"false\"", true}, {"[0]", true},  {"{}", true},
    };
    for (const auto& caso : casi) {
        // The two keys have opposite values when absent, so the null case shows that a null in the
        // file reads as false even for "suono", not as a missing key.
        for (const char* chiave : {"suono", "apri_auto"}) {
            scrivi(PREFS_PATH(), std::string(R"({")") + chiave + R"(": )" + caso.valore + "}");
            EXPECT_EQ(pref_flag(_lp(), chiave), caso.atteso) << chiave << " = " << caso.valore;
        }
    }
}

TEST_F(Preferenze_, TestiConValoriAmmessiECartelleRecenti) {
    // Accepted words match by exact case, so "EN" falls back to "it" and "Fissa" to "accanto". In
    // "recenti" the entries that aren't text are dropped and the rest keep their order; a value
    // that isn't an array gives an empty list.
    const struct {
        const char* file;
        std::string lang, out_mode, out_dir;
        std::vector<std::string> recenti;
    } casi[] = {
        {R"({"lang": "en", "out_mode": "fissa", "out_dir": "/dati", "recenti": ["/a", "/b"]})",
         "en",
         "fissa",
         "/dati",
         {"/a", "/b"}},
        {R"({"lang": "it", "out_mode": "chiedi"})", "it", "chiedi", "", {}},
        {R"({"lang": "EN", "out_mode": "Fissa", "out_dir": 5, "recenti": "/a"})", "it", "accanto", "", {}},
        {R"({"lang": null, "out_mode": 1, "out_dir": null, "recenti": ["/a", 1, null, "/b"]})",
         "it",
         "accanto",
         "",
         {"/a", "/b"}},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.file);
        scrivi(PREFS_PATH(), caso.file);
        const Preferenze record = _lp();
        EXPECT_EQ(pref_lang(record), caso.lang);
        EXPECT_EQ(pref_out_mode(record), caso.out_mode);
        EXPECT_EQ(pref_testo(record, "out_dir"), caso.out_dir);
        EXPECT_EQ(pref_recenti(record), caso.recenti);
    }
}

TEST_F(Preferenze_, CaratteriFuoriAsciiSiScrivonoComeEscapeESiRileggonoUguali) {
    const std::vector<std::string> cartelle = {
        "C:\\Users\\Zo\xc3\xab\\Citt\xc3\xa0",  // Zoë, Città
        "/home/\xf0\x9f\x99\x82/dati",          // U+1F642, beyond U+FFFF
        "tab\tvirgolette\" a capo\n",
        "\x7f\x01/\xe2\x82\xac",  // DEL, a control, the euro sign
    };
    Preferenze record = _lp();
    record.imposta("recenti", cartelle);
    _sp(record);

    const std::string testo = leggi(PREFS_PATH());
    // U+1F642 lies beyond four hex digits, so it is written as a surrogate pair: 0x1F642 - 0x10000
    // = 0xF642, whose upper ten bits give d83d and lower ten de42.
    EXPECT_NE(testo.find(R"("recenti": ["C:\\Users\\Zo\u00eb\\Citt\u00e0", "/home/\ud83d\ude42/dati", )"
                         R"("tab\tvirgolette\" a capo\n", "\u007f\u0001/\u20ac"])"),
              std::string::npos)
        << testo;
    // Only printable ASCII may reach the disk, which also means no raw DEL, although JSON would
    // allow it.
    for (const unsigned char c : testo) {
        ASSERT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << int(c) << " in " << testo;
    }
    EXPECT_EQ(pref_recenti(_lp()), cartelle);
}

TEST_F(Preferenze_, UTF8MalformatoInUnValoreImpostatoDiventaUFFFDEIlFileSiRicarica) {
    Preferenze record = _lp();
    record.imposta("out_dir", "/dati/\xff\xc3/\xed\xa0\x80/ok");  // stray byte, cut sequence, surrogate
    _sp(record);
    // One U+FFFD for each bad byte, not for each bad sequence: ff and the cut c3 give two, and the
    // surrogate ed a0 80 gives three.
    EXPECT_NE(leggi(PREFS_PATH()).find(R"("out_dir": "/dati/\ufffd\ufffd/\ufffd\ufffd\ufffd/ok")"), std::string::npos);
    EXPECT_EQ(pref_testo(_lp(), "out_dir"), "/dati/\xef\xbf\xbd\xef\xbf\xbd/\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd/ok");
}

TEST_F(Preferenze_, OgniModificaRiscriveIlFileIntero) {
    Preferenze record = _lp();
    for (int i = 0; i < 10; ++i) {
        record.imposta("accent", i % 6);
        // The list grows with i while the accent wraps to 0 at i = 6, so every pass changes the
        // text; parsing the file whole would trip over any remains of an earlier save.
        record.imposta("recenti", std::vector<std::string>(i, "/cartella"));
        _sp(record);
        const Json letto = Json::parse(leggi(PREFS_PATH()));
        EXPECT_EQ(letto, record.oggetto()) << "salvataggio " << i;
    }
}

TEST_F(Preferenze_, UnSalvataggioCheFallisceLasciaIlFileComEraELaModificaInMemoria) {
    scrivi(PREFS_PATH(), R"({"lang": "en"})");
    std::filesystem::create_directory(temporaneo());  // the temporary file cannot be made

    Preferenze record = _lp();
    record.imposta("lang", "it");
    // The save gives its caller no error to handle: the checks below look for the old file intact,
    // the change still in memory and no log file created.
    _sp(record);
    EXPECT_EQ(leggi(PREFS_PATH()), R"({"lang": "en"})");
    EXPECT_EQ(pref_lang(record), "it");
    EXPECT_FALSE(std::filesystem::exists(LOG_PATH()));
}

TEST_F(Preferenze_, SenzaPoterScrivereIlFileNonNasceMai) {
    // With the temporary name taken, the save must give up and not write straight to the target.
    std::filesystem::create_directory(temporaneo());
    _sp(_lp());
    EXPECT_FALSE(std::filesystem::exists(PREFS_PATH()));
}

// What a save cut short by a crash leaves behind: the old file, whole, and
// a partial temporary file that nothing reads and the next save replaces.
TEST_F(Preferenze_, UnTemporaneoRimastoDaUnSalvataggioInterrottoNonConta) {
    scrivi(PREFS_PATH(), R"({"lang": "en"})");
    // Reading this by mistake would show: both its own value and the default are "it", while the
    // real file says "en".
    scrivi(temporaneo(), R"({"lang": "it", "rece)");
    Preferenze record = _lp();
    EXPECT_EQ(pref_lang(record), "en");

    record.imposta("accent", 2);
    _sp(record);
    EXPECT_EQ(leggi(PREFS_PATH()), R"({"lang": "en", "accent": 2})");
    EXPECT_FALSE(std::filesystem::exists(temporaneo()));
}

TEST_F(Preferenze_, SostituzioneAtomica) {
    const std::filesystem::path file = cartella_home() / "dati.json";
    std::filesystem::path temporaneo_file = file;
    temporaneo_file += ".tmp";

    scrivi(file, "vecchio");
    // The result converts to true on an error, so false here means the write succeeded.
    EXPECT_FALSE(scrivi_file(file, "nuovo", Sostituzione::ammessa));
    EXPECT_EQ(leggi(file), "nuovo");
    EXPECT_FALSE(std::filesystem::exists(temporaneo_file));

    // The rename cannot replace a folder: the target stays, the temporary goes.
    const std::filesystem::path cartella = cartella_home() / "cartella";
    // The inner folder makes the target non-empty, so no rename can take its place.
    std::filesystem::create_directories(cartella / "dentro");
    EXPECT_TRUE(scrivi_file(cartella, "testo", Sostituzione::ammessa));
    EXPECT_TRUE(std::filesystem::is_directory(cartella / "dentro"));
    // Two entries, dati.json and cartella: a temporary file left by the failed write would be a
    // third.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cartella_home()), {}), 2);
}

// A link where the temporary file goes is removed, never written through:
// the file it leads to keeps its content.
TEST_F(Preferenze_, UnCollegamentoAlPostoDelTemporaneoNonVieneAttraversato) {
    const std::filesystem::path vittima = cartella_home() / "vittima";
    scrivi(vittima, "di qualcun altro");
    std::error_code errore;
    std::filesystem::create_symlink(vittima, temporaneo(), errore);
    // Some systems let only privileged users create links, so a refusal skips the test and doesn't
    // fail it.
    if (errore) GTEST_SKIP() << "nessun collegamento simbolico qui: " << errore.message();
    scrivi(PREFS_PATH(), R"({"lang": "it"})");

    Preferenze record = _lp();
    record.imposta("lang", "en");
    _sp(record);

    EXPECT_EQ(leggi(vittima), "di qualcun altro");
    // Had the link been kept and renamed, the preferences path would now itself be a link to the
    // other file.
    EXPECT_FALSE(std::filesystem::is_symlink(PREFS_PATH()));
    EXPECT_EQ(leggi(PREFS_PATH()), R"({"lang": "en"})");
}

// The worker reads while the UI thread changes the record (appending keys,
// which moves its storage) and saves it.
TEST_F(Preferenze_, LettureDaUnAltroThreadDuranteModificheESalvataggi) {
    Preferenze record = _lp();
    std::atomic<bool> finito = false;
    std::atomic<int> letture = 0;
    std::thread lavoratore([&] {
        while (!finito) {
            (void)pref_flag(record, "suono");
            (void)pref_flag(record, "notifica");
            ++letture;
        }
    });
    for (int i = 0; i < 300; ++i) {
        record.imposta("suono", i % 2 == 0);
        // Each pass adds a new key, so the record keeps growing while the other thread searches
        // it.
        record.imposta("chiave_" + std::to_string(i), std::string(50, 'x'));
        if (i % 10 == 0) {
            _sp(record);
        }
    }
    // Must come before join, since the worker loops until it sees this flag.
    finito = true;
    lavoratore.join();
    // The last save in the loop was at i = 290; without this one the keys from 291 to 299 would be
    // missing from the file.
    _sp(record);
    EXPECT_GT(letture, 0);
    EXPECT_EQ(Json::parse(leggi(PREFS_PATH())), record.oggetto());
}

}  // namespace
}  // namespace zomirel
