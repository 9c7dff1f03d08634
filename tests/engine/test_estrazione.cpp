// The batch over folders and selections: the output tree, its names, the
// rows, cancelling, and that sources stay untouched and failures leave no
// half-written files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

#include "engine/estrazione.h"
#include "engine/file_sistema.h"
#include "engine/nomi.h"
#include "engine/utf8_percorsi.h"
#include "tests/support/cartella_temporanea.h"
#include "tests/support/file_prova.h"
#include "tests/support/sistema_prova.h"
#include "tests/support/fixtures.h"

namespace zomirel {
namespace {

namespace sfs = std::filesystem;
using prova::Byte;
using prova::CartellaTemporanea;

// The signer that the tests expect from an envelope made with the default options of prova::firma.
// They compare the whole firme vector with one that holds just this value, so an extra signer
// fails as much as a missing or wrong one.
const InfoFirma FIRMA_PREDEFINITA{"Mario Rossi", true, "31/12/2030"};

// Returns the envelope as bytes in memory, for tests that encode it again, write it themselves or
// keep it for comparison. scrivi_firmato puts the same bytes straight on disk.
Byte firmato(const std::string& documento) {
    return prova::firma(prova::bytes(documento));
}

void scrivi_firmato(const sfs::path& percorso, const std::string& documento) {
    prova::scrivi(percorso, firmato(documento));
}

// Unwraps a batch that must have started. An error here means that the batch as a whole was
// refused, and the exception fails the test with the batch's own message. A single file that goes
// wrong does not end up here: it is a row with Stato::ERRORE inside a good result.
RisultatoEstrazione riuscito(Esito<RisultatoEstrazione> esito) {
    if (!esito.ok()) throw std::runtime_error("lotto non avviato: " + esito.errore());
    return std::move(esito).valore();
}

// Indexes the rows by source path, so that checks need not depend on listing order. emplace keeps
// the first row when a path occurs twice, so tests on repeated files use r.righe directly.
// operator[] on the returned map inserts a default row for an unknown name, so a lookup alone does
// not prove that the batch reported that file.
std::map<std::string, RigaRisultato> per_rel(const RisultatoEstrazione& r) {
    std::map<std::string, RigaRisultato> righe;
    for (const RigaRisultato& riga : r.righe) righe.emplace(prova::generico(riga.rel), riga);
    return righe;
}

OpzioniEstrazione senza_copia() {
    OpzioniEstrazione o;
    o.copia_altri = false;
    return o;
}

// Two envelopes and one plain file, with one envelope in a subfolder. A run with default options
// therefore gives 2 extracted, 1 copied and 3 in total.
void prepara_albero_base(const CartellaTemporanea& t) {
    scrivi_firmato(t / "a.pdf.p7m", "documento a");
    prova::scrivi(t / "b.txt", "testo b");
    scrivi_firmato(t / "sub/c.xml.p7m", "<c/>");
}

TEST(Estrazione, CartellaConCopiaRispecchiaLAlbero) {
    CartellaTemporanea t;
    prepara_albero_base(t);
    const RisultatoEstrazione r = riuscito(elabora_cartella(t.percorso()));

    const sfs::path uscita = t / "ZoMirel_Estratti";
    EXPECT_EQ(r.cartella_origine, testo_percorso(t.percorso()));
    EXPECT_EQ(r.percorso_uscita, testo_percorso(uscita));
    EXPECT_EQ(prova::file_sotto(uscita), (std::vector<std::string>{"a.pdf", "b.txt", "sub/c.xml"}));
    EXPECT_EQ(prova::leggi(uscita / "a.pdf"), "documento a");
    EXPECT_EQ(prova::leggi(uscita / "b.txt"), "testo b");
    EXPECT_EQ(prova::leggi(uscita / "sub/c.xml"), "<c/>");

    // The size must hold before back() is used below, hence ASSERT and not EXPECT.
    ASSERT_EQ(r.righe.size(), 3u);
    // Only the last place is pinned down: the subfolder's file follows both files of the folder
    // itself. The order of a.pdf.p7m and b.txt between themselves is left open.
    EXPECT_EQ(prova::generico(r.righe.back().rel), "sub/c.xml.p7m")
        << "i file della cartella vengono prima delle sottocartelle";
    auto righe = per_rel(r);
    EXPECT_EQ(righe["a.pdf.p7m"].stato, Stato::ESTRATTO);
    EXPECT_EQ(righe["a.pdf.p7m"].out_path, testo_percorso(uscita / "a.pdf"));
    EXPECT_EQ(righe["a.pdf.p7m"].firme, std::vector<InfoFirma>{FIRMA_PREDEFINITA});
    EXPECT_EQ(righe["a.pdf.p7m"].dettaglio, "");
    EXPECT_EQ(righe["b.txt"].stato, Stato::COPIATO);
    EXPECT_EQ(righe["b.txt"].out_path, testo_percorso(uscita / "b.txt"));
    EXPECT_TRUE(righe["b.txt"].firme.empty());
    EXPECT_EQ(righe["sub/c.xml.p7m"].out_path, testo_percorso(t / "ZoMirel_Estratti/sub/c.xml"));
    // Extracted, copied, skipped, errors and total, in that order. The first four add up to the
    // total when the batch runs to its end: 2 + 1 + 0 + 0 = 3.
    EXPECT_EQ((std::array{r.estratti, r.copiati, r.saltati, r.errori, r.totale}),
              (std::array<std::size_t, 5>{2, 1, 0, 0, 3}));
    EXPECT_FALSE(r.annullato);
}

TEST(Estrazione, SenzaCopiaNienteScrittoPerINonFirmati) {
    CartellaTemporanea t;
    prepara_albero_base(t);
    // A folder that holds nothing but an unsigned file. With copying off it has nothing to
    // receive, so its mirror must not appear in the output, not even empty.
    prova::scrivi(t / "solo_altri/x.txt", "x");
    const RisultatoEstrazione r = riuscito(elabora_cartella(t.percorso(), senza_copia()));

    EXPECT_EQ(prova::file_sotto(t / "ZoMirel_Estratti"), (std::vector<std::string>{"a.pdf", "sub/c.xml"}));
    EXPECT_FALSE(sfs::exists(t / "ZoMirel_Estratti/solo_altri"));
    auto righe = per_rel(r);
    EXPECT_EQ(righe["b.txt"].stato, Stato::SALTATO);
    EXPECT_FALSE(righe["b.txt"].out_path);
    // b.txt and solo_altri/x.txt. Skipped files still get a row and still count in the total: 2
    // extracted + 2 skipped = 4.
    EXPECT_EQ(r.saltati, 2u);
    EXPECT_EQ(r.totale, 4u);
}

TEST(Estrazione, SecondaEsecuzioneNonRileggeLUscitaENumeraINomi) {
    CartellaTemporanea t;
    prepara_albero_base(t);
    // The first run leaves three files in ZoMirel_Estratti, inside the very folder that the second
    // run scans.
    riuscito(elabora_cartella(t.percorso()));
    const RisultatoEstrazione r = riuscito(elabora_cartella(t.percorso()));
    // Still 3 and not 6, because the output folder is left out of the scan. Reading it would also
    // process the first run's results again at each new run.
    EXPECT_EQ(r.totale, 3u);
    EXPECT_EQ(r.errori, 0u);
    // The second run replaces nothing: each name that is taken gets a number, placed before the
    // extension, as in "a (1).pdf". Both generations are there, three files each.
    EXPECT_EQ(prova::file_sotto(t / "ZoMirel_Estratti"),
              (std::vector<std::string>{"a (1).pdf", "a.pdf", "b (1).txt", "b.txt", "sub/c (1).xml", "sub/c.xml"}));
    EXPECT_EQ(prova::leggi(t / "ZoMirel_Estratti/a (1).pdf"), "documento a");
}

TEST(Estrazione, PrimoInElencoPrendeIlNome) {
    CartellaTemporanea t;
    // Without its .p7m suffix this envelope wants the name contratto.pdf, which the plain file
    // below wants as well.
    scrivi_firmato(t / "contratto.pdf.p7m", "firmato");
    prova::scrivi(t / "contratto.pdf", "semplice");
    const RisultatoEstrazione r = riuscito(elabora_cartella(t.percorso()));
    ASSERT_EQ(r.righe.size(), 2u);
    // The names follow the order of the rows, whichever of the two sources comes first. That is
    // why the contents are checked by source path further down and not by position.
    EXPECT_EQ(sfs::path(*r.righe[0].out_path).filename(), "contratto.pdf");
    EXPECT_EQ(sfs::path(*r.righe[1].out_path).filename(), "contratto (1).pdf");
    auto righe = per_rel(r);
    EXPECT_EQ(prova::leggi(*righe["contratto.pdf.p7m"].out_path), "firmato");
    EXPECT_EQ(prova::leggi(*righe["contratto.pdf"].out_path), "semplice");
}

TEST(Estrazione, NomiDeiFileScritti) {
    // The choice between extracting and copying goes by the end of the name, in either letter
    // case: x.p7m.bak holds a real envelope and is still copied. Envelope suffixes come off one
    // after another, so doppia.pdf.p7m.P7M becomes doppia.pdf and a.tsd.m7m becomes a. A name that
    // is nothing but a suffix, .p7m, is kept, since removing it would leave an empty name.
    const struct {
        const char* sorgente;
        Stato stato;
        const char* scritto;
    } casi[] = {
        {"x.P7M", Stato::ESTRATTO, "x"},     {"x.p7m.bak", Stato::COPIATO, "x.p7m.bak"},
        {".p7m", Stato::ESTRATTO, ".p7m"},   {"doppia.pdf.p7m.P7M", Stato::ESTRATTO, "doppia.pdf"},
        {"a.tsd.m7m", Stato::ESTRATTO, "a"},
    };
    CartellaTemporanea t;
    for (const auto& c : casi) scrivi_firmato(t / "in" / c.sorgente, c.sorgente);
    auto righe = per_rel(riuscito(elabora_cartella(t / "in")));
    for (const auto& c : casi) {
        SCOPED_TRACE(c.sorgente);
        const RigaRisultato& riga = righe[c.sorgente];
        // Compared through nome_stato so that a mismatch prints the names of the states, with the
        // row's detail beside them.
        EXPECT_EQ(nome_stato(riga.stato), nome_stato(c.stato)) << riga.dettaglio;
        ASSERT_TRUE(riga.out_path);
        EXPECT_EQ(*riga.out_path, testo_percorso(t / "in/ZoMirel_Estratti" / c.scritto));
    }
    // The copy is the envelope itself, byte for byte.
    EXPECT_EQ(prova::leggi_byte(t / "in/ZoMirel_Estratti/x.p7m.bak"), prova::leggi_byte(t / "in/x.p7m.bak"));
}

TEST(Estrazione, BustaNonValidaDaRigaDiErroreELaCartellaResta) {
    CartellaTemporanea t;
    // Both files in sub are treated as envelopes because of their names, yet neither yields a
    // document: one holds encrypted content, the other is empty. Each must become an error row of
    // its own, while the batch as a whole still succeeds.
    prova::scrivi(t / "sub/cifrato.p7m", prova::cifra(prova::bytes("segreto")));
    prova::scrivi(t / "sub/vuoto.p7m", "");
    scrivi_firmato(t / "buono.p7m", "ok");
    const RisultatoEstrazione r = riuscito(elabora_cartella(t.percorso()));
    auto righe = per_rel(r);
    const RigaRisultato& cifrato = righe["sub/cifrato.p7m"];
    EXPECT_EQ(cifrato.stato, Stato::ERRORE);
    EXPECT_EQ(cifrato.dettaglio, "Non è una busta CAdES valida");
    EXPECT_FALSE(cifrato.out_path);
    EXPECT_TRUE(cifrato.firme.empty());
    EXPECT_EQ(righe["sub/vuoto.p7m"].stato, Stato::ERRORE);
    // For the empty file only the presence of a reason is required; its wording is not fixed here.
    EXPECT_FALSE(righe["sub/vuoto.p7m"].dettaglio.empty());
    EXPECT_EQ(righe["buono.p7m"].stato, Stato::ESTRATTO);
    // The mirrored folder exists although both of its files failed. It needs a check of its own,
    // because the list of files below does not show an empty folder.
    EXPECT_TRUE(sfs::is_directory(t / "ZoMirel_Estratti/sub"));
    EXPECT_EQ(prova::file_sotto(t / "ZoMirel_Estratti"), std::vector<std::string>{"buono"});
    EXPECT_EQ(r.errori, 2u);
}

TEST(Estrazione, AnnullamentoTraUnFileELAltro) {
    // With the flag set from the start no file is handled. Set during file 3, that file is still
    // completed and the batch stops before file 4, leaving 3 rows. Set during file 10, nothing is
    // left to skip, so the batch counts as complete and annullato stays false.
    const struct {
        std::size_t imposta_dopo;  // 0: already set at the start
        std::size_t righe;
        bool annullato;
    } casi[] = {{0, 0, true}, {3, 3, true}, {10, 10, false}};
    for (const auto& c : casi) {
        SCOPED_TRACE(c.imposta_dopo);
        CartellaTemporanea t;
        for (int i = 0; i < 10; ++i) prova::scrivi(t / "in" / ("f" + std::to_string(i) + ".txt"), "x");
        // The options and the callback share this one flag. The callback sets it from inside the
        // batch, which makes the moment of cancelling exact without a second thread.
        auto flag = std::make_shared<std::atomic<bool>>(c.imposta_dopo == 0);
        std::size_t chiamate = 0;
        OpzioniEstrazione o;
        o.cancel_event = flag;
        // Set while file i is being worked on, seen before file i + 1.
        o.progress_callback = [&](std::size_t i, std::size_t totale, const std::string& rel) {
            ++chiamate;
            // Positions start at 1 and there is one call per file, so i always equals the number
            // of calls so far. In the first case the callback is not called at all.
            EXPECT_EQ(i, chiamate);
            EXPECT_EQ(totale, 10u);
            EXPECT_TRUE(rel.ends_with(".txt")) << rel;
            if (i == c.imposta_dopo) flag->store(true);
        };
        const RisultatoEstrazione r = riuscito(elabora_cartella(t / "in", o));
        EXPECT_EQ(r.righe.size(), c.righe);
        EXPECT_EQ(chiamate, c.righe);
        EXPECT_EQ(r.copiati, c.righe);
        // The total is the number of files found, not of files handled, so it stays 10 after
        // cancelling too.
        EXPECT_EQ(r.totale, 10u);
        EXPECT_EQ(r.annullato, c.annullato);
        // The output root is created even when the batch is cancelled before its first file.
        EXPECT_TRUE(sfs::is_directory(t / "in/ZoMirel_Estratti"));
        EXPECT_EQ(prova::file_sotto(t / "in/ZoMirel_Estratti").size(), c.righe);
    }
}

TEST(Estrazione, ErroreDellaCallbackArrivaAlChiamante) {
    CartellaTemporanea t;
    prova::scrivi(t / "a.txt", "x");
    prova::scrivi(t / "b.txt", "x");
    OpzioniEstrazione o;
    // An exception from the callback is not turned into an error row or a failed Esito: it leaves
    // elabora_cartella with its type unchanged, so callers have to be ready for it.
    o.progress_callback = [](std::size_t, std::size_t, const std::string&) { throw std::logic_error("basta"); };
    EXPECT_THROW(elabora_cartella(t.percorso(), o), std::logic_error);
}

TEST(Estrazione, CartelleDiUscitaEscluseDallIngresso) {
    // A source that is the output folder, or lies inside it or inside a folder named
    // ZoMirel_Estratti, gives no files at all: total 0 and no error. An output folder inside the
    // source only takes its own subtree out of the scan. With no out_dir given, the output is
    // ZoMirel_Estratti under the source, even where the source already has that name.
    const struct {
        const char* nome;
        const char* sorgente;  // relative to the temporary folder
        const char* out_dir;   // relative; "" for the default
        std::size_t totale;
        const char* uscita_attesa;
    } casi[] = {
        {"sorgente chiamata come l'uscita", "ZoMirel_Estratti", "", 0, "ZoMirel_Estratti/ZoMirel_Estratti"},
        {"sorgente dentro una vecchia uscita", "src/ZoMirel_Estratti/sub", "", 0,
         "src/ZoMirel_Estratti/sub/ZoMirel_Estratti"},
        {"uscita uguale alla sorgente", "src", "src", 0, "src"},
        {"uscita che contiene la sorgente", "src", ".", 0, "."},
        {"uscita dentro la sorgente", "src", "src/risultati", 3, "src/risultati"},
        {"uscita scritta in modo non normale", "src", "src/./risultati/", 3, "src/risultati"},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.nome);
        CartellaTemporanea t;
        // With src as the source and src/risultati as the output, three of these six envelopes
        // remain: a, sub/b and risultati2/c. vecchio lies in the chosen output, e lies under
        // ZoMirel_Estratti, which is excluded by name even when the output goes elsewhere, and f
        // is outside the source.
        scrivi_firmato(t / "src/a.p7m", "a");
        scrivi_firmato(t / "src/sub/b.p7m", "b");
        // Shares a prefix with "risultati" as text, not as a folder.
        scrivi_firmato(t / "src/risultati2/c.p7m", "c");
        scrivi_firmato(t / "src/risultati/vecchio.p7m", "d");
        scrivi_firmato(t / "src/ZoMirel_Estratti/sub/e.p7m", "e");
        scrivi_firmato(t / "ZoMirel_Estratti/f.p7m", "f");
        OpzioniEstrazione o;
        if (*c.out_dir) o.out_dir = testo_percorso(t / c.out_dir);
        const RisultatoEstrazione r = riuscito(elabora_cartella(t / c.sorgente, o));
        EXPECT_EQ(r.totale, c.totale);
        EXPECT_EQ(r.errori, 0u);
        // Normalising a path that ends in "." or in a separator leaves a separator at the end, as
        // in "/x/." becoming "/x/". percorso_uscita is expected without it, so it is dropped here.
        std::string uscita_attesa = testo_percorso((t / c.uscita_attesa).lexically_normal());
        if (uscita_attesa.ends_with(SEPARATORE)) uscita_attesa.pop_back();
        EXPECT_EQ(r.percorso_uscita, uscita_attesa);
        EXPECT_TRUE(sfs::is_directory(r.percorso_uscita));
        if (c.totale == 3) {
            std::vector<std::string> rel;
            for (const RigaRisultato& riga : r.righe) rel.push_back(prova::generico(riga.rel));
            // Sorted because only the set of files matters here, not the order in which the
            // subfolders are visited.
            std::sort(rel.begin(), rel.end());
            EXPECT_EQ(rel, (std::vector<std::string>{"a.p7m", "risultati2/c.p7m", "sub/b.p7m"}));
        }
    }
}

TEST(Estrazione, SelezioneInCartelleDiverse) {
    CartellaTemporanea t;
    scrivi_firmato(t / "a/x/1.p7m", "uno");
    scrivi_firmato(t / "a/y/2.p7m", "due");
    // Written unnormalised: the root and the relative paths are lexical.
    const RisultatoEstrazione r =
        riuscito(elabora_files({testo_percorso(t / "a/x/1.p7m"), "", testo_percorso(t / "a/y/../y/./2.p7m")}));
    EXPECT_EQ(r.cartella_origine, testo_percorso(t / "a"));
    ASSERT_EQ(r.righe.size(), 2u);
    EXPECT_EQ(prova::generico(r.righe[0].rel), "x/1.p7m");
    EXPECT_EQ(prova::generico(r.righe[1].rel), "y/2.p7m");
    EXPECT_EQ(prova::leggi(t / "a/ZoMirel_Estratti/x/1"), "uno");
    EXPECT_EQ(prova::leggi(t / "a/ZoMirel_Estratti/y/2"), "due");
}

TEST(Estrazione, StessoFileDueVolte) {
    CartellaTemporanea t;
    scrivi_firmato(t / "d/doc.pdf.p7m", "doc");
    // Repeated entries are not merged: each one is processed and gets its own row, and the second
    // document takes the numbered name. The shared root of two identical paths is the folder that
    // holds the file, not the file itself.
    const RisultatoEstrazione r = riuscito(elabora_files({t / "d/doc.pdf.p7m", t / "d/doc.pdf.p7m"}));
    EXPECT_EQ(r.cartella_origine, testo_percorso(t / "d"));
    ASSERT_EQ(r.righe.size(), 2u);
    EXPECT_EQ(prova::generico(r.righe[0].rel), "doc.pdf.p7m");
    EXPECT_EQ(*r.righe[0].out_path, testo_percorso(t / "d/ZoMirel_Estratti/doc.pdf"));
    EXPECT_EQ(*r.righe[1].out_path, testo_percorso(t / "d/ZoMirel_Estratti/doc (1).pdf"));
}

TEST(Estrazione, UnSoloFileEFileSingolo) {
    CartellaTemporanea t;
    scrivi_firmato(t / "d/doc.pdf.p7m", "doc");
    // elabora_file and a selection of one file must agree: in both cases the root is the file's
    // parent folder, so rel is the bare file name.
    for (const bool singolo : {false, true}) {
        const RisultatoEstrazione r =
            riuscito(singolo ? elabora_file(t / "d/doc.pdf.p7m") : elabora_files({t / "d/doc.pdf.p7m"}));
        EXPECT_EQ(r.cartella_origine, testo_percorso(t / "d"));
        EXPECT_EQ(r.percorso_uscita, testo_percorso(t / "d/ZoMirel_Estratti"));
        ASSERT_EQ(r.righe.size(), 1u);
        EXPECT_EQ(prova::generico(r.righe[0].rel), "doc.pdf.p7m");
    }
}

TEST(Estrazione, SelezioneVuotaNellaCartellaCorrente) {
    CartellaTemporanea t;
    const sfs::path prima = sfs::current_path();
    // With no usable path there is nothing to derive a root from, and the batch falls back on the
    // current folder. That setting belongs to the whole process, so it is put back before
    // riuscito, which may throw, and before t is destroyed.
    sfs::current_path(t.percorso());
    const Esito<RisultatoEstrazione> e = elabora_files({"", ""});
    sfs::current_path(prima);
    const RisultatoEstrazione r = riuscito(e);
    EXPECT_EQ(r.cartella_origine, testo_percorso(t.percorso()));
    EXPECT_TRUE(r.righe.empty());
    EXPECT_EQ(r.totale, 0u);
    // An empty batch is still a success, and its output folder is still created.
    EXPECT_TRUE(sfs::is_directory(t / "ZoMirel_Estratti"));
}

// A file whose relative path climbs out of the root still lands inside the
// output root, under its bare name.
TEST(Estrazione, FileFuoriDallaRadiceRestaNellUscita) {
    CartellaTemporanea t;
    scrivi_firmato(t / "altrove/sub/f.pdf.p7m", "f");
    sfs::create_directories(t / "radice");
    // Calls the inner function directly in order to pass a root that does not contain the file.
    // The public entry points take the root from the folder or from the selection itself.
    const RisultatoEstrazione r = riuscito(_elabora_lista(t / "radice", {t / "altrove/sub/f.pdf.p7m"}, {}));
    ASSERT_EQ(r.righe.size(), 1u);
    // The row keeps the true relative path, with its "..", and only the place of writing is
    // reduced to the bare name. Joined to the output root as it stands, the path would lead out of
    // it again.
    EXPECT_EQ(prova::generico(r.righe[0].rel), "../altrove/sub/f.pdf.p7m");
    EXPECT_EQ(*r.righe[0].out_path, testo_percorso(t / "radice/ZoMirel_Estratti/f.pdf"));
    // Lists the whole temporary folder and not just the output, so a file written anywhere else
    // would show up.
    EXPECT_EQ(prova::file_sotto(t.percorso()),
              (std::vector<std::string>{"altrove/sub/f.pdf.p7m", "radice/ZoMirel_Estratti/f.pdf"}));
}

TEST(Estrazione, CollegamentiECartelleIllegibili) {
    CartellaTemporanea t;
    prova::scrivi(t / "fuori/segreto.txt", "fuori");
    prova::scrivi(t / "in/vero.txt", "contenuto vero");
    prova::scrivi(t / "in/chiusa/x.txt", "x");
    prova::scrivi(t / "in/illeggibile.txt", "x");
    if (!prova::collegamenti_possibili(t.percorso()) || !prova::togli_permessi(t / "in/chiusa")) {
        GTEST_SKIP() << "servono collegamenti simbolici e file di modo 000, che questo sistema non dà";
    }
    prova::togli_permessi(t / "in/illeggibile.txt");
    sfs::create_symlink(t / "fuori", t / "in/alla_cartella");
    sfs::create_symlink(t / "in/vero.txt", t / "in/al_file.txt");
    sfs::create_symlink(t / "manca.p7m", t / "in/pendente.p7m");

    RisultatoEstrazione r;
    {
        // File modes do not stop a privileged user on Linux, so the batch runs under this guard.
        // The block ends it before the results are read back, and r is declared outside the block
        // to outlive it.
        prova::SenzaScavalcarePermessi senza_privilegi;
        r = riuscito(elabora_cartella(t / "in"));
    }
    auto righe = per_rel(r);
    // The four are al_file.txt, pendente.p7m, illeggibile.txt and vero.txt. The link to a folder
    // is not entered, so fuori/segreto.txt is neither reported nor copied, and the folder that
    // cannot be read adds no row.
    EXPECT_EQ(righe.size(), 4u);
    EXPECT_EQ(righe["al_file.txt"].stato, Stato::COPIATO);
    EXPECT_EQ(prova::leggi(*righe["al_file.txt"].out_path), "contenuto vero");
    // A link to a file is copied as the contents it leads to. The output therefore does not depend
    // on the source tree.
    EXPECT_FALSE(sfs::is_symlink(*righe["al_file.txt"].out_path));
    EXPECT_EQ(righe["pendente.p7m"].stato, Stato::ERRORE);
    // The message names the link itself and not the missing target.
    EXPECT_EQ(righe["pendente.p7m"].dettaglio,
              "Lettura non riuscita: " + testo_percorso(t / "in/pendente.p7m") + ": file o cartella inesistente");
    EXPECT_EQ(righe["illeggibile.txt"].stato, Stato::ERRORE);
    EXPECT_EQ(righe["illeggibile.txt"].dettaglio,
              "Lettura non riuscita: " + testo_percorso(t / "in/illeggibile.txt") + ": permesso negato");
    EXPECT_EQ(righe.count("vero.txt"), 1u);
    EXPECT_EQ(prova::file_sotto(t / "in/ZoMirel_Estratti"), (std::vector<std::string>{"al_file.txt", "vero.txt"}));
}

TEST(Estrazione, CollegamentoPendenteNellUscitaNonVieneSeguito) {
    CartellaTemporanea t;
    scrivi_firmato(t / "a.pdf.p7m", "a");
    sfs::create_directories(t / "ZoMirel_Estratti");
    if (!prova::collegamenti_possibili(t.percorso())) {
        GTEST_SKIP() << "questo utente non può creare collegamenti simbolici";
    }
    // An existence check that follows links reports this name as free, since the target is
    // missing, and an ordinary write through it would create bersaglio. The link must count as a
    // taken name, so the document becomes "a (1).pdf".
    sfs::create_symlink(t / "bersaglio", t / "ZoMirel_Estratti/a.pdf");
    const RisultatoEstrazione r = riuscito(elabora_cartella(t.percorso()));
    ASSERT_EQ(r.righe.size(), 1u);
    EXPECT_EQ(*r.righe[0].out_path, testo_percorso(t / "ZoMirel_Estratti/a (1).pdf"));
    EXPECT_FALSE(sfs::exists(t / "bersaglio"));
}

// A link planted where the derived output root, or a folder the batch
// would write to under it, should be: the batch does not start, and nothing
// is written, neither through the link nor anywhere else. A folder the
// user names himself may be a link.
TEST(Estrazione, CollegamentoAlPostoDiUnaCartellaDiUscita) {
    // The first two cases put the link in place of the output root itself, the others in place of
    // the folder that mirrors in/sub. In the last one the path climbs out of "in" and normalises
    // to scelta/sub: scelta is a real folder chosen by the user, but what lies below it is still
    // checked.
    const struct {
        const char* caso;
        const char* collegamento;  // under the source folder "in"
        bool pendente;
        const char* out_dir;  // under the temporary folder; empty for the derived root
    } casi[] = {
        {"radice derivata", "ZoMirel_Estratti", false, ""},
        {"radice derivata pendente", "ZoMirel_Estratti", true, ""},
        {"sottocartella della radice derivata", "ZoMirel_Estratti/sub", false, ""},
        {"sottocartella di una radice scelta", "../scelta/sub", false, "scelta"},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.caso);
        CartellaTemporanea t;
        if (!prova::collegamenti_possibili(t.percorso())) {
            GTEST_SKIP() << "questo utente non può creare collegamenti simbolici";
        }
        scrivi_firmato(t / "in/a.pdf.p7m", "a");
        scrivi_firmato(t / "in/sub/b.pdf.p7m", "b");
        sfs::create_directories(t / "autostart");
        const sfs::path collegamento = (t / "in" / c.collegamento).lexically_normal();
        sfs::create_directories(collegamento.parent_path());
        sfs::create_directory_symlink(c.pendente ? t / "manca" : t / "autostart", collegamento);
        OpzioniEstrazione o;
        if (*c.out_dir != '\0') o.out_dir = testo_percorso(t / c.out_dir);
        // Taken once everything is set up, so the comparison at the end covers only what the batch
        // did.
        const std::vector<std::string> prima = prova::file_sotto(t.percorso());

        const Esito<RisultatoEstrazione> e = elabora_cartella(t / "in", o);
        // The whole batch is refused, not just the files under the link: with sub linked,
        // a.pdf.p7m would go straight into the root, and it is not written either.
        ASSERT_FALSE(e.ok());
        EXPECT_EQ(e.errore(), "La cartella di uscita è un collegamento: " + testo_percorso(collegamento));
        EXPECT_TRUE(prova::file_sotto(t / "autostart").empty());
        EXPECT_FALSE(sfs::exists(t / "manca"));
        EXPECT_EQ(prova::file_sotto(t.percorso()), prima);
    }
}

