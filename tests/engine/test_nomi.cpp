// Naming of the output files: signature extensions, free names, and the
// exclusive creation that keeps another program's file from being overwritten.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "engine/file_sistema.h"
#include "engine/nomi.h"
#include "tests/engine/albero_prova.h"

namespace zomirel {
namespace {

using prova::CartellaTemporanea;

TEST(Nomi, EstensioniFirmateTolteDallaFine) {
    const struct {
        const char* nome;
        const char* atteso;
    } casi[] = {
        {"contratto.pdf.p7m.p7m", "contratto.pdf"},
        {"Fattura.XML.P7M", "Fattura.XML"},
        {"a.tsd.m7m", "a"},
        {".p7m", ".p7m"},
        {"..p7m", "..p7m"},
        {".x.p7m", ".x"},
        {"doc.p7m.pdf", "doc.p7m.pdf"},
        {"x.p7m.bak", "x.p7m.bak"},
        {"p7m", "p7m"},
        {"x.p7mm", "x.p7mm"},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(_senza_p7m(c.nome), c.atteso);
    }
}

TEST(Nomi, NumeroTraStemEdEstensione) {
    const struct {
        const char* nome;
        unsigned long n;
        const char* atteso;
    } casi[] = {
        {"doc.pdf", 1, "doc (1).pdf"},
        {"doc.pdf", 2, "doc (2).pdf"},
        {"LEGGIMI", 1, "LEGGIMI (1)"},
        {"archivio.tar.gz", 1, "archivio.tar (1).gz"},
        {".profile", 1, ".profile (1)"},
        {"..p7m", 3, "..p7m (3)"},
        {"x.", 1, "x (1)."},
        {"a..b", 12, "a. (12).b"},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(_nome_numerato(c.nome, c.n), c.atteso);
    }
}

TEST(Nomi, NomeFirmatoPerEstensioneMinuscola) {
    EXPECT_TRUE(e_nome_firmato("x.P7M"));
    EXPECT_TRUE(e_nome_firmato(".p7m"));
    EXPECT_TRUE(e_nome_firmato("/a/b.Tsd"));
    EXPECT_TRUE(e_nome_firmato("b.m7m"));
    EXPECT_FALSE(e_nome_firmato("x.p7m.bak"));
    EXPECT_FALSE(e_nome_firmato("p7m"));
}

// A file, a folder and a dangling link all take a name.
TEST(Nomi, NomeLiberoSaltaOgniCosaEsistente) {
    CartellaTemporanea t;
    EXPECT_EQ(_nome_libero(t.percorso(), "doc.pdf"), "doc.pdf");
    prova::scrivi(t / "doc.pdf", "x");
    std::filesystem::create_directory(t / "doc (1).pdf");
    std::filesystem::create_symlink(t / "manca", t / "doc (2).pdf");
    EXPECT_EQ(_nome_libero(t.percorso(), "doc.pdf"), "doc (3).pdf");
}

TEST(Nomi, CreazioneEsclusivaNonScriveMaiSuCioCheEsiste) {
    CartellaTemporanea t;
    prova::scrivi(t / "doc.pdf", "altrui");
    std::filesystem::create_directory(t / "doc (1).pdf");
    // A link of the next name must neither be followed nor replaced.
    std::filesystem::create_symlink(t / "bersaglio", t / "doc (2).pdf");

    Esito<fs::FileUscita> uscita = fs::crea_file_libero(t.percorso(), "doc.pdf");
    ASSERT_TRUE(uscita.ok()) << uscita.errore();
    EXPECT_EQ(uscita.valore().percorso(), t / "doc (3).pdf");
    const std::vector<std::uint8_t> nuovo{'n', 'u', 'o', 'v', 'o'};
    EXPECT_FALSE(uscita.valore().scrivi(nuovo));
    EXPECT_FALSE(uscita.valore().chiudi());

    EXPECT_EQ(prova::leggi(t / "doc.pdf"), std::vector<std::uint8_t>({'a', 'l', 't', 'r', 'u', 'i'}));
    EXPECT_FALSE(std::filesystem::exists(t / "bersaglio"));
    EXPECT_TRUE(std::filesystem::is_symlink(t / "doc (2).pdf"));
    EXPECT_EQ(prova::leggi(t / "doc (3).pdf"), nuovo);
}

// The name another program takes between the choice and the creation is
// skipped: creating and testing are one step.
TEST(Nomi, NomePresoDopoLaSceltaVieneSaltato) {
    CartellaTemporanea t;
    const std::string scelto = _nome_libero(t.percorso(), "a.pdf");
    prova::scrivi(t / scelto, "arrivato prima");
    Esito<fs::FileUscita> uscita = fs::crea_file_libero(t.percorso(), scelto);
    ASSERT_TRUE(uscita.ok());
    EXPECT_EQ(uscita.valore().percorso().filename(), "a (1).pdf");
    EXPECT_FALSE(uscita.valore().chiudi());
}

TEST(Nomi, FileNonCompletatoVieneRimosso) {
    CartellaTemporanea t;
    {
        Esito<fs::FileUscita> uscita = fs::crea_file_libero(t.percorso(), "mezzo.pdf");
        ASSERT_TRUE(uscita.ok());
        EXPECT_FALSE(uscita.valore().scrivi(std::vector<std::uint8_t>(100, 'x')));
    }
    EXPECT_FALSE(std::filesystem::exists(t / "mezzo.pdf"));
}

TEST(Nomi, CreazioneInCartellaMancanteDaErrore) {
    CartellaTemporanea t;
    Esito<fs::FileUscita> uscita = fs::crea_file_libero(t / "manca", "a.pdf");
    ASSERT_FALSE(uscita.ok());
    EXPECT_EQ(uscita.errore(), "Scrittura non riuscita: No such file or directory");
}

}  // namespace
}  // namespace zomirel
