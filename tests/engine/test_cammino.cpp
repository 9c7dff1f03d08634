// The folder walk shared by the analysis and the batch, and the path rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "engine/cammino.h"
#include "engine/utf8_percorsi.h"
#include "tests/support/cartella_temporanea.h"
#include "tests/support/file_prova.h"
#include "tests/support/sistema_prova.h"

namespace zomirel {
namespace {

namespace sfs = std::filesystem;
using prova::CartellaTemporanea;

// Keeps the order of the walk, which some tests check, and sorts nothing. Paths go through
// prova::generico so that they compare with the '/' forms written in the tests.
std::vector<std::string> relativi(const std::vector<sfs::path>& elenco, const sfs::path& radice) {
    std::vector<std::string> rel;
    for (const sfs::path& p : elenco) rel.push_back(prova::generico(testo_percorso(p.lexically_relative(radice))));
    return rel;
}

// The predicate for walks that exclude no folder.
bool niente(const sfs::path&) {
    return false;
}

// Depth-first with a folder's own files first: every folder's subtree is one
// unbroken run of the list, and its own files open that run.
TEST(Cammino, FileDellaCartellaPrimaPoiOgniSottoalberoIntero) {
    CartellaTemporanea t;
    // "c/d/e/cde1" is created before "c/c1" so that creation order alone would not put the
    // folder's own file first.
    for (const char* rel :
         {"r1", "r2", "r3", "a/a1", "a/a2", "a/x/ax1", "a/y/ay1", "a/y/z/ayz1", "b/b1", "c/d/e/cde1", "c/c1"}) {
        prova::scrivi(t / rel, "x");
    }
    const std::vector<std::string> elenco = relativi(elenca_albero(t.percorso(), niente), t.percorso());
    std::vector<std::string> ordinato = elenco;
    std::sort(ordinato.begin(), ordinato.end());
    // Proves the list complete and free of duplicates before its order is judged, since the checks
    // below would also pass on an empty list.
    ASSERT_EQ(ordinato, prova::file_sotto(t.percorso()));

    for (const char* cartella : {"", "a/", "a/y/", "c/", "c/d/"}) {
        SCOPED_TRACE(cartella);
        const std::string prefisso = cartella;
        auto dentro = [&](const std::string& rel) { return rel.starts_with(prefisso); };
        // A file is the folder's own if no '/' follows the prefix: for "a/", "a/a1" qualifies and
        // "a/x/ax1" does not. The empty prefix stands for the root and matches the whole list.
        auto proprio = [&](const std::string& rel) {
            return dentro(rel) && rel.find('/', prefisso.size()) == std::string::npos;
        };
        const auto inizio = std::find_if(elenco.begin(), elenco.end(), dentro);
        const auto fine = std::find_if_not(inizio, elenco.end(), dentro);
        // Compares all matches with the length of the first run. The folder "a/" has 5 files; if
        // "b/b1" came after the first two, the run would be 2 against a count of 5.
        EXPECT_EQ(std::count_if(elenco.begin(), elenco.end(), dentro), fine - inizio) << "sottoalbero spezzato";
        const auto primo_non_proprio = std::find_if_not(inizio, fine, proprio);
        EXPECT_TRUE(std::none_of(primo_non_proprio, fine, proprio)) << "file propri dopo una sottocartella";
    }
}

TEST(Cammino, CollegamentiNascostiEIllegibili) {
    CartellaTemporanea t;
    prova::scrivi(t / "fuori/f.txt", "x");
    prova::scrivi(t / "radice/.nascosto", "x");
    prova::scrivi(t / "radice/vero.txt", "x");
    prova::scrivi(t / "radice/chiusa/dentro.txt", "x");
    prova::scrivi(t / "radice/chiusa/sotto/profondo.txt", "x");
    // Permissions go last, because files could not be created in a closed folder, and only if
    // links work, so that a skip for lack of links changes nothing.
    if (!prova::collegamenti_possibili(t.percorso()) || !prova::togli_permessi(t / "radice/chiusa")) {
        GTEST_SKIP() << "servono collegamenti simbolici e una cartella di modo 000, che questo sistema non dà";
    }
    sfs::create_symlink(t / "fuori", t / "radice/al_fuori");
    sfs::create_symlink(t / "radice/vero.txt", t / "radice/al_file");
    sfs::create_symlink(t / "manca", t / "radice/pendente");

    // Declared after `t`, so it is destroyed first and the folder is removed once the guard has
    // ended.
    prova::SenzaScavalcarePermessi senza_privilegi;
    std::vector<std::string> elenco = relativi(elenca_albero(t / "radice", niente), t / "radice");
    std::sort(elenco.begin(), elenco.end());
    // A link to a folder is neither listed nor followed, whereas links to a file or to nothing are
    // listed like files. The closed folder contributes nothing and does not stop the walk.
    EXPECT_EQ(elenco, (std::vector<std::string>{".nascosto", "al_file", "pendente", "vero.txt"}));
}

TEST(Cammino, CartellaEsclusaConTuttoCioCheContiene) {
    CartellaTemporanea t;
    prova::scrivi(t / "a.txt", "x");
    prova::scrivi(t / "via/b.txt", "x");
    prova::scrivi(t / "via/sotto/c.txt", "x");
    prova::scrivi(t / "resta/d.txt", "x");
    std::vector<sfs::path> chieste;
    const auto elenco = elenca_albero(t.percorso(), [&](const sfs::path& c) {
        chieste.push_back(c);
        return c.filename() == "via";
    });
    std::vector<std::string> rel = relativi(elenco, t.percorso());
    std::sort(rel.begin(), rel.end());
    EXPECT_EQ(rel, (std::vector<std::string>{"a.txt", "resta/d.txt"}));
    // Checks that an excluded folder is never entered, not merely filtered from the result: the
    // predicate must not even be asked about its subfolder.
    EXPECT_EQ(std::count(chieste.begin(), chieste.end(), t / "via/sotto"), 0);
}

// Neither case throws, so callers get an empty list for a bad root and cannot tell it from an
// empty folder.
TEST(Cammino, CartellaMancanteOFileDannoElencoVuoto) {
    CartellaTemporanea t;
    prova::scrivi(t / "file.txt", "x");
    EXPECT_TRUE(elenca_albero(t / "manca", niente).empty());
    EXPECT_TRUE(elenca_albero(t / "file.txt", niente).empty());
}

// The name must match a whole component, including case. Its position does not matter, nor do
// doubled or trailing slashes.
TEST(Cammino, ComponenteCartellaDiUscita) {
    const std::map<std::string, bool> casi = {
        {"/a/ZoMirel_Estratti/b", true},
        {"/a/ZoMirel_Estratti", true},
        {"ZoMirel_Estratti", true},
        {"a//ZoMirel_Estratti/", true},
        {"/a/ZoMirel_Estratti_vecchi", false},
        {"/a/zomirel_estratti", false},
        {"/a/xZoMirel_Estratti/b", false},
        {"", false},
    };
    for (const auto& [percorso, atteso] : casi) {
        EXPECT_EQ(contiene_cartella_uscita(percorso), atteso) << percorso;
    }
}

TEST(Cammino, PercorsoAssolutoSoloLessicale) {
    CartellaTemporanea t;
    if (sfs::path::preferred_separator != '/' || !prova::collegamenti_possibili(t.percorso())) {
        GTEST_SKIP() << "i casi sono percorsi POSIX, con un collegamento simbolico";
    }
    sfs::create_directories(t / "vera/interna");
    // "link/.." is the folder holding the link, not the target's parent.
    sfs::create_symlink(t / "vera/interna", t / "link");
    const std::string base = testo_percorso(t.percorso());
    const struct {
        std::string dato;
        std::string atteso;
    } casi[] = {
        {"/a/b/", "/a/b"}, {"/a/b/.", "/a/b"}, {"/a/./b/../c", "/a/c"},   {"/a//b", "/a/b"},
        {"/", "/"},        {"/..", "/"},       {base + "/link/..", base}, {base + "/link/x/", base + "/link/x"},
    };
    // Dots are resolved on the text alone: "link/.." gives `base`, where following the link would
    // give "vera". A path that does not exist, such as "link/x/", is accepted too.
    for (const auto& c : casi) EXPECT_EQ(testo_percorso(percorso_assoluto(c.dato)), c.atteso) << c.dato;

    const sfs::path prima = sfs::current_path();
    sfs::current_path(t / "link");
    // Once inside the link, the system may report the target's real path, so the expected value is
    // built from current_path and not from `t`.
    EXPECT_EQ(testo_percorso(percorso_assoluto("x/../y/")), testo_percorso(sfs::current_path() / "y"));
    EXPECT_EQ(testo_percorso(percorso_assoluto(".")), testo_percorso(sfs::current_path()));
    // The working directory belongs to the whole process, so it is restored before `t` is removed.
    // The checks above are EXPECT, not ASSERT, so a failed one still reaches this line.
    sfs::current_path(prima);
}

}  // namespace
}  // namespace zomirel