TEST(Estrazione, CartellaDiUscitaSceltaCheEUnCollegamento) {
    CartellaTemporanea t;
    scrivi_firmato(t / "in/sub/b.pdf.p7m", "b");
    sfs::create_directories(t / "vera");
    if (!prova::collegamenti_possibili(t.percorso())) {
        GTEST_SKIP() << "questo utente non può creare collegamenti simbolici";
    }
    // Here the link is the chosen root itself, which is accepted and followed: the document ends
    // up in vera/sub. Only folders below the root, or a derived root, are refused when they are
    // links.
    sfs::create_directory_symlink(t / "vera", t / "scelta");
    OpzioniEstrazione o;
    o.out_dir = testo_percorso(t / "scelta");
    const RisultatoEstrazione r = riuscito(elabora_cartella(t / "in", o));
    EXPECT_EQ(r.estratti, 1u) << r.righe.at(0).dettaglio;
    EXPECT_EQ(prova::leggi(t / "vera/sub/b.pdf"), "b");
}

// "x.p7m" beside a folder "x": the mirrored folder keeps the name, the
// document takes the next free one, whatever the order of the two.
TEST(Estrazione, DocumentoAccantoAUnaCartellaDelloStessoNome) {
    for (const bool cartella_prima : {false, true}) {
        SCOPED_TRACE(cartella_prima ? "cartella prima" : "documento prima");
        CartellaTemporanea t;
        scrivi_firmato(t / "in/x.p7m", "documento x");
        prova::scrivi(t / "in/x/dentro.txt", "dentro");
        scrivi_firmato(t / "in/x/y/z.pdf.p7m", "z");
        std::vector<sfs::path> selezione = {t / "in/x.p7m", t / "in/x/dentro.txt", t / "in/x/y/z.pdf.p7m"};
        // Rotating by one moves x.p7m from first to last place, so the folder x is needed before
        // the document and not after it. The expected tree is the same in both orders.
        if (cartella_prima) std::rotate(selezione.begin(), selezione.begin() + 1, selezione.end());
        const RisultatoEstrazione r = riuscito(elabora_files(selezione));
        EXPECT_EQ(r.errori, 0u) << r.righe.at(0).dettaglio << r.righe.at(1).dettaglio;
        const sfs::path uscita = t / "in/ZoMirel_Estratti";
        EXPECT_EQ(prova::file_sotto(uscita), (std::vector<std::string>{"x (1)", "x/dentro.txt", "x/y/z.pdf"}));
        EXPECT_EQ(prova::leggi(uscita / "x (1)"), "documento x");
    }
    CartellaTemporanea t;
    scrivi_firmato(t / "in/x.p7m", "documento x");
    prova::scrivi(t / "in/x/dentro.txt", "dentro");
    // The same clash through a folder scan, which lists x.p7m before anything inside x. The
    // document must not take "x" first, or the folder could no longer be created for dentro.txt,
    // so the folder names have to be known before the first file is written.
    const RisultatoEstrazione r = riuscito(elabora_cartella(t / "in"));
    EXPECT_EQ(r.errori, 0u);
    EXPECT_EQ(prova::file_sotto(t / "in/ZoMirel_Estratti"), (std::vector<std::string>{"x (1)", "x/dentro.txt"}));
}

