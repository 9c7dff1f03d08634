// Faults during a batch: a full disk, writes and closes that fail, an output
// folder that goes away or becomes read-only half-way. The file hit gets an
// "ERRORE" row and leaves no truncated document; the batch goes on with the
// next file and its counts add up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/file_sistema.h"
#include "tests/robustezza/figlio.h"
#include "tests/robustezza/lotto.h"
#include "tests/support/fixtures.h"

namespace zomirel {
namespace {

namespace sfs = std::filesystem;
using prova::Byte;
using prova::CartellaTemporanea;

Byte documento_di(std::size_t dimensione, char riempitivo) {
    Byte d(dimensione);
    for (std::size_t i = 0; i < dimensione; ++i) d[i] = static_cast<std::uint8_t>(riempitivo + i % 7);
    return d;
}

// A file of the batch: its name, what it holds, and the output it should give.
struct FileProva {
    std::string nome;
    std::string scritto;  // name of the document or copy
    Byte uscita;          // its bytes
    bool firmato;
};

FileProva firmato(const std::string& nome_documento, std::size_t dimensione, char riempitivo) {
    return {nome_documento + ".p7m", nome_documento, documento_di(dimensione, riempitivo), true};
}

FileProva semplice(const std::string& nome, std::size_t dimensione, char riempitivo) {
    return {nome, nome, documento_di(dimensione, riempitivo), false};
}

std::vector<sfs::path> scrivi_sorgenti(const sfs::path& cartella, const std::vector<FileProva>& files) {
    std::vector<sfs::path> percorsi;
    for (const FileProva& f : files) {
        percorsi.push_back(cartella / f.nome);
        prova::scrivi(percorsi.back(), f.firmato ? prova::firma(f.uscita) : f.uscita);
    }
    return percorsi;
}

// Unmounts on the way out, also when an assertion ends the test early.
class Montaggio {
public:
    explicit Montaggio(const sfs::path& dove) : dove_(dove) {}
    ~Montaggio() { ::umount2(dove_.c_str(), MNT_DETACH); }

private:
    sfs::path dove_;
};

// The output on a tmpfs of 1 MiB, mounted in a mount namespace of the test's
// own so that nothing outlives the process. A document that does not fit is
// removed, which gives its space back to the next file.
TEST(Guasti, DiscoPienoDuranteLEstrazione) {
    if (::geteuid() != 0) GTEST_SKIP() << "montare un file system richiede l'amministratore";
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        GTEST_SKIP() << "spazio dei montaggi non disponibile: " << std::strerror(errno);
    }
    CartellaTemporanea t;
    sfs::create_directories(t / "disco");
    if (::mount("tmpfs", (t / "disco").c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "tmpfs non montabile: " << std::strerror(errno);
    }
    const Montaggio montaggio(t / "disco");
    const std::vector<FileProva> files = {
        firmato("primo.pdf", 300 << 10, 'a'), firmato("troppo.pdf", 2 << 20, 'b'),  // written from memory
        firmato("enorme.bin", 9 << 20, 'c'),                                        // copied from the mapped envelope
        semplice("copia.bin", 2 << 20, 'd'),  firmato("secondo.pdf", 300 << 10, 'e'), semplice("nota.txt", 100, 'f'),
    };
    const std::vector<sfs::path> selezione = scrivi_sorgenti(t / "in", files);
    OpzioniEstrazione o;
    o.out_dir = (t / "disco/uscita").native();
    const RisultatoEstrazione r = prova::riuscito(elabora_files(selezione, o));

    const std::vector<std::string> stati_attesi = {"ESTRATTO", "ERRORE", "ERRORE", "ERRORE", "ESTRATTO", "COPIATO"};
    ASSERT_EQ(r.righe.size(), files.size());
    std::vector<std::string> scritti;
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].nome);
        const RigaRisultato& riga = r.righe[i];
        EXPECT_EQ(nome_stato(riga.stato), stati_attesi[i]) << riga.dettaglio;
        if (riga.stato == Stato::ERRORE) {
            EXPECT_TRUE(riga.dettaglio.ends_with(": spazio esaurito sul disco")) << riga.dettaglio;
            EXPECT_FALSE(riga.out_path);
        } else {
            scritti.push_back(files[i].scritto);
            EXPECT_TRUE(prova::leggi_byte(t / "disco/uscita" / files[i].scritto) == files[i].uscita);
        }
    }
    std::sort(scritti.begin(), scritti.end());
    EXPECT_EQ(prova::file_sotto(t / "disco/uscita"), scritti);
    EXPECT_EQ(r.estratti, 2u);
    EXPECT_EQ(r.copiati, 1u);
    EXPECT_EQ(r.errori, 3u);
}

