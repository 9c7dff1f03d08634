// The command-line tool run as a separate process: exit codes, the lines
// it prints and the shape of its JSON.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/engine/albero_prova.h"
#include "tests/support/fixtures.h"

// Each test fills a temporary folder, runs the tool on it through esegui and compares the exit
// code, the captured text and the files left behind. Text output is searched for whole lines,
// while JSON output is parsed and compared by key. The expected exit code is 0 when all went well,
// 1 when a file could not be extracted and 2 when the arguments cannot be used. The child process
// receives the environment declared here unchanged.
extern char** environ;

namespace zomirel {
namespace {

namespace sfs = std::filesystem;
using nlohmann::ordered_json;
using prova::CartellaTemporanea;

// The code stays -1 when the process could not be started or was ended by a signal, so it never
// matches an expected exit code.
struct Esecuzione {
    int codice = -1;
    std::string out;
    std::string err;
};

// Reads in binary mode so that bytes arrive unchanged. A file that cannot be opened gives an empty
// string, not an error.
std::string contenuto(const sfs::path& percorso) {
    std::ifstream in(percorso, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the tool with standard output and error sent to files, so neither
// can fill a pipe and stall it.
Esecuzione esegui(const CartellaTemporanea& t, std::vector<std::string> argomenti) {
    // The program path must come first, as argv[0]. The list was passed by value, so the caller's
    // copy does not change.
    argomenti.insert(argomenti.begin(), ZOMIREL_ESTRAI);
    std::vector<char*> argv;
    // These pointers lead into the strings of argomenti, so that vector must not grow or change
    // until the process has been started.
    for (std::string& a : argomenti) argv.push_back(a.data());
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    // Both files sit directly in the temporary folder, while the tests pass the tool paths below
    // it or single files, so the captured output is never among its inputs.
    const sfs::path out = t / ".stdout", err = t / ".stderr";
    posix_spawn_file_actions_t azioni;
    posix_spawn_file_actions_init(&azioni);
    // The files are opened in the child before the program starts, and truncated so that nothing
    // of an earlier run remains.
    posix_spawn_file_actions_addopen(&azioni, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&azioni, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // posix_spawn takes a path and does not search PATH. It returns the error number itself, with
    // 0 for success.
    const int avvio = posix_spawn(&pid, argv[0], &azioni, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&azioni);
    Esecuzione e;
    if (avvio != 0) return e;
    int stato = 0;
    ::waitpid(pid, &stato, 0);
    // The exit status has a meaning only after a normal exit, which WIFEXITED tells.
    e.codice = WIFEXITED(stato) ? WEXITSTATUS(stato) : -1;
    // Read only after waitpid has returned, when the child has finished writing.
    e.out = contenuto(out);
    e.err = contenuto(err);
    sfs::remove(out);
    sfs::remove(err);
    return e;
}

// An ordered_json keeps the keys in the order in which they were parsed. A plain json object would
// sort them, and the order printed by the tool could not be checked.
std::vector<std::string> chiavi(const ordered_json& oggetto) {
    std::vector<std::string> k;
    for (const auto& [chiave, valore] : oggetto.items()) k.push_back(chiave);
    return k;
}

// One file can be extracted and the other is not signed data, so the exit code is 1, yet standard
// output still holds a complete JSON object with a row for each.
TEST(RigaDiComando, JsonConTutteLeChiaviInOrdine) {
    CartellaTemporanea t;
    prova::scrivi(t / "in/buono.pdf.p7m", prova::firma(prova::bytes("pdf")));
    prova::scrivi(t / "in/rotto.p7m", prova::cifra(prova::bytes("x")));
    const Esecuzione e = esegui(t, {"--json", (t / "in").native()});
    EXPECT_EQ(e.codice, 1) << e.err;
    const ordered_json j = ordered_json::parse(e.out);
    EXPECT_EQ(chiavi(j), (std::vector<std::string>{"percorso_uscita", "cartella_origine", "righe", "estratti",
                                                    "copiati", "saltati", "errori", "totale", "annullato"}));
    EXPECT_EQ(j["percorso_uscita"], (t / "in/ZoMirel_Estratti").native());
    EXPECT_EQ(j["cartella_origine"], (t / "in").native());
    EXPECT_EQ(j["estratti"], 1);
    EXPECT_EQ(j["errori"], 1);
    EXPECT_EQ(j["totale"], 2);
    EXPECT_EQ(j["annullato"], false);
    ASSERT_EQ(j["righe"].size(), 2u);
    for (const ordered_json& riga : j["righe"]) {
        EXPECT_EQ(chiavi(riga), (std::vector<std::string>{"stato", "rel", "dettaglio", "firme", "out_path"}));
        // Rows are told apart by their state and not by position, so the test does not depend on
        // the order of the files.
        if (riga["stato"] == "ESTRATTO") {
            EXPECT_EQ(riga["out_path"], (t / "in/ZoMirel_Estratti/buono.pdf").native());
            EXPECT_EQ(riga["firme"], ordered_json::parse(R"([{"nome":"Mario Rossi","valida":true,"scade":"31/12/2030"}])"));
        } else {
            EXPECT_EQ(riga["stato"], "ERRORE");
            EXPECT_EQ(riga["dettaglio"], "Non è una busta CAdES valida");
            EXPECT_TRUE(riga["out_path"].is_null());
            EXPECT_TRUE(riga["firme"].empty());
        }
    }
}

TEST(RigaDiComando, UnaRigaPerFileEIConteggi) {
    CartellaTemporanea t;
    prova::scrivi(t / "in/buono.pdf.p7m", prova::firma(prova::bytes("pdf")));
    prova::scrivi(t / "in/nota.txt", "n");
    // With --no-copy the text file is reported as skipped and not copied. A skipped file is no
    // error, so the exit code stays 0.
    const Esecuzione e = esegui(t, {"--no-copy", (t / "in").native()});
    EXPECT_EQ(e.codice, 0) << e.err;
    EXPECT_NE(e.out.find("ESTRATTO  buono.pdf.p7m  -> " + (t / "in/ZoMirel_Estratti/buono.pdf").native() + "\n"),
              std::string::npos)
        << e.out;
    EXPECT_NE(e.out.find("SALTATO  nota.txt\n"), std::string::npos) << e.out;
    EXPECT_NE(e.out.find("Estratti: 1, copiati: 0, saltati: 1, errori: 0\n"), std::string::npos) << e.out;
    // Standard error is a file here, so the tool does not see a terminal.
    EXPECT_EQ(e.err, "") << "nessuna barra di avanzamento fuori da un terminale";
}

TEST(RigaDiComando, PiuFileConCartellaDiUscitaScelta) {
    CartellaTemporanea t;
    prova::scrivi(t / "a/x/1.p7m", prova::firma(prova::bytes("uno")));
    prova::scrivi(t / "a/y/2.txt", "due");
    // The option stands between the two paths on purpose, since options and paths may be mixed.
    const Esecuzione e =
        esegui(t, {(t / "a/x/1.p7m").native(), "--out", (t / "fuori").native(), (t / "a/y/2.txt").native(), "--json"});
    EXPECT_EQ(e.codice, 0) << e.err;
    const ordered_json j = ordered_json::parse(e.out);
    // The origin is the deepest folder shared by both files: a/x/1.p7m and a/y/2.txt meet at a.
    // The output keeps what lies below it, hence x/1, without its .p7m, and y/2.txt.
    EXPECT_EQ(j["cartella_origine"], (t / "a").native());
    EXPECT_EQ(j["percorso_uscita"], (t / "fuori").native());
    EXPECT_EQ(prova::file_sotto(t / "fuori"), (std::vector<std::string>{"x/1", "y/2.txt"}));
}

// Names need not be UTF-8; the JSON stays valid with a replacement character.
TEST(RigaDiComando, NomiNonUtf8NelJson) {
    CartellaTemporanea t;
    // The byte E8 is a letter in Latin-1, but in UTF-8 it opens a sequence of three bytes, which
    // the following dot breaks.
    prova::scrivi(t / "in/caff\xE8.txt", "latin-1");
    const Esecuzione e = esegui(t, {"--json", (t / "in").native()});
    EXPECT_EQ(e.codice, 0) << e.err;
    // The parser throws on invalid UTF-8, so getting past this line already shows that the output
    // is well formed.
    const ordered_json j = ordered_json::parse(e.out);
    // The bytes EF BF BD are U+FFFD in UTF-8, one replacement for the one bad byte.
    EXPECT_EQ(j["righe"][0]["rel"], "caff\xEF\xBF\xBD.txt");
}

TEST(RigaDiComando, UsoErratoEsceConDue) {
    CartellaTemporanea t;
    prova::scrivi(t / "file.p7m", "x");
    sfs::create_directories(t / "cartella");
    // Folders and files cannot be mixed, and only one folder is accepted, even if the same one is
    // given twice. In the last case the output folder would lie below file.p7m, which is a regular
    // file.
    const struct {
        const char* nome;
        std::vector<std::string> argomenti;
    } casi[] = {
        {"nessun percorso", {}},
        {"opzione sconosciuta", {"--boh", (t / "cartella").native()}},
        {"--out senza cartella", {(t / "cartella").native(), "--out"}},
        {"percorso mancante", {(t / "manca/x.p7m").native()}},
        {"cartella e file insieme", {(t / "cartella").native(), (t / "file.p7m").native()}},
        {"due cartelle", {(t / "cartella").native(), (t / "cartella").native()}},
        {"uscita non creabile", {"--out", (t / "file.p7m/uscita").native(), (t / "cartella").native()}},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.nome);
        const Esecuzione e = esegui(t, c.argomenti);
        EXPECT_EQ(e.codice, 2);
        EXPECT_TRUE(e.err.starts_with("zomirel-estrai: ")) << e.err;
        // Errors go to standard error only, so a program reading standard output gets nothing to
        // misread.
        EXPECT_EQ(e.out, "");
    }
    // A refused call must leave no trace: neither the missing folder nor a default output folder
    // may have been created.
    EXPECT_FALSE(sfs::exists(t / "manca"));
    EXPECT_FALSE(sfs::exists(t / "ZoMirel_Estratti"));
    EXPECT_FALSE(sfs::exists(t / "cartella/ZoMirel_Estratti"));
}

TEST(RigaDiComando, AiutoInItaliano) {
    CartellaTemporanea t;
    const Esecuzione e = esegui(t, {"--help"});
    EXPECT_EQ(e.codice, 0);
    EXPECT_TRUE(e.out.starts_with("Uso: zomirel-estrai [--out CARTELLA] [--no-copy] [--json] [--report txt|pdf]..."))
        << e.out;
    const Esecuzione versione = esegui(t, {"--version"});
    EXPECT_EQ(versione.codice, 0);
    // The whole text is compared, so this line has to follow each change of version.
    EXPECT_EQ(versione.out, "zomirel-estrai 1.6.4\n");
}

// The answer of each signer, on one line under its file in the text and
// as an "integrita" object in the JSON; absent without --verify.
TEST(RigaDiComando, VerificaDelleFirme) {
    CartellaTemporanea t;
    const prova::Byte documento = prova::bytes("pdf da firmare");
    // The document lies in the envelope as one unbroken run of bytes, so the search finds it.
    // Flipping the lowest bit of its first byte turns p (0x70) into q (0x71): the structure stays
    // readable, but the digest in the signature no longer matches.
    prova::Byte alterata = prova::firma(documento);
    *std::search(alterata.begin(), alterata.end(), documento.begin(), documento.end()) ^= 0x01;
    // Signed twice, so there is one envelope inside another and the file gets two answers,
    // numbered by envelope.
    prova::scrivi(t / "in/buono.pdf.p7m", prova::firma(prova::firma(documento)));
    prova::scrivi(t / "in/rotto.pdf.p7m", alterata);
    const Esecuzione testo = esegui(t, {"--verify", (t / "in").native()});
    // An altered signature is reported but is not an extraction error, so the exit code is still 0
    // and the document is written.
    EXPECT_EQ(testo.codice, 0) << testo.err;
    const sfs::path uscita = t / "in/ZoMirel_Estratti";
    EXPECT_NE(testo.out.find("ESTRATTO  buono.pdf.p7m  -> " + (uscita / "buono.pdf").native() +
                             "\n  firma di Mario Rossi, busta 1: integra\n  firma di Mario Rossi, busta 2: integra\n"),
              std::string::npos)
        << testo.out;
    EXPECT_NE(testo.out.find("ESTRATTO  rotto.pdf.p7m  -> " + (uscita / "rotto.pdf").native() +
                             "\n  firma di Mario Rossi, busta 1: alterata (l'impronta indicata nella firma non "
                             "corrisponde al documento)\n"),
              std::string::npos)
        << testo.out;
    // Two intact answers come from the double envelope and the altered one from rotto.pdf.p7m.
    EXPECT_NE(testo.out.find("\nVerifiche: integre 2, alterate 1, non verificabili 0\n"), std::string::npos) << testo.out;

    const Esecuzione json =
        esegui(t, {"--verify", "--json", "--out", (t / "json").native(), (t / "in/rotto.pdf.p7m").native()});
    EXPECT_EQ(json.codice, 0) << json.err;
    const ordered_json risultato = ordered_json::parse(json.out);
    // Besides "integrita", --verify adds the lists of countersignatures and time-stamps, which are
    // present even when empty.
    EXPECT_EQ(risultato["righe"][0]["firme"], ordered_json::parse(R"([{"nome":"Mario Rossi",
        "valida":true,"scade":"31/12/2030","integrita":{"stato":"alterata",
        "motivo":"l'impronta indicata nella firma non corrisponde al documento","livello":1,"avviso":""},
        "controfirme":[],"marche":[]}])"));
    EXPECT_EQ(risultato["righe"][0]["marche"], ordered_json::array());
    EXPECT_EQ(risultato["verifiche"], ordered_json::parse(R"({"integre":0,"alterate":1,"non_verificabili":0})"));

    // The same altered file is among the inputs, but without --verify neither the signer lines nor
    // the totals appear.
    const Esecuzione senza = esegui(t, {"--out", (t / "senza").native(), (t / "in").native()});
    EXPECT_EQ(senza.out.find("firma di"), std::string::npos) << senza.out;
    EXPECT_EQ(senza.out.find("Verifiche:"), std::string::npos) << senza.out;
}

// A file's own time-stamps come first under it, then each signer with its
// countersignatures and time-stamps indented below; JSON has the same.
TEST(RigaDiComando, VerificaDiMarcheEControfirme) {
    CartellaTemporanea t;
    const prova::Byte documento = prova::bytes("pdf da firmare");
    const prova::Byte busta = prova::firma_controfirmata(documento, true, false);
    // The outer time-stamp is made over the bytes of the whole signed envelope, then wrapped
    // together with it. Both suffixes go away on extraction, which leaves atto.pdf.
    prova::scrivi(t / "in/atto.pdf.p7m.tsd", prova::time_stamped_data_marcato(busta, {prova::marca_temporale({busta})}));
    const Esecuzione testo = esegui(t, {"--verify", (t / "in").native()});
    EXPECT_EQ(testo.codice, 0) << testo.err;
    // Three answers are intact: the file's time-stamp, the signature and the signature's own
    // time-stamp. Only the countersignature is altered, and this does not change the answer of the
    // signature it belongs to.
    EXPECT_NE(testo.out.find("atto.pdf\n"
                             "  marca temporale del 12/03/2024 10:15 UTC: integra\n"
                             "  firma di Eva Edwards, busta 1: integra\n"
                             "    controfirma di Anna Bianchi: alterata (l'impronta indicata nella controfirma "
                             "non corrisponde alla firma)\n"
                             "    marca temporale del 12/03/2024 10:15 UTC: integra\n"
                             "Estratti: 1, copiati: 0, saltati: 0, errori: 0\n"
                             "Verifiche: integre 3, alterate 1, non verificabili 0\n"),
              std::string::npos)
        << testo.out;

    const Esecuzione json = esegui(t, {"--verify", "--json", "--out", (t / "json").native(), (t / "in").native()});
    EXPECT_EQ(json.codice, 0) << json.err;
    // Taken by value because the parsed object is a temporary that ends with this statement.
    const ordered_json riga = ordered_json::parse(json.out)["righe"][0];
    const ordered_json marca = ordered_json::parse(R"({"data":"12/03/2024 10:15 UTC","ente":"ZoMirel TSA di prova",
        "integrita":{"stato":"integra","motivo":"","livello":0,"avviso":""}})");
    EXPECT_EQ(riga["marche"], ordered_json::array({marca}));
    // Both time-stamps share date and issuer, so only the level differs: 0 for the file's own, 1
    // for the one inside the first envelope.
    ordered_json marca_della_firma = marca;
    marca_della_firma["integrita"]["livello"] = 1;
    EXPECT_EQ(riga["firme"][0]["marche"], ordered_json::array({marca_della_firma}));
    EXPECT_EQ(riga["firme"][0]["controfirme"][0]["nome"], "Anna Bianchi");
    EXPECT_EQ(riga["firme"][0]["controfirme"][0]["integrita"]["stato"], "alterata");
}

TEST(RigaDiComando, ReportNellaCartellaDiUscita) {
    CartellaTemporanea t;
    prova::scrivi(t / "in/atto.pdf.p7m", prova::firma(prova::bytes("pdf")));
    const sfs::path uscita = t / "in/ZoMirel_Estratti";

    // The option may be repeated, and each kind asked for gives its own file and its own line.
    const Esecuzione testo = esegui(t, {"--report", "txt", "--report", "pdf", (t / "in").native()});
    EXPECT_EQ(testo.codice, 0) << testo.err;
    EXPECT_NE(testo.out.find("Report: " + (uscita / "ZoMirel_report.txt").native() + "\n"), std::string::npos);
    EXPECT_NE(testo.out.find("Report: " + (uscita / "ZoMirel_report.pdf").native() + "\n"), std::string::npos);
    EXPECT_TRUE(contenuto(uscita / "ZoMirel_report.pdf").starts_with("%PDF-"));

    // With --json the paths go to standard error, so the output stays one JSON object.
    const Esecuzione json = esegui(t, {"--json", "--report", "txt", (t / "in").native()});
    EXPECT_EQ(json.codice, 0) << json.err;
    EXPECT_TRUE(ordered_json::parse(json.out).is_object());
    // This second run uses the same output folder and still announces the plain name, without a
    // number added for the report already there.
    EXPECT_EQ(json.err, "Report: " + (uscita / "ZoMirel_report.txt").native() + "\n");

    // An unknown kind of report counts as wrong usage.
    EXPECT_EQ(esegui(t, {"--report", "doc", (t / "in").native()}).codice, 2);
}

}  // namespace
}  // namespace zomirel