// Folders nested past the length a path may have: their files are found,
// extracted and copied into an output tree as deep.
TEST(Estrazione, CartelleOltreLaLunghezzaDiUnPercorso) {
    CartellaTemporanea t;
    const std::string livello(200, 'd');
    // Enough levels to pass the limit whatever its value. If it were 4096, this would give 20 + 2
    // = 22 levels of 200 letters plus a separator, or 4422 characters. The ASSERT below confirms
    // it.
    const int LIVELLI = static_cast<int>(prova::PERCORSO_MASSIMO / livello.size()) + 2;
    sfs::create_directories(t / "in");
    const Byte firmato_in_fondo = firmato("in fondo");
    const std::string rel = prova::crea_in_profondita(t / "in", livello, LIVELLI, "fondo.pdf.p7m",
                                                      std::string(firmato_in_fondo.begin(), firmato_in_fondo.end()));
    ASSERT_GT(testo_percorso(t / "in" / rel).size(), prova::PERCORSO_MASSIMO);

    const RisultatoEstrazione r = riuscito(elabora_cartella(t / "in"));
    ASSERT_EQ(r.righe.size(), 1u);
    EXPECT_EQ(prova::generico(r.righe[0].rel), rel + "fondo.pdf.p7m");
    EXPECT_EQ(r.righe[0].stato, Stato::ESTRATTO) << r.righe[0].dettaglio;
    EXPECT_EQ(r.righe[0].out_path, testo_percorso(t / ("in/ZoMirel_Estratti/" + rel + "fondo.pdf")));
    // Read back through the engine's own opener, because an ordinary open of the whole path fails
    // past the limit. The 8 bytes expected are the length of "in fondo".
    const Esito<fs::Sorgente> scritto = fs::apri_sorgente(*r.righe[0].out_path);
    ASSERT_TRUE(scritto.ok()) << scritto.errore();
    EXPECT_EQ(scritto.valore().dimensione(), 8);

    prova::svuota_in_profondita(t.percorso());
}