struct CasoShim {
    const char* nome;
    std::vector<std::string> ambiente;
    std::vector<bool> riesce;  // per file of the batch below
    const char* causa;         // how the message of the failing rows ends
};

// The command-line tool under a library that makes its writes fail: every
// way out of a write (write, the kernel copy, the close that reports a
// late error) ends in an "ERRORE" row with no file left behind.
TEST(Guasti, ScrittureCheFallisconoNelloStrumento) {
    const std::vector<FileProva> files = {
        firmato("piccolo.txt", 1000, 'a'),    firmato("medio.pdf", 64 << 10, 'b'),  // written from memory
        firmato("grande.bin", 9 << 20, 'c'),   // off a page boundary in the envelope: copied by blocks
        semplice("copia.bin", 64 << 10, 'd'),  // copied in the kernel, as the next
        semplice("ultimo.txt", 100, 'e'),
    };
    const std::string dopo_4_kib = "ZOMIREL_GUASTO_BYTE=4096";
    const CasoShim casi[] = {
        {"write fallisce dopo 4 KiB",
         {"ZOMIREL_GUASTO_MODO=scrittura", dopo_4_kib, "ZOMIREL_GUASTO_ERRNO=5"},
         {true, false, false, false, true},
         ": errore di lettura o scrittura sul dispositivo"},
        {"disco pieno dopo 4 KiB",
         {"ZOMIREL_GUASTO_MODO=scrittura", dopo_4_kib, "ZOMIREL_GUASTO_ERRNO=28"},
         {true, false, false, false, true},
         ": spazio esaurito sul disco"},
        {"copia nel kernel non disponibile",
         {"ZOMIREL_GUASTO_MODO=copia", "ZOMIREL_GUASTO_ERRNO=18"},
         {true, true, true, true, true},
         ""},
        {"copia nel kernel senza spazio",
         {"ZOMIREL_GUASTO_MODO=copia", "ZOMIREL_GUASTO_ERRNO=28"},
         {true, true, true, false, false},
         ": spazio esaurito sul disco"},
        {"chiusura con errore tardivo",
         {"ZOMIREL_GUASTO_MODO=chiusura", "ZOMIREL_GUASTO_ERRNO=5"},
         {false, false, false, false, false},
         ": errore di lettura o scrittura sul dispositivo"},
    };
    CartellaTemporanea t;
    const std::vector<sfs::path> selezione = scrivi_sorgenti(t / "in", files);
    for (const CasoShim& caso : casi) {
        SCOPED_TRACE(caso.nome);
        const sfs::path uscita = t / "uscita" / caso.nome;
        sfs::create_directories(uscita);
        std::vector<std::string> argomenti = {ZOMIREL_ESTRAI, "--json", "--out", uscita.native()};
        for (const sfs::path& p : selezione) argomenti.push_back(p.native());
        prova::OpzioniFiglio opzioni;
        opzioni.ambiente = caso.ambiente;
        opzioni.ambiente.push_back(std::string("LD_PRELOAD=") + ZOMIREL_PRECARICA_GUASTO);
        opzioni.ambiente.push_back("ZOMIREL_GUASTO_CARTELLA=" + sfs::canonical(uscita).native());
        const prova::Esecuzione e = prova::esegui(argomenti, opzioni);

        const std::size_t riusciti = static_cast<std::size_t>(std::count(caso.riesce.begin(), caso.riesce.end(), true));
        EXPECT_EQ(e.codice, riusciti == files.size() ? 0 : 1) << e.errori;
        const nlohmann::json j = nlohmann::json::parse(e.uscita);
        ASSERT_EQ(j["righe"].size(), files.size());
        std::vector<std::string> scritti;
        std::size_t estratti = 0, copiati = 0;
        for (std::size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE(files[i].nome);
            const nlohmann::json& riga = j["righe"][i];
            if (!caso.riesce[i]) {
                EXPECT_EQ(riga["stato"], "ERRORE");
                const std::string dettaglio = riga["dettaglio"];
                EXPECT_TRUE(dettaglio.ends_with(caso.causa)) << dettaglio;
                EXPECT_NE(dettaglio.find(uscita.native()), std::string::npos) << dettaglio;
                EXPECT_TRUE(riga["out_path"].is_null());
                continue;
            }
            EXPECT_EQ(riga["stato"], files[i].firmato ? "ESTRATTO" : "COPIATO") << riga["dettaglio"];
            (files[i].firmato ? estratti : copiati) += 1;
            scritti.push_back(files[i].scritto);
            EXPECT_TRUE(prova::leggi_byte(uscita / files[i].scritto) == files[i].uscita);
        }
        std::sort(scritti.begin(), scritti.end());
        EXPECT_EQ(prova::file_sotto(uscita), scritti);
        EXPECT_EQ(j["estratti"], estratti);
        EXPECT_EQ(j["copiati"], copiati);
        EXPECT_EQ(j["errori"], files.size() - riusciti);
    }
}

