// A file that needs more memory than the process may have: the command-line
// tool under a bound on its address space. Such a file gets an "ERRORE" row
// of its own and the batch goes on with the next one; a document signed many
// times over, each content in segments, needs only a few times its size.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/robustezza/figlio.h"
#include "tests/robustezza/lotto.h"
#include "tests/support/fixtures.h"

namespace zomirel {
namespace {

namespace sfs = std::filesystem;
using prova::Byte;
using prova::CartellaTemporanea;

constexpr std::size_t MIB = 1024 * 1024;
// The tool's libraries and a small batch take about 25 MiB of it.
constexpr rlim_t LIMITE = 160 * MIB;
constexpr std::size_t SEGMENTO = 64 * 1024;

Byte documento_di(std::size_t dimensione) {
    Byte d(dimensione);
    for (std::size_t i = 0; i < dimensione; ++i) d[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
    return d;
}

// A constructed OCTET STRING of indefinite length around `contenuto`, in
// segments of 64 KiB, as a signer that streams writes it.
Byte a_segmenti(const Byte& contenuto) {
    std::vector<Byte> segmenti;
    for (std::size_t i = 0; i < contenuto.size(); i += SEGMENTO) {
        const std::size_t fine = std::min(contenuto.size(), i + SEGMENTO);
        segmenti.emplace_back(contenuto.begin() + static_cast<std::ptrdiff_t>(i),
                              contenuto.begin() + static_cast<std::ptrdiff_t>(fine));
    }
    return prova::ottetti_a_segmenti(segmenti, true);
}

// `documento` in `livelli` SignedData envelopes, one inside the other.
Byte annidato(Byte documento, int livelli) {
    for (int i = 0; i < livelli; ++i) documento = prova::signed_data(a_segmenti(documento));
    return documento;
}

struct CasoMemoria {
    const char* nome;
    std::size_t dimensione;  // of the document
    int livelli;
    const char* stato;  // of its row
    const char* dettaglio;
};

TEST(Memoria, UnFileOltreLaMemoriaHaLaSuaRigaELoLottoProsegue) {
    if (ZOMIREL_SANITIZZATO)
        GTEST_SKIP() << "il sanitizer riserva più spazio di indirizzi di quanto il limite consenta";
    const CasoMemoria casi[] = {
        // 17 levels held at once would take 18 x 16 MiB; two at a time fit.
        {"diciassette_livelli_da_16_MiB", 16 * MIB, 17, "ESTRATTO", ""},
        // The mapped file and its joined content alone exceed the bound.
        {"contenuto_da_96_MiB", 96 * MIB, 1, "ERRORE", "Memoria insufficiente per questo file"},
    };
    for (const CasoMemoria& c : casi) {
        SCOPED_TRACE(c.nome);
        CartellaTemporanea t;
        const Byte documento = documento_di(c.dimensione);
        const sfs::path grande = t / "grande.bin.p7m";
        const sfs::path dopo = t / "dopo.txt.p7m";
        prova::scrivi(grande, annidato(documento, c.livelli));
        prova::scrivi(dopo, prova::firma(prova::bytes("il file dopo")));
        const sfs::path uscita = t / "uscita";
        const prova::Esecuzione e =
            prova::esegui({ZOMIREL_ESTRAI, "--json", "--out", uscita.native(), grande.native(), dopo.native()},
                          {.limite_memoria = LIMITE});
        const bool errore = std::string(c.stato) == "ERRORE";
        ASSERT_EQ(e.codice, errore ? 1 : 0) << e.errori;
        const nlohmann::json j = nlohmann::json::parse(e.uscita);
        ASSERT_EQ(j["righe"].size(), 2u) << e.uscita;
        EXPECT_EQ(j["righe"][0]["stato"], c.stato);
        EXPECT_EQ(j["righe"][0]["dettaglio"], c.dettaglio);
        EXPECT_EQ(j["righe"][1]["stato"], "ESTRATTO");
        EXPECT_EQ(j["errori"], errore ? 1 : 0);
        if (errore) {
            EXPECT_FALSE(sfs::exists(uscita / "grande.bin"));
        } else {
            EXPECT_TRUE(prova::leggi_byte(uscita / "grande.bin") == documento);
        }
        EXPECT_EQ(prova::leggi(uscita / "dopo.txt"), "il file dopo");
    }
}

}  // namespace
}  // namespace zomirel