// Names from other systems: letters past ASCII, names Windows keeps for
// its devices or cuts at a trailing dot, two documents of one name (past
// ASCII) and two whose names differ only in case, a path past 260
// characters. Each document is written under the name the system keeps for
// it, or a numbered one where that is taken; none overwrites another.
TEST(Estrazione, NomiFuoriAsciiRiservatiELunghi) {
    const std::string lunga = std::string(120, 'l') + "/" + std::string(120, 'm');
    const bool windows = sfs::path::preferred_separator != '/';
    // conteso marks the cases whose document name collides with another's. The two .xml envelopes
    // differ only by a second .p7m and collide on any system, while Fattura.pdf and FATTURA.PDF
    // are expected to collide only on Windows, where case does not tell names apart.
    const struct {
        std::string sorgente;
        std::string cartella;   // of the document, under the output root
        std::string documento;  // as the envelope names it
        bool conteso = false;   // another case's document has the same name here
    } casi[] = {
        {"cart\u00e8/\u03a9\u03bc\u03ad\u03b3\u03b1 \u6587.xml.p7m", "cart\u00e8",
         "\u03a9\u03bc\u03ad\u03b3\u03b1 \u6587.xml", true},
        {"CON.p7m", "", "CON"},
        {"aux.pdf.p7m", "", "aux.pdf"},
        {"nome..p7m", "", "nome."},
        {"caso/Fattura.pdf.p7m", "caso", "Fattura.pdf", windows},
        {"cart\u00e8/\u03a9\u03bc\u03ad\u03b3\u03b1 \u6587.xml.p7m.p7m", "cart\u00e8",
         "\u03a9\u03bc\u03ad\u03b3\u03b1 \u6587.xml", true},
        {"caso/FATTURA.PDF.p7m.p7m", "caso", "FATTURA.PDF", windows},
        {lunga + "/documento.pdf.p7m", lunga, "documento.pdf"},
    };
    CartellaTemporanea t;
    for (const auto& c : casi) {
        // Each document contains its own source path, so reading an output file back shows which
        // envelope it came from and reveals an overwrite. The extended form is needed because
        // lunga alone has 241 characters, which the file name and the temporary folder bring past
        // 260.
        prova::scrivi(prova::percorso_esteso(t / ("in/" + c.sorgente)), firmato(c.sorgente));
    }
    const RisultatoEstrazione r = riuscito(elabora_cartella(t / "in"));
    std::string descrizione;
    for (const RigaRisultato& riga : r.righe) {
        descrizione += riga.rel + ": " + riga.dettaglio + "\n";
    }
    EXPECT_EQ(r.estratti, std::size(casi)) << descrizione;
    auto righe = per_rel(r);
    std::set<std::string> scritti;
    std::size_t contesi_col_proprio_nome = 0;
    for (const auto& c : casi) {
        SCOPED_TRACE(c.sorgente);
        const RigaRisultato& riga = righe[c.sorgente];
        EXPECT_EQ(riga.stato, Stato::ESTRATTO) << riga.dettaglio;
        if (!riga.out_path) {
            continue;
        }
        const sfs::path scritto = percorso_da_testo(*riga.out_path);
        const std::string cartella = "in/ZoMirel_Estratti" + (c.cartella.empty() ? "" : "/" + c.cartella);
        EXPECT_EQ(scritto.parent_path(), t / cartella);
        EXPECT_EQ(prova::leggi(prova::percorso_esteso(scritto)), c.sorgente);
        // The key is meant to be equal for names that the system takes for the same, so a second
        // insert that fails means two rows claim one file, even if their spelling differs.
        EXPECT_TRUE(scritti.insert(chiave_nome(*riga.out_path)).second) << "un altro documento ha lo stesso nome";
        const std::string nome = testo_percorso(scritto.filename());
        if (c.conteso) {
            // Adds 1 when the document kept its own name. Which one of a pair does so depends on
            // the listing order, so only the sum is checked after the loop: one pair on Linux, two
            // on Windows.
            contesi_col_proprio_nome += nome == nome_di_sistema(c.documento);
        } else {
            EXPECT_EQ(nome, nome_di_sistema(c.documento));
        }
    }
    EXPECT_EQ(contesi_col_proprio_nome, windows ? 2u : 1u) << "in ogni coppia uno solo tiene il nome";
}