struct CasoSorgente {
    const char* nome;
    std::vector<std::string> ambiente;
    const char* causa;  // how the message of the large file's row ends, after its path
    bool tagliata;      // whether the source is shorter afterwards
};

// A large source is mapped and its document copied from the file. Another
// program cutting it short while the batch reads it must not end the
// process (SIGBUS), nor may a read that fails half-way through the copy
// leave a document made of what was read: the row says what happened and
// the batch goes on.
TEST(Guasti, SorgenteCheCedeMentreSiLegge) {
    const std::vector<FileProva> files = {
        firmato("grande.bin", 9 << 20, 'c'),
        firmato("ultimo.txt", 100, 'e'),
    };
    const CasoSorgente casi[] = {
        {"tagliata", {"ZOMIREL_GUASTO_MODO=taglio"}, "il file è cambiato durante la lettura", true},
        {"illeggibile",
         {"ZOMIREL_GUASTO_MODO=lettura", "ZOMIREL_GUASTO_ERRNO=5"},
         "errore di lettura o scrittura sul dispositivo",
         false},
    };
    for (const CasoSorgente& caso : casi) {
        SCOPED_TRACE(caso.nome);
        CartellaTemporanea t;
        const std::vector<sfs::path> selezione = scrivi_sorgenti(t / "in", files);
        const std::uintmax_t dimensione = sfs::file_size(selezione[0]);
        const sfs::path uscita = t / "uscita";
        std::vector<std::string> argomenti = {ZOMIREL_ESTRAI, "--json", "--out", uscita.native()};
        for (const sfs::path& p : selezione) argomenti.push_back(p.native());
        prova::OpzioniFiglio opzioni;
        opzioni.ambiente = caso.ambiente;
        opzioni.ambiente.push_back(std::string("LD_PRELOAD=") + ZOMIREL_PRECARICA_GUASTO);
        opzioni.ambiente.push_back("ZOMIREL_GUASTO_BYTE=5000");
        opzioni.ambiente.push_back("ZOMIREL_GUASTO_CARTELLA=" + sfs::canonical(t / "in").native());
        const prova::Esecuzione e = prova::esegui(argomenti, opzioni);

        ASSERT_EQ(e.codice, 1) << e.errori;
        const nlohmann::json j = nlohmann::json::parse(e.uscita);
        ASSERT_EQ(j["righe"].size(), 2u);
        EXPECT_EQ(j["righe"][0]["stato"], "ERRORE");
        EXPECT_EQ(j["righe"][0]["dettaglio"], "Lettura non riuscita: " + selezione[0].native() + ": " + caso.causa);
        EXPECT_EQ(j["righe"][1]["stato"], "ESTRATTO");
        EXPECT_EQ(prova::file_sotto(uscita), std::vector<std::string>{"ultimo.txt"});
        EXPECT_EQ(sfs::file_size(selezione[0]), caso.tagliata ? 5000u : dimensione);
    }
}

