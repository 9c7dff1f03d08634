// Sources that another program changes while they are read: a mapped file
// cut short reads as zeros past the cut instead of ending the program, and
// either kind of change is reported so that nothing read from it is kept.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/file_sistema.h"
#include "engine/utf8_percorsi.h"
#include "tests/support/cartella_temporanea.h"
#include "tests/support/file_prova.h"
#include "tests/support/sistema_prova.h"

namespace zomirel {
namespace {

using prova::CartellaTemporanea;

std::string cambiato(const std::filesystem::path& file) {
    return "Lettura non riuscita: " + testo_percorso(file) + ": il file è cambiato durante la lettura";
}

std::vector<std::uint8_t> riempito(std::size_t dimensione) {
    return std::vector<std::uint8_t>(dimensione, 0xA5);
}

TEST(Mappatura, UnFileTagliatoSiLeggeAZeriEVieneSegnalato) {
    CartellaTemporanea t;
    const auto file = t / "grande.p7m";
    prova::scrivi(file, riempito(fs::SOGLIA_MAPPATURA + 12345));
    const Esito<fs::Sorgente> sorgente = fs::apri_sorgente(file);
    ASSERT_TRUE(sorgente.ok());
    const Esito<fs::Contenuto> contenuto = fs::leggi_contenuto(sorgente.valore());
    ASSERT_TRUE(contenuto.ok());
    ASSERT_TRUE(contenuto.valore().posizione_mappata(contenuto.valore().dati()));
    EXPECT_FALSE(contenuto.valore().verifica(sorgente.valore()));

    constexpr std::size_t taglio = 10000;
    std::error_code errore;
    std::filesystem::resize_file(file, taglio, errore);
    if (errore && std::filesystem::path::preferred_separator != '/') {
        GTEST_SKIP() << "Windows non lascia accorciare un file mentre è mappato";
    }
    ASSERT_FALSE(errore) << errore.message();
    const Span dati = contenuto.valore().dati();
    const std::size_t non_zero = static_cast<std::size_t>(std::count(dati.begin(), dati.end(), 0xA5));
    // The cut page still holds the file's bytes up to its new end.
    EXPECT_GE(non_zero, taglio);
    EXPECT_LT(non_zero, taglio + 4096);
    const fs::Fallimento f = contenuto.valore().verifica(sorgente.valore());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->messaggio, cambiato(file));
}

TEST(Mappatura, UnFileRiscrittoDuranteLaLetturaVieneSegnalato) {
    CartellaTemporanea t;
    const auto file = t / "piccolo.p7m";
    prova::scrivi(file, riempito(1000));
    const Esito<fs::Sorgente> sorgente = fs::apri_sorgente(file);
    ASSERT_TRUE(sorgente.ok());
    const Esito<fs::Contenuto> contenuto = fs::leggi_contenuto(sorgente.valore());
    ASSERT_TRUE(contenuto.ok());
    prova::imposta_tempi(file, 1'000'000'000'000'000'000, 1'000'000'000'000'000'000);
    const fs::Fallimento f = contenuto.valore().verifica(sorgente.valore());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->messaggio, cambiato(file));
}

// The guard handles only its own mappings: any other SIGBUS still ends
// the program, through whatever handled it before (a sanitizer reports it).
TEST(MappaturaDeathTest, AltriSegnaliSigbusRestanoFatali) {
    if (std::filesystem::path::preferred_separator != '/') {
        GTEST_SKIP() << "Windows non ha SIGBUS: vi si prova il segnale di un altro sistema";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CartellaTemporanea t;
    const auto file = t / "grande.p7m";
    prova::scrivi(file, riempito(fs::SOGLIA_MAPPATURA));
    const Esito<fs::Sorgente> sorgente = fs::apri_sorgente(file);
    ASSERT_TRUE(sorgente.ok());
    const Esito<fs::Contenuto> contenuto = fs::leggi_contenuto(sorgente.valore());
    ASSERT_TRUE(contenuto.ok());
    // The death test's child runs this test again from its start, and the
    // signal skips every destructor: the child removes its folder itself
    // (the mapping outlives the file).
    EXPECT_DEATH(
        {
            std::filesystem::remove_all(t.percorso());
            prova::solleva_sigbus();
        },
        "");
}

}  // namespace
}  // namespace zomirel
