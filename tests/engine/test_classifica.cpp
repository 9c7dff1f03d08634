// Kinds of file: signed by name, invoices by name and the first 4096 bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/classifica.h"
#include "tests/support/cartella_temporanea.h"
#include "tests/support/file_prova.h"
#include "tests/support/sistema_prova.h"

namespace zomirel {
namespace {

namespace sfs = std::filesystem;
using prova::CartellaTemporanea;

// Checks how paths are sorted into signed files, electronic invoices and the rest, first one by
// one, then in lists and whole folders. Each test builds its own temporary folder, so the expected
// counts depend only on the files it writes. Those counts are given as signed, invoices, others
// and total. The marker below makes an .xml file an invoice when it lies wholly within the bytes
// read.
const std::string MARCATORE = "FatturaElettronica";

// A zero byte after each character gives UTF-16LE for ASCII input only, without a byte order mark.
// The marker's letters are then never adjacent, so a plain byte search misses them.
std::string utf16le(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// The marker has 18 characters. In al_limite.xml it starts at 4078 and ends exactly at byte 4096,
// so it is found; in a_cavallo.xml it starts at 4091 and only 5 of its bytes are within the limit.
TEST(Classifica, PerNomeEPrimiByte) {
    const struct {
        const char* nome;
        std::string contenuto;  // not written when "-"
        TipoFile atteso;
    } casi[] = {
        {"Fattura.XML", "<p:" + MARCATORE + " versione=\"FPR12\">", TipoFile::fattura},
        {"semplificata.xml", "<" + MARCATORE + "Semplificata>", TipoFile::fattura},
        {"minuscolo.xml", "<fatturaelettronica>", TipoFile::altro},
        {"utf16.xml", utf16le("<" + MARCATORE + ">"), TipoFile::altro},
        {"oltre.xml", std::string(4096, ' ') + MARCATORE, TipoFile::altro},
        {"a_cavallo.xml", std::string(4096 - 5, ' ') + MARCATORE, TipoFile::altro},
        {"al_limite.xml", std::string(4096 - MARCATORE.size(), ' ') + MARCATORE, TipoFile::fattura},
        {"non_xml.txt", MARCATORE, TipoFile::altro},
        {"x.xml.p7m", MARCATORE, TipoFile::firmato},
        {"X.P7M", "", TipoFile::firmato},
        {"x.p7m.bak", "", TipoFile::altro},
        {"mancante.p7m", "-", TipoFile::firmato},
        {"mancante.xml", "-", TipoFile::altro},
    };
    CartellaTemporanea t;
    for (const auto& c : casi) {
        SCOPED_TRACE(c.nome);
        if (c.contenuto != "-") prova::scrivi(t / c.nome, c.contenuto);
        // For .p7m the name alone decides, so even an empty or missing file counts as signed.
        EXPECT_EQ(nome_tipo(_classifica(t / c.nome)), nome_tipo(c.atteso));
    }
}

// A FIFO named like an invoice must not block the analysis; a folder is no invoice.
TEST(Classifica, FifoNonBlocca) {
    CartellaTemporanea t;
    if (!prova::crea_fifo(t / "tubo.xml")) {
        GTEST_SKIP() << "questo sistema non ha FIFO nel file system";
    }
    // Nothing ever writes to this FIFO, so an ordinary blocking open for reading would hang here
    // instead of failing.
    EXPECT_FALSE(e_fattura_elettronica(t / "tubo.xml"));
    sfs::create_directory(t / "cartella.xml");
    EXPECT_FALSE(e_fattura_elettronica(t / "cartella.xml"));
}

TEST(Classifica, ListeContanoOgniVoce) {
    CartellaTemporanea t;
    prova::scrivi(t / "f.xml", MARCATORE);
    EXPECT_EQ(analizza_files({}), (ConteggioTipi{0, 0, 0, 0}));
    // Neither a.p7m nor b.pdf exists on disk, yet both count, and f.xml counts twice because it is
    // listed twice.
    EXPECT_EQ(analizza_files({t / "a.p7m", t / "f.xml", t / "f.xml", t / "b.pdf"}), (ConteggioTipi{1, 2, 1, 4}));
}

TEST(Classifica, CartellaSenzaUscitePredefinite) {
    CartellaTemporanea t;
    prova::scrivi(t / "a.pdf.p7m", "x");
    prova::scrivi(t / "sub/f.xml", MARCATORE);
    prova::scrivi(t / "sub/nota.txt", "x");
    prova::scrivi(t / "ZoMirel_Estratti/a.pdf", "x");
    prova::scrivi(t / "sub/ZoMirel_Estratti/g.xml", MARCATORE);
    // A custom output folder of another name is counted.
    prova::scrivi(t / "uscita/b.pdf.p7m", "x");
    // Signed are a.pdf.p7m and uscita/b.pdf.p7m, the invoice is sub/f.xml and the other is
    // sub/nota.txt. The two files under ZoMirel_Estratti are left out, at the top and in a
    // subfolder alike.
    EXPECT_EQ(analizza_cartella(t.percorso()), (ConteggioTipi{2, 1, 1, 4}));
    EXPECT_EQ(analizza_cartella(t / "manca"), (ConteggioTipi{}));
}

// The caller's own path decides: inside "ZoMirel_Estratti" nothing counts,
// through a link whose name differs it does.
TEST(Classifica, PercorsoUsatoComeScritto) {
    CartellaTemporanea t;
    prova::scrivi(t / "ZoMirel_Estratti/sub/x.p7m", "x");
    if (!prova::collegamenti_possibili(t.percorso())) {
        GTEST_SKIP() << "questo utente non può creare collegamenti simbolici";
    }
    sfs::create_symlink(t / "ZoMirel_Estratti/sub", t / "scorciatoia");
    EXPECT_EQ(analizza_cartella(t / "ZoMirel_Estratti/sub").totale, 0u);
    EXPECT_EQ(analizza_cartella(t / "scorciatoia").firmati, 1u);
}

}  // namespace
}  // namespace zomirel