struct CasoUscita {
    const char* nome;
    void (*guasto)(const sfs::path& uscita);  // done after the first file
    std::vector<std::string> stati;           // of the four files, in order
    std::vector<std::string> dettagli;        // "" or how the message of an ERRORE row ends
    std::vector<std::string> rimasti;         // files under the output root afterwards
};

// The output root is taken away or changed while the batch runs, between
// its first and second file, through the progress callback.
TEST(Guasti, CartellaDiUscitaToltaOBloccataDuranteIlLotto) {
    const std::string negato = ": permesso negato";
    const std::string non_cartella = ": non è una cartella";
    const CasoUscita casi[] = {
        {"rimossa",
         [](const sfs::path& u) { sfs::remove_all(u); },
         {"ESTRATTO", "ESTRATTO", "ESTRATTO", "COPIATO"},
         {"", "", "", ""},
         {"c.pdf", "d.txt", "sub/b.pdf"}},
        {"sottocartella rimossa",
         [](const sfs::path& u) { sfs::remove_all(u / "sub"); },
         {"ESTRATTO", "ESTRATTO", "ESTRATTO", "COPIATO"},
         {"", "", "", ""},
         {"c.pdf", "d.txt", "sub/b.pdf"}},
        {"resa di sola lettura",
         [](const sfs::path& u) { ::chmod(u.c_str(), 0555); },
         {"ESTRATTO", "ESTRATTO", "ERRORE", "ERRORE"},
         {"", "", negato, negato},
         {"sub/a.pdf", "sub/b.pdf"}},
        {"sostituita da un file",
         [](const sfs::path& u) {
             sfs::remove_all(u);
             prova::scrivi(u, "al posto");
         },
         {"ESTRATTO", "ERRORE", "ERRORE", "ERRORE"},
         {"", non_cartella, non_cartella, non_cartella},
         {}},
    };
    for (const CasoUscita& caso : casi) {
        SCOPED_TRACE(caso.nome);
        CartellaTemporanea t;
        // Two files for one folder, then two for another.
        const std::vector<sfs::path> selezione = {t / "in/sub/a.pdf.p7m", t / "in/sub/b.pdf.p7m", t / "in/c.pdf.p7m",
                                                  t / "in/d.txt"};
        for (const sfs::path& p : selezione) {
            const std::string nome = p.filename().native();
            prova::scrivi(p, nome.ends_with(".p7m") ? prova::firma(prova::bytes(nome)) : prova::bytes(nome));
        }
        const sfs::path uscita = t / "in/ZoMirel_Estratti";
        OpzioniEstrazione o;
        o.progress_callback = [&](std::size_t i, std::size_t, const std::string&) {
            if (i == 1) caso.guasto(uscita);
        };
        RisultatoEstrazione r;
        {
            prova::SenzaScavalcarePermessi senza_privilegi;
            r = prova::riuscito(elabora_files(selezione, o));
        }
        ASSERT_EQ(r.righe.size(), 4u);
        std::size_t errori = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(r.righe[i].rel);
            EXPECT_EQ(nome_stato(r.righe[i].stato), caso.stati[i]) << r.righe[i].dettaglio;
            EXPECT_TRUE(r.righe[i].dettaglio.ends_with(caso.dettagli[i])) << r.righe[i].dettaglio;
            errori += r.righe[i].stato == Stato::ERRORE;
        }
        EXPECT_EQ(r.errori, errori);
        EXPECT_EQ(r.estratti + r.copiati + r.errori, 4u);
        ::chmod(uscita.c_str(), 0755);
        if (sfs::is_directory(uscita)) {
            EXPECT_EQ(prova::file_sotto(uscita), caso.rimasti);
        } else {
            EXPECT_TRUE(caso.rimasti.empty());
            EXPECT_EQ(prova::leggi(uscita), "al posto");
        }
    }
}