TEST(Estrazione, CartellaDiUscitaNonCreabile) {
    CartellaTemporanea t;
    prova::scrivi(t / "in/a.txt", "x");
    prova::scrivi(t / "file", "x");
    OpzioniEstrazione o;
    // "file" is a regular file, so no folder can be created below it. The failure comes before the
    // first source is handled, and the callback must not have been called.
    o.out_dir = testo_percorso(t / "file/uscita");
    bool chiamata = false;
    o.progress_callback = [&](std::size_t, std::size_t, const std::string&) { chiamata = true; };
    const Esito<RisultatoEstrazione> e = elabora_cartella(t / "in", o);
    ASSERT_FALSE(e.ok());
    // Linux names the folder asked for; Windows, which reports only that the
    // path is not found, the file that stands where a folder should be.
    const sfs::path nominato = sfs::path::preferred_separator == '/' ? t / "file/uscita" : t / "file";
    EXPECT_EQ(e.errore(), "Creazione cartella non riuscita: " + testo_percorso(nominato) + ": non è una cartella");
    EXPECT_FALSE(chiamata);
}

// Large envelopes are mapped; a document that lies in the file is copied
// from it, one decoded into memory (base64 text, encoded once or twice) is
// written from there. All must match.
TEST(Estrazione, BusteGrandi) {
    Byte documento(9u << 20);
    // Varied bytes and not one repeated value, so that a chunk that is shifted, repeated or left
    // out changes the result.
    for (std::size_t i = 0; i < documento.size(); ++i) documento[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    prova::OpzioniFirma in_streaming;
    in_streaming.streaming = true;
    const Byte der = prova::firma(documento);
    // A precondition of the test: below this threshold the envelopes would not be mapped, and the
    // test would pass without touching that path.
    ASSERT_GE(der.size(), fs::SOGLIA_MAPPATURA);
    CartellaTemporanea t;
    prova::scrivi(t / "der.bin.p7m", der);
    prova::scrivi(t / "base64.bin.p7m", prova::base64_a_righe(der, 64, "\r\n"));
    // The envelope is encoded to base64 lines, and that text is encoded again as PEM, so two
    // layers must come off before the signature can be read.
    prova::scrivi(t / "base64_due_volte.bin.p7m", prova::pem(prova::bytes(prova::base64_a_righe(der, 76, "\n"))));
    prova::scrivi(t / "ber.bin.p7m", prova::firma(documento, in_streaming));
    const RisultatoEstrazione r = riuscito(elabora_cartella(t.percorso()));
    ASSERT_EQ(r.righe.size(), 4u);
    for (const RigaRisultato& riga : r.righe) {
        SCOPED_TRACE(riga.rel);
        ASSERT_EQ(riga.stato, Stato::ESTRATTO) << riga.dettaglio;
        EXPECT_TRUE(prova::leggi_byte(*riga.out_path) == documento);
        EXPECT_EQ(riga.firme, std::vector<InfoFirma>{FIRMA_PREDEFINITA});
    }
}

TEST(Estrazione, ScritturaInterrottaNonLasciaFileTroncati) {
    CartellaTemporanea t;
    // The sources are written before the limit takes effect, since it applies to the whole process
    // and would stop these writes as well. They cover a small envelope, one large enough to be
    // mapped and a plain copy, all above the 16 KiB limit; minimo.txt has 14 bytes and fits.
    scrivi_firmato(t / "piccolo.pdf.p7m", std::string(64 << 10, 'p'));
    prova::scrivi(t / "grande.bin.p7m", firmato(std::string(9 << 20, 'g')));
    prova::scrivi(t / "copia.bin", std::string(64 << 10, 'c'));
    prova::scrivi(t / "minimo.txt", "sta nel limite");
    RisultatoEstrazione r;
    {
        const prova::LimiteDeiFile limite(16 << 10);
        if (!limite.attivo()) {
            GTEST_SKIP() << "questo sistema non limita la dimensione dei file di un processo";
        }
        r = riuscito(elabora_cartella(t.percorso()));
    }
    auto righe = per_rel(r);
    for (const char* rel : {"piccolo.pdf.p7m", "grande.bin.p7m", "copia.bin"}) {
        SCOPED_TRACE(rel);
        EXPECT_EQ(righe[rel].stato, Stato::ERRORE);
        EXPECT_TRUE(righe[rel].dettaglio.ends_with(": file troppo grande")) << righe[rel].dettaglio;
        EXPECT_FALSE(righe[rel].out_path);
    }
    EXPECT_EQ(righe["minimo.txt"].stato, Stato::COPIATO);
    // The list must hold the one file that fitted. A truncated document, or a temporary file left
    // behind under another name, would appear in it.
    EXPECT_EQ(prova::file_sotto(t / "ZoMirel_Estratti"), std::vector<std::string>{"minimo.txt"});
}

// Access times older than the modification time would be refreshed by an
// ordinary read on a relatime mount, so a read that touches them shows.
TEST(Estrazione, SorgentiNonCambiano) {
    CartellaTemporanea t;
    const Byte der = firmato("documento");
    prova::scrivi(t / "in/der.pdf.p7m", der);
    prova::scrivi(t / "in/testo.pdf.p7m", prova::pem(der));
    prova::scrivi(t / "in/sub/grande.bin.p7m", firmato(std::string(9 << 20, 'g')));
    prova::scrivi(t / "in/sub/rotto.p7m", "non una busta");
    prova::scrivi(t / "in/nota.txt", "nota");
    prova::scrivi(t / "in/sola_lettura.txt", "fisso");
    prova::imposta_modo(t / "in/sola_lettura.txt", 0444);
    prova::imposta_modo(t / "in/der.pdf.p7m", 0600);
    // Contents first: reading them here would move the access times.
    std::map<std::string, Byte> byte_prima;
    std::map<std::string, std::string> stato_prima;
    for (const std::string& rel : prova::file_sotto(t / "in")) {
        byte_prima[rel] = prova::leggi_byte(t / "in" / rel);
        // Times in nanoseconds, with the access 500 seconds older than the modification. Both are
        // multiples of 100 ns, the step of Windows file times, so they are not rounded there. They
        // are set after the contents are read and before the state is recorded.
        prova::imposta_tempi(t / "in" / rel, 1000000000'123456700, 1000000500'987654300);
        stato_prima[rel] = prova::stato_file(t / "in" / rel, !prova::sotto_wine());
    }
    const RisultatoEstrazione r = riuscito(elabora_cartella(t / "in"));
    // der, testo and grande are extracted, nota and sola_lettura are copied, and rotto fails. The
    // check on the sources thus covers success, plain copying and failure alike.
    EXPECT_EQ(r.estratti, 3u);
    EXPECT_EQ(r.copiati, 2u);
    EXPECT_EQ(r.errori, 1u);
    for (const auto& [rel, stato] : stato_prima) {
        SCOPED_TRACE(rel);
        // The state is compared before the contents are read again, because that read could itself
        // move the access time.
        EXPECT_EQ(prova::stato_file(t / "in" / rel, !prova::sotto_wine()), stato);
        EXPECT_TRUE(prova::leggi_byte(t / "in" / rel) == byte_prima[rel]);
    }
}

TEST(Estrazione, CopiaConPermessiTempiEAttributi) {
    CartellaTemporanea t;
    prova::scrivi(t / "script.sh", "#!/bin/sh\n");
    // The results of these two calls tell whether the system accepted the mode and the attribute.
    // The matching checks at the end run only where it did.
    const bool con_modo = prova::imposta_modo(t / "script.sh", 04751);
    const bool con_attributi = prova::imposta_attributo(t / "script.sh", "user.zomirel.prova", "valore");
    const std::int64_t accesso = 1200000000'111111100, modifica = 1300000000'999999900;
    prova::imposta_tempi(t / "script.sh", accesso, modifica);

    const RisultatoEstrazione r = riuscito(elabora_cartella(t.percorso()));
    ASSERT_EQ(r.copiati, 1u);
    const sfs::path copia = percorso_da_testo(*r.righe[0].out_path);
    if (!prova::sotto_wine()) {
        // The times are checked before leggi opens the copy, since reading it could change the
        // access time.
        EXPECT_EQ(prova::tempi_file(copia).first, accesso);
    }
    EXPECT_EQ(prova::tempi_file(copia).second, modifica);
    EXPECT_EQ(prova::leggi(copia), "#!/bin/sh\n");
    // Set-user-ID is not carried to a copy owned by someone else.
    if (con_modo) {
        // The mask keeps the special bits as well as the permissions, so a set-user-ID bit that
        // survived would show: 04751 on the source must become exactly 0751 on the copy.
        EXPECT_EQ(prova::modo(copia) & 07777, 0751u);
    }
    if (con_attributi) {
        EXPECT_EQ(prova::attributo(copia, "user.zomirel.prova"), "valore");
    }
}

}  // namespace
}  // namespace zomirel
