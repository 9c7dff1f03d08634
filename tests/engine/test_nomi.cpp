// Naming of the output files: signature extensions, free names, and the
// exclusive creation that keeps another program's file from being overwritten.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "engine/file_sistema.h"
#include "engine/nomi.h"
#include "engine/utf8_percorsi.h"
#include "tests/support/cartella_temporanea.h"
#include "tests/support/file_prova.h"
#include "tests/support/sistema_prova.h"

namespace zomirel {
namespace {

using prova::CartellaTemporanea;

// Opens the temporary folder, or the folder rel inside it, as an output root. A failure throws,
// because gtest's ASSERT macros cannot be used in a function that returns a value; gtest reports
// the exception as a failure of the running test.
fs::Cartella cartella(const CartellaTemporanea& t, const std::string& rel = "") {
    Esito<fs::Cartella> aperta = fs::apri_radice_uscita(rel.empty() ? t.percorso() : t / rel, true);
    if (!aperta.ok()) throw std::runtime_error(aperta.errore());
    return std::move(aperta).valore();
}

// Extensions come off one after another from the end, whatever their case: "a.tsd.m7m" loses
// ".m7m", then ".tsd". Stripping stops where only dots, or nothing, would be left, so ".p7m" and
// "..p7m" stay whole. A signature extension in the middle, as in "doc.p7m.pdf", does not count.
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

// The number goes before the last dot, so "a..b" splits into "a." and ".b". Dots that open a name
// start no extension: ".profile" and "..p7m" are all stem and take the number at their end. A
// final dot does count as an extension, hence "x (1).".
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

// A numbered name longer than a name may be loses the end of its stem, at a
// character's end; the extension stays whole.
TEST(Nomi, NumeroCheNonStaAccorciaLoStem) {
    auto volte = [](std::string_view pezzo, std::size_t n) {
        std::string testo;
        for (std::size_t i = 0; i < n; ++i) testo += pezzo;
        return testo;
    };
    // The extension is 253 bytes with its dot, and " (1)" adds 4: 257 is over the 255-byte limit
    // before any stem. Cutting the stem could not help, so it is kept and the result is 258 bytes
    // long.
    const std::string estensione_enorme = "a." + std::string(252, 'e');
    // Lengths are in bytes, with 255 as the limit. For ".txt" and " (1)" the stem may take 255 - 4
    // - 4 = 247; " (10)" leaves 246. A two-byte "è" fits 123 times (246 bytes), since a 124th
    // would end at 248. After the one-byte "x", 61 four-byte characters reach 245, and one more
    // would reach 249. Bytes that are not UTF-8 have no character end to respect and are cut at
    // exactly 247.
    const struct {
        const char* caso;
        std::string nome;
        unsigned long n;
        std::string atteso;
    } casi[] = {
        {"ascii", std::string(251, 'c') + ".txt", 1, std::string(247, 'c') + " (1).txt"},
        {"ascii, numero a due cifre", std::string(251, 'c') + ".txt", 10, std::string(246, 'c') + " (10).txt"},
        {"senza estensione", std::string(255, 's'), 3, std::string(251, 's') + " (3)"},
        {"due byte a carattere", volte("è", 125) + ".pdf", 1, volte("è", 123) + " (1).pdf"},
        {"quattro byte a carattere", "x" + volte("𝄞", 62) + ".pdf", 1, "x" + volte("𝄞", 61) + " (1).pdf"},
        {"byte non UTF-8 tagliati dove cadono", std::string(251, '\x80') + ".txt", 1,
         std::string(247, '\x80') + " (1).txt"},
        {"nome che sta", std::string(247, 'c') + ".txt", 1, std::string(247, 'c') + " (1).txt"},
        {"estensione che da sola non sta", estensione_enorme, 1, "a (1)." + std::string(252, 'e')},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.caso);
        EXPECT_EQ(_nome_numerato(c.nome, c.n), c.atteso);
    }
}

// Names Windows refuses or changes become names it keeps as they are.
TEST(Nomi, NomeAccettabileSuWindows) {
    // This name is already 255 bytes long, so a "_" put in after "CON" would make it 256. The
    // expected result has the "_" in place of the dot, which breaks up the device name and keeps
    // the length.
    const std::string lungo = "CON." + std::string(251, 'e');
    // A device name is recognised in any case, up to the first dot and without the spaces before
    // it: "nul.tar.gz" becomes "nul_.tar.gz" and "CON .txt" becomes "CON_ .txt". A superscript
    // digit counts too, but "COM10" and "LPT" are ordinary names. Dots and spaces at the end are
    // dropped, and a name with nothing left becomes "_". Forbidden characters and control codes
    // below 0x20 each become "_", while 0x7F stays.
    const struct {
        std::string nome;
        std::string atteso;
    } casi[] = {
        {"fattura.pdf", "fattura.pdf"},
        {"Ωμέγα 文.xml", "Ωμέγα 文.xml"},
        {"CON", "CON_"},
        {"con", "con_"},
        {"NUL", "NUL_"},
        {"COM1", "COM1_"},
        {"aux.pdf", "aux_.pdf"},
        {"LPT9.txt", "LPT9_.txt"},
        {"nul.tar.gz", "nul_.tar.gz"},
        {"CON .txt", "CON_ .txt"},
        {"CONOUT$", "CONOUT$_"},
        {"COM\xC2\xB9.pdf", "COM\xC2\xB9_.pdf"},
        {"CON.", "CON_"},
        {"COM10", "COM10"},
        {"CONTO.pdf", "CONTO.pdf"},
        {"LPT", "LPT"},
        {"x.CON", "x.CON"},
        {"fattura.", "fattura"},
        {"fattura. . ", "fattura"},
        {"...", "_"},
        {" ", "_"},
        {".profile", ".profile"},
        {"a<b>c:d\"e/f\\g|h?i*j.pdf", "a_b_c_d_e_f_g_h_i_j.pdf"},
        {std::string("a\x01"
                     "b\x1F"
                     "\x7F") +
             '\0' + "c",
         "a_b_\x7F_c"},
        {"a:.", "a_"},
        {lungo, "CON_" + std::string(251, 'e')},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(nome_accettabile(c.nome), c.atteso);
    }
}

// The file takes the name the system keeps; on Linux, the very name asked.
TEST(Nomi, FileScrittoColNomeDelSistema) {
    for (const std::string nome : {"CON", "aux.pdf", "fattura.", "a:b.pdf"}) {
        SCOPED_TRACE(nome);
        CartellaTemporanea t;
        // The folder handed over is a temporary that is gone at the end of this statement, so the
        // file must still close and know its path without the caller's object.
        Esito<fs::FileUscita> uscita = fs::crea_file_libero(cartella(t), nome);
        ASSERT_TRUE(uscita.ok()) << uscita.errore();
        // chiudi returns an error that tests true on failure, so false means success. It is also
        // the step that gives the file its final name, which is why the path is checked after it.
        EXPECT_FALSE(uscita.valore().chiudi());
        EXPECT_EQ(uscita.valore().percorso(), t / nome_di_sistema(nome));
        EXPECT_EQ(prova::file_sotto(t.percorso()), std::vector<std::string>{nome_di_sistema(nome)});
        // The number is added to the system's form of the name, not to the one asked for: where
        // "aux.pdf" becomes "aux_.pdf", the next free name is "aux_ (1).pdf".
        EXPECT_EQ(_nome_libero(t.percorso(), nome), _nome_numerato(nome_di_sistema(nome), 1));
    }
}

// Linux takes every one of those names, and tells letters' case apart.
TEST(Nomi, SuLinuxOgniNomeRestaQuelloChiesto) {
    if (std::filesystem::path::preferred_separator != '/') GTEST_SKIP() << "Windows cambia i nomi che rifiuta";
    for (const std::string nome : {"CON", "aux.pdf", "fattura.", "a:b*?.pdf", " "}) {
        EXPECT_EQ(nome_di_sistema(nome), nome);
    }
    // On Linux these two names can stand side by side in one folder; equal keys would make one
    // pass for the other.
    EXPECT_NE(chiave_nome("Fattura.pdf"), chiave_nome("FATTURA.PDF"));
}

// The last extension alone decides, in any case, and a whole path is accepted. ".p7m" counts as
// signed here although _senza_p7m leaves that name as it is.
TEST(Nomi, NomeFirmatoPerEstensioneMinuscola) {
    EXPECT_TRUE(e_nome_firmato("x.P7M"));
    EXPECT_TRUE(e_nome_firmato(".p7m"));
    EXPECT_TRUE(e_nome_firmato("/a/b.Tsd"));
    EXPECT_TRUE(e_nome_firmato("b.m7m"));
    EXPECT_FALSE(e_nome_firmato("x.p7m.bak"));
    EXPECT_FALSE(e_nome_firmato("p7m"));
}

// A file (its name past ASCII too), a folder and a dangling link all take
// a name.
TEST(Nomi, NomeLiberoSaltaOgniCosaEsistente) {
    CartellaTemporanea t;
    // _nome_libero answers without creating anything, so the name is still free for the file
    // written next.
    EXPECT_EQ(_nome_libero(t.percorso(), "doc.pdf"), "doc.pdf");
    prova::scrivi(t / "doc.pdf", "x");
    std::filesystem::create_directory(t / "doc (1).pdf");
    prova::scrivi(t / "\u03a9\u03bc\u03ad\u03b3\u03b1.pdf", "x");
    EXPECT_EQ(_nome_libero(t.percorso(), "\u03a9\u03bc\u03ad\u03b3\u03b1.pdf"),
              "\u03a9\u03bc\u03ad\u03b3\u03b1 (1).pdf");
    if (!prova::collegamenti_possibili(t.percorso())) {
        GTEST_SKIP() << "questo utente non può creare collegamenti simbolici";
    }
    // std::filesystem::exists follows links and would call this name free, because the target is
    // missing. The search has to look at the link itself to reach "doc (3).pdf".
    std::filesystem::create_symlink(t / "manca", t / "doc (2).pdf");
    EXPECT_EQ(_nome_libero(t.percorso(), "doc.pdf"), "doc (3).pdf");
}

TEST(Nomi, CreazioneEsclusivaNonScriveMaiSuCioCheEsiste) {
    CartellaTemporanea t;
    prova::scrivi(t / "doc.pdf", "altrui");
    std::filesystem::create_directory(t / "doc (1).pdf");
    // A link of the next name must neither be followed nor replaced.
    if (!prova::collegamenti_possibili(t.percorso())) {
        GTEST_SKIP() << "questo utente non può creare collegamenti simbolici";
    }
    std::filesystem::create_symlink(t / "bersaglio", t / "doc (2).pdf");

    Esito<fs::FileUscita> uscita = fs::crea_file_libero(cartella(t), "doc.pdf");
    ASSERT_TRUE(uscita.ok()) << uscita.errore();
    const std::vector<std::uint8_t> nuovo{'n', 'u', 'o', 'v', 'o'};
    EXPECT_FALSE(uscita.valore().scrivi(nuovo));
    EXPECT_FALSE(uscita.valore().chiudi());
    EXPECT_EQ(uscita.valore().percorso(), t / "doc (3).pdf");

    EXPECT_EQ(prova::leggi_byte(t / "doc.pdf"), std::vector<std::uint8_t>({'a', 'l', 't', 'r', 'u', 'i'}));
    // Opening the link for writing would have created its missing target, so an absent "bersaglio"
    // shows that the link was not followed.
    EXPECT_FALSE(std::filesystem::exists(t / "bersaglio"));
    EXPECT_TRUE(std::filesystem::is_symlink(t / "doc (2).pdf"));
    EXPECT_EQ(prova::leggi_byte(t / "doc (3).pdf"), nuovo);
    // The three are doc.pdf, the link and the new file; the empty folder "doc (1).pdf" is not
    // counted. A leftover temporary file would make four.
    EXPECT_EQ(prova::file_sotto(t.percorso()).size(), 3u) << "nessun file temporaneo resta";
}

// The name another program takes while the file is written is skipped:
// testing and naming are one step.
TEST(Nomi, NomePresoDopoLaSceltaVieneSaltato) {
    CartellaTemporanea t;
    const std::string scelto = _nome_libero(t.percorso(), "a.pdf");
    Esito<fs::FileUscita> uscita = fs::crea_file_libero(cartella(t), scelto);
    ASSERT_TRUE(uscita.ok());
    // The rival file arrives between creation and closing, when the output has only its temporary
    // name. chiudi must find the name taken and move on to "a (1).pdf" instead of replacing the
    // file.
    prova::scrivi(t / scelto, "arrivato prima");
    EXPECT_FALSE(uscita.valore().chiudi());
    EXPECT_EQ(uscita.valore().percorso().filename(), "a (1).pdf");
    const std::string prima = "arrivato prima";
    EXPECT_EQ(prova::leggi_byte(t / scelto), std::vector<std::uint8_t>(prima.begin(), prima.end()));
}

// While it is written, a file has a temporary name only; one never
// completed leaves nothing.
TEST(Nomi, FileNonCompletatoVieneRimosso) {
    CartellaTemporanea t;
    {
        // The inner block ends the file's life without a call to chiudi; the destructor alone has
        // to remove the temporary file.
        Esito<fs::FileUscita> uscita = fs::crea_file_libero(cartella(t), "mezzo.pdf");
        ASSERT_TRUE(uscita.ok());
        EXPECT_FALSE(uscita.valore().scrivi(std::vector<std::uint8_t>(100, 'x')));
        const std::vector<std::string> durante = prova::file_sotto(t.percorso());
        ASSERT_EQ(durante.size(), 1u);
        EXPECT_TRUE(fs::e_nome_temporaneo(durante[0])) << durante[0];
    }
    EXPECT_TRUE(prova::file_sotto(t.percorso()).empty());
}

TEST(Nomi, CreazioneInCartellaToltaDaErrore) {
    CartellaTemporanea t;
    std::filesystem::create_directory(t / "tolta");
    // The folder is opened before it is removed, so the creation below works through a handle to a
    // folder that no longer has a path.
    const fs::Cartella tolta = cartella(t, "tolta");
    std::error_code errore;
    std::filesystem::remove(t / "tolta", errore);
    if (std::filesystem::exists(t / "tolta") && std::filesystem::path::preferred_separator != '/') {
        GTEST_SKIP() << "Windows non lascia togliere una cartella che il programma tiene aperta";
    }
    ASSERT_FALSE(errore) << errore.message();
    Esito<fs::FileUscita> uscita = fs::crea_file_libero(tolta, "a.pdf");
    ASSERT_FALSE(uscita.ok());
    // The message names the file that was asked for, not the temporary name under which creation
    // was tried.
    EXPECT_EQ(uscita.errore(),
              "Scrittura non riuscita: " + testo_percorso(t / "tolta/a.pdf") + ": file o cartella inesistente");
}

// The whole name must match: ".zomirel-", digits, "-", digits, ".tmp", in lower case. A missing
// number, a letter, a third number or anything after ".tmp" makes it someone else's file.
TEST(Nomi, NomiTemporaneiDelProgramma) {
    for (const char* nome : {".zomirel-1-0.tmp", ".zomirel-4194304-123.tmp"}) EXPECT_TRUE(fs::e_nome_temporaneo(nome));
    for (const char* nome : {"zomirel-1-0.tmp", ".zomirel-1-0.tmp.pdf", ".zomirel--0.tmp", ".zomirel-1-.tmp",
                             ".zomirel-1.tmp", ".zomirel-a-0.tmp", ".zomirel-1-0.TMP", ".zomirel-1-0-2.tmp"}) {
        EXPECT_FALSE(fs::e_nome_temporaneo(nome)) << nome;
    }
}

}  // namespace
}  // namespace zomirel