// Waits, for at most ten seconds, until a file under `cartella` holds
// `byte` bytes.
bool attendi_file_di(const sfs::path& cartella, std::uintmax_t byte) {
    for (int prova = 0; prova < 10000; ++prova) {
        std::error_code errore;
        for (sfs::recursive_directory_iterator it(cartella, errore), fine; !errore && it != fine;
             it.increment(errore)) {
            if (it->is_regular_file(errore) && it->file_size(errore) == byte) return true;
        }
        ::usleep(1000);
    }
    return false;
}

// The tool killed while it writes a document: only whole documents carry a
// document's name. The next run into the folder writes the document under
// its own name and removes the leftover, but neither a temporary file that
// a running batch holds nor a name outside the program's pattern.
TEST(Guasti, UccisoMentreScriveNonLasciaDocumentiTroncati) {
    const std::vector<FileProva> files = {
        firmato("primo.pdf", 1000, 'p'),
        firmato("grande.bin", 200 << 10, 'g'),
    };
    CartellaTemporanea t;
    const std::vector<sfs::path> selezione = scrivi_sorgenti(t / "in", files);
    const sfs::path uscita = t / "uscita";
    sfs::create_directories(uscita);
    std::vector<std::string> argomenti = {ZOMIREL_ESTRAI, "--out", uscita.native()};
    for (const sfs::path& p : selezione) argomenti.push_back(p.native());
    prova::OpzioniFiglio opzioni;
    opzioni.ambiente = {std::string("LD_PRELOAD=") + ZOMIREL_PRECARICA_GUASTO, "ZOMIREL_GUASTO_MODO=sosta",
                        "ZOMIREL_GUASTO_BYTE=20000", "ZOMIREL_GUASTO_CARTELLA=" + sfs::canonical(uscita).native()};
    const pid_t pid = prova::avvia(argomenti, opzioni);
    const bool a_meta = attendi_file_di(uscita, 20000);
    ::kill(pid, SIGKILL);
    prova::attendi(pid);
    ASSERT_TRUE(a_meta) << "il documento grande non è mai arrivato a metà";

    std::vector<std::string> lasciati = prova::file_sotto(uscita);
    ASSERT_EQ(lasciati.size(), 2u);
    EXPECT_TRUE(fs::e_nome_temporaneo(lasciati[0])) << lasciati[0];
    EXPECT_EQ(lasciati[1], "primo.pdf");
    EXPECT_TRUE(prova::leggi_byte(uscita / "primo.pdf") == files[0].uscita);

    // Another batch writing into the folder holds its temporary file locked.
    const sfs::path tenuto = uscita / ".zomirel-999999-1.tmp";
    prova::scrivi(tenuto, "di un lotto in corso");
    const fs::Descrittore fd_tenuto(::open(tenuto.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(fd_tenuto.get(), LOCK_EX), 0);
    prova::scrivi(uscita / ".zomirel-1-2.tmp.pdf", "di qualcun altro");

    const prova::Esecuzione e = prova::esegui({ZOMIREL_ESTRAI, "--out", uscita.native(), selezione[1].native()});
    EXPECT_EQ(e.codice, 0) << e.errori;
    EXPECT_EQ(prova::file_sotto(uscita),
              (std::vector<std::string>{".zomirel-1-2.tmp.pdf", ".zomirel-999999-1.tmp", "grande.bin", "primo.pdf"}));
    EXPECT_TRUE(prova::leggi_byte(uscita / "grande.bin") == files[1].uscita);
}

}  // namespace
}  // namespace zomirel
