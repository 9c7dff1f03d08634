// The command-line tool run as a separate process: exit codes, the lines
// it prints and the shape of its JSON.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "tests/support/cartella_temporanea.h"
#include "tests/support/file_prova.h"
#include "tests/support/fatture_prova.h"
#include "tests/support/fixtures.h"
#include "tests/support/posta_prova.h"

// POSIX leaves this declaration to the program; avvia hands it to posix_spawn, so the tool runs
// with the environment of the test process.
extern char** environ;

namespace zomirel {
namespace {

namespace sfs = std::filesystem;
using nlohmann::ordered_json;
using prova::CartellaTemporanea;

// What a finished run left behind. The code starts at -1, which no exit status can equal, so a run
// that never started cannot pass for one that succeeded.
struct Esecuzione {
    int codice = -1;
    std::string out;
    std::string err;
};

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, which attendi
// relies on when standard output went to a caller's descriptor and no .stdout was made.
std::string contenuto(const sfs::path& percorso) {
    std::ifstream in(percorso, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Starts `programma` with standard error sent to a file and standard output
// to the descriptor `uscita`, or to a file when it is -1, so neither can
// fill a pipe and stall it. The pid, or -1 when it could not start.
pid_t avvia(const CartellaTemporanea& t, std::vector<std::string> argomenti, int uscita = -1,
            const char* programma = ZOMIREL_ESTRAI) {
    // The insertion comes before the pointers are taken, as it may move the strings. The same
    // element serves as the path given to posix_spawn, which does no search of PATH.
    argomenti.insert(argomenti.begin(), programma);
    std::vector<char*> argv;
    for (std::string& a : argomenti) argv.push_back(a.data());
    // The argument array must end in a null pointer. The pointers before it stay valid because
    // argomenti is this function's own copy and is not changed again before the spawn.
    argv.push_back(nullptr);
    const sfs::path out = t / ".stdout", err = t / ".stderr";
    posix_spawn_file_actions_t azioni;
    posix_spawn_file_actions_init(&azioni);
    if (uscita < 0) {
        posix_spawn_file_actions_addopen(&azioni, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    } else {
        // The descriptor made by dup2 does not carry the close-on-exec flag, so one opened with
        // O_CLOEXEC still reaches the tool as its standard output, while the original closes at
        // exec.
        posix_spawn_file_actions_adddup2(&azioni, uscita, STDOUT_FILENO);
    }
    posix_spawn_file_actions_addopen(&azioni, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int avvio = posix_spawn(&pid, argv[0], &azioni, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&azioni);
    // posix_spawn returns its error number; when that is not zero there is no child to wait for,
    // and attendi must not be led to wait on a meaningless pid.
    return avvio == 0 ? pid : -1;
}

// Waits for the tool started by avvia; its exit code is -1 when a signal ended it.
Esecuzione attendi(const CartellaTemporanea& t, pid_t pid) {
    Esecuzione e;
    if (pid < 0) return e;
    int stato = 0;
    ::waitpid(pid, &stato, 0);
    e.codice = WIFEXITED(stato) ? WEXITSTATUS(stato) : -1;
    const sfs::path out = t / ".stdout", err = t / ".stderr";
    e.out = contenuto(out);
    e.err = contenuto(err);
    // Both captures go before the next run in the same folder, so a run whose output goes
    // elsewhere cannot read back older text. Removing a file that is not there returns false and
    // does not throw.
    sfs::remove(out);
    sfs::remove(err);
    return e;
}

// Runs the tool to its end. Two runs at once in one folder would share the capture files, so a
// test that must act on a running tool, or hand it a descriptor, calls avvia and attendi itself.
Esecuzione esegui(const CartellaTemporanea& t, std::vector<std::string> argomenti) {
    return attendi(t, avvia(t, std::move(argomenti)));
}

// The keys come out in the order of the JSON text, which ordered_json preserves; the plain json
// type would sort them and hide a change of order.
std::vector<std::string> chiavi(const ordered_json& oggetto) {
    std::vector<std::string> k;
    for (const auto& [chiave, valore] : oggetto.items()) k.push_back(chiave);
    return k;
}

// One file is extracted and the other fails, so both shapes of row appear in one run. A single
// failed file is enough for exit status 1, yet the other file is still written and the JSON is
// complete.
TEST(RigaDiComando, JsonConTutteLeChiaviInOrdine) {
    CartellaTemporanea t;
    prova::scrivi(t / "in/buono.pdf.p7m", prova::firma(prova::bytes("pdf")));
    prova::scrivi(t / "in/rotto.p7m", prova::cifra(prova::bytes("x")));
    const Esecuzione e = esegui(t, {"--json", (t / "in").native()});
    EXPECT_EQ(e.codice, 1) << e.err;
    const ordered_json j = ordered_json::parse(e.out);
    // Comparing the whole list fixes the order as well as the set, so a key added, dropped or
    // moved fails here.
    EXPECT_EQ(chiavi(j), (std::vector<std::string>{"percorso_uscita", "cartella_origine", "righe", "estratti",
                                                   "copiati", "saltati", "errori", "totale", "annullato"}));
    EXPECT_EQ(j["percorso_uscita"], (t / "in/ZoMirel_Estratti").native());
    EXPECT_EQ(j["cartella_origine"], (t / "in").native());
    EXPECT_EQ(j["estratti"], 1);
    EXPECT_EQ(j["errori"], 1);
    EXPECT_EQ(j["totale"], 2);
    EXPECT_EQ(j["annullato"], false);
    ASSERT_EQ(j["righe"].size(), 2u);
    // Rows are told apart by their state and not by position, so the test does not depend on the
    // order in which the folder is read.
    for (const ordered_json& riga : j["righe"]) {
        EXPECT_EQ(chiavi(riga), (std::vector<std::string>{"stato", "rel", "dettaglio", "firme", "out_path"}));
        if (riga["stato"] == "ESTRATTO") {
            EXPECT_EQ(riga["out_path"], (t / "in/ZoMirel_Estratti/buono.pdf").native());
            EXPECT_EQ(riga["firme"],
                      ordered_json::parse(R"([{"nome":"Mario Rossi","valida":true,"scade":"31/12/2030"}])"));
        } else {
            EXPECT_EQ(riga["stato"], "ERRORE");
            EXPECT_EQ(riga["dettaglio"], "Non è una busta CAdES valida");
            EXPECT_TRUE(riga["out_path"].is_null());
            EXPECT_TRUE(riga["firme"].empty());
        }
    }
}

// With --no-copy the unsigned file is skipped instead of copied. A skip is no failure, so the exit
// status stays 0.
TEST(RigaDiComando, UnaRigaPerFileEIConteggi) {
    CartellaTemporanea t;
    prova::scrivi(t / "in/buono.pdf.p7m", prova::firma(prova::bytes("pdf")));
    prova::scrivi(t / "in/nota.txt", "n");
    const Esecuzione e = esegui(t, {"--no-copy", (t / "in").native()});
    EXPECT_EQ(e.codice, 0) << e.err;
    EXPECT_NE(e.out.find("ESTRATTO  buono.pdf.p7m  -> " + (t / "in/ZoMirel_Estratti/buono.pdf").native() + "\n"),
              std::string::npos)
        << e.out;
    EXPECT_NE(e.out.find("SALTATO  nota.txt\n"), std::string::npos) << e.out;
    EXPECT_NE(e.out.find("Estratti: 1, copiati: 0, saltati: 1, errori: 0\n"), std::string::npos) << e.out;
    EXPECT_EQ(e.err, "") << "nessuna barra di avanzamento fuori da un terminale";
}

TEST(RigaDiComando, PiuFileConCartellaDiUscitaScelta) {
    CartellaTemporanea t;
    prova::scrivi(t / "a/x/1.p7m", prova::firma(prova::bytes("uno")));
    prova::scrivi(t / "a/y/2.txt", "due");
    const Esecuzione e =
        esegui(t, {(t / "a/x/1.p7m").native(), "--out", (t / "fuori").native(), (t / "a/y/2.txt").native(), "--json"});
    EXPECT_EQ(e.codice, 0) << e.err;
    const ordered_json j = ordered_json::parse(e.out);
    EXPECT_EQ(j["cartella_origine"], (t / "a").native());
    EXPECT_EQ(j["percorso_uscita"], (t / "fuori").native());
    EXPECT_EQ(prova::file_sotto(t / "fuori"), (std::vector<std::string>{"x/1", "y/2.txt"}));
}

// Sizes the buffer at three bytes for every four characters, which is what EVP_DecodeBlock writes.
// Malformed text gives an empty string, so the caller's comparison with a real name then fails.
std::string da_base64(const std::string& testo) {
    std::string byte(testo.size() / 4 * 3, '\0');
    const int lunghezza =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(byte.data()),
                        reinterpret_cast<const unsigned char*>(testo.data()), static_cast<int>(testo.size()));
    if (lunghezza < 0) return "";
    // EVP_DecodeBlock counts padding as zero bytes, which must be cut off: "eA==" decodes to 3
    // bytes, less 2 for the = signs, leaving "x". For empty text npos wraps round and the padding
    // comes to 0.
    const std::size_t riempimento = testo.size() - testo.find_last_not_of('=') - 1;
    byte.resize(static_cast<std::size_t>(lunghezza) - riempimento);
    return byte;
}

// Names need not be UTF-8: the JSON stays valid and shows them with a
// replacement character, and carries their exact bytes in base64 beside,
// so that a script reaches the very file. Valid names get no such field.
TEST(RigaDiComando, NomiNonUtf8NelJson) {
    CartellaTemporanea t;
    // E8 opens a three-byte UTF-8 sequence, but a full stop follows where a continuation byte must
    // stand, so the name is not valid UTF-8.
    prova::scrivi(t / "in/caff\xE8.txt", "latin-1");
    prova::scrivi(t / "in/normale.txt", "utf-8");
    const std::string uscita = (t / "fuori\xE8").native();
    const Esecuzione e = esegui(t, {"--json", "--out", uscita, (t / "in").native()});
    EXPECT_EQ(e.codice, 0) << e.err;
    const ordered_json j = ordered_json::parse(e.out);
    // EF BF BD is U+FFFD in UTF-8 and takes the place of the one stray byte.
    EXPECT_EQ(j["percorso_uscita"], (t / "fuori\xEF\xBF\xBD").native());
    EXPECT_EQ(da_base64(j["percorso_uscita_base64"]), uscita);
    EXPECT_FALSE(j.contains("cartella_origine_base64"));
    ASSERT_EQ(j["righe"].size(), 2u);
    for (const ordered_json& riga : j["righe"]) {
        if (riga["rel"] == "normale.txt") {
            // A valid name in a folder whose name is not.
            EXPECT_EQ(chiavi(riga),
                      (std::vector<std::string>{"stato", "rel", "dettaglio", "firme", "out_path", "out_path_base64"}));
            EXPECT_EQ(da_base64(riga["out_path_base64"]), uscita + "/normale.txt");
            continue;
        }
        // Here both the name and the folder hold a stray byte, so both fields gain a base64 twin,
        // placed directly after the field it belongs to.
        EXPECT_EQ(chiavi(riga), (std::vector<std::string>{"stato", "rel", "rel_base64", "dettaglio", "firme",
                                                          "out_path", "out_path_base64"}));
        EXPECT_EQ(riga["rel"], "caff\xEF\xBF\xBD.txt");
        EXPECT_EQ(da_base64(riga["rel_base64"]), "caff\xE8.txt");
        const std::string scritto = da_base64(riga["out_path_base64"]);
        EXPECT_EQ(scritto, uscita + "/caff\xE8.txt");
        // Opening the decoded path shows that the bytes lead to the very file written, which the
        // readable form with U+FFFD could not do.
        EXPECT_EQ(contenuto(scritto), "latin-1");
    }
}

// A name can neither split a printed line nor send a command to the
// terminal, nor make the output invalid UTF-8: control characters are
// quoted, stray bytes show as U+FFFD, in the lines and the messages alike.
TEST(RigaDiComando, NomiInsolitiInFormaLeggibile) {
    CartellaTemporanea t;
    // Printed raw, the newline in this name would show a second line that looks like a genuine row
    // for a skipped file.
    prova::scrivi(t / "in/a\nSALTATO  finto.txt", "1");
    // ESC [2J clears the screen on common terminals. The output must show the ESC as the four
    // characters \x1B and leave the rest of the name as it is.
    prova::scrivi(t / "in/\x1B[2Jschermo.txt", "2");
    prova::scrivi(t / "in/caff\xE8.txt", "3");
    // The full stop also ends the hex escape in the source, which would otherwise take in any hex
    // digits that follow. The content is not signed, so this name is tried in an error row too.
    prova::scrivi(t / "in/rotto\x07.p7m", "non firmato");
    const std::string uscita = (t / "in/ZoMirel_Estratti/").native();
    const Esecuzione e = esegui(t, {"--report", "txt", (t / "in").native()});
    EXPECT_EQ(e.codice, 1) << e.err;
    for (const std::string& riga : {
             "COPIATO  a\\nSALTATO  finto.txt  -> " + uscita + "a\\nSALTATO  finto.txt\n",
             "COPIATO  \\x1B[2Jschermo.txt  -> " + uscita + "\\x1B[2Jschermo.txt\n",
             "COPIATO  caff\xEF\xBF\xBD.txt  -> " + uscita + "caff\xEF\xBF\xBD.txt\n",
             std::string("ERRORE  rotto\\x07.p7m: "),
         }) {
        EXPECT_NE(e.out.find(riga), std::string::npos) << riga << "\n" << e.out;
    }
    // Seven newlines in all, four of them for the rows; a name printed with its own newline would
    // raise the count.
    EXPECT_EQ(std::count(e.out.begin(), e.out.end(), '\n'), 4 + 2 + 1) << e.out;
    for (const std::string& testo : {e.out, contenuto(uscita + "ZoMirel_report.txt")}) {
        // Where char is signed, bytes from 0x80 up are negative; c >= 0 keeps those of U+FFFD from
        // being counted as control characters.
        EXPECT_EQ(std::count_if(testo.begin(), testo.end(), [](char c) { return c != '\n' && c >= 0 && c < 0x20; }), 0)
            << testo;
        // The replacement EF BF BD contains no E8, so finding one means that a name went out raw.
        EXPECT_EQ(testo.find("\xE8"), std::string::npos) << testo;
    }
}

// Each case is a command line refused as a whole, with status 2 where failed files give 1. The
// message goes to standard error and standard output stays empty, so a script reading it gets no
// partial result.
TEST(RigaDiComando, UsoErratoEsceConDue) {
    CartellaTemporanea t;
    // Being a regular file, it makes the case with an output folder beneath it fail for any user,
    // even one whom permissions would not stop.
    prova::scrivi(t / "file.p7m", "x");
    sfs::create_directories(t / "cartella");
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
        EXPECT_EQ(e.out, "");
    }
    // A refusal must leave no trace: neither the missing input folder nor a default output folder
    // may have been created on the way.
    EXPECT_FALSE(sfs::exists(t / "manca"));
    EXPECT_FALSE(sfs::exists(t / "ZoMirel_Estratti"));
    EXPECT_FALSE(sfs::exists(t / "cartella/ZoMirel_Estratti"));
}

// The usage lines are compared as literal text, so a new option in them needs a change here too.
TEST(RigaDiComando, AiutoInItaliano) {
    CartellaTemporanea t;
    const Esecuzione e = esegui(t, {"--help"});
    EXPECT_EQ(e.codice, 0);
    EXPECT_TRUE(e.out.starts_with(
        "Uso: zomirel-estrai [--out CARTELLA] [--no-copy] [--json] [--report txt|pdf|csv]... [--verify]\n"
        "                   [--pec] [--firme-separate] [--allegati] PERCORSO...\n"))
        << e.out;
    // The whole output is compared, so this text must move together with the tool's version
    // number.
    const Esecuzione versione = esegui(t, {"--version"});
    EXPECT_EQ(versione.codice, 0);
    EXPECT_EQ(versione.out, "zomirel-estrai 1.6.4\n");
}

// The answer of each signer, on one line under its file in the text and
// as an "integrita" object in the JSON; absent without --verify.
TEST(RigaDiComando, VerificaDelleFirme) {
    CartellaTemporanea t;
    const prova::Byte documento = prova::bytes("pdf da firmare");
    // This copy is damaged on purpose: the search finds the document inside the envelope and the
    // XOR turns its first letter, p (0x70), into q (0x71). The length stays the same, so the
    // envelope can still be read, but the digest no longer matches. The document must stand in the
    // envelope in one piece for the search to find it.
    prova::Byte alterata = prova::firma(documento);
    *std::search(alterata.begin(), alterata.end(), documento.begin(), documento.end()) ^= 0x01;
    // Signed twice, one envelope inside the other, so a single file yields two signature lines,
    // busta 1 and busta 2.
    prova::scrivi(t / "in/buono.pdf.p7m", prova::firma(prova::firma(documento)));
    prova::scrivi(t / "in/rotto.pdf.p7m", alterata);
    const Esecuzione testo = esegui(t, {"--verify", (t / "in").native()});
    // An altered signature is a result of the check and not a failed file: the content is
    // extracted all the same and the status is 0.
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
    // The totals count signatures and not files: two from the nested envelopes, one from the
    // damaged file.
    EXPECT_NE(testo.out.find("\nVerifiche: integre 2, alterate 1, non verificabili 0\n"), std::string::npos)
        << testo.out;

    // A separate --out folder keeps this run apart from what the first one wrote.
    const Esecuzione json =
        esegui(t, {"--verify", "--json", "--out", (t / "json").native(), (t / "in/rotto.pdf.p7m").native()});
    EXPECT_EQ(json.codice, 0) << json.err;
    const ordered_json risultato = ordered_json::parse(json.out);
    // The whole array is compared, so the keys that stay empty here, such as the
    // countersignatures, must be present as well.
    EXPECT_EQ(risultato["righe"][0]["firme"], ordered_json::parse(R"([{"nome":"Mario Rossi",
        "valida":true,"scade":"31/12/2030","integrita":{"stato":"alterata",
        "motivo":"l'impronta indicata nella firma non corrisponde al documento","livello":1,"avviso":""},
        "controfirme":[],"marche":[]}])"));
    EXPECT_EQ(risultato["righe"][0]["marche"], ordered_json::array());
    EXPECT_EQ(risultato["verifiche"], ordered_json::parse(R"({"integre":0,"alterate":1,"non_verificabili":0})"));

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
    prova::scrivi(t / "in/atto.pdf.p7m.tsd",
                  prova::time_stamped_data_marcato(busta, {prova::marca_temporale({busta})}));
    const Esecuzione testo = esegui(t, {"--verify", (t / "in").native()});
    EXPECT_EQ(testo.codice, 0) << testo.err;
    // The text is searched for as one block, which fixes the order and the indentation of the
    // lines and not just their presence. Four checks are made: the file's time-stamp, the
    // signature and the signature's time-stamp are whole, the countersignature is altered, hence 3
    // and 1.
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
    const ordered_json riga = ordered_json::parse(json.out)["righe"][0];
    const ordered_json marca = ordered_json::parse(R"({"data":"12/03/2024 10:15 UTC","ente":"ZoMirel TSA di prova",
        "integrita":{"stato":"integra","motivo":"","livello":0,"avviso":""}})");
    EXPECT_EQ(riga["marche"], ordered_json::array({marca}));
    // The time-stamp on the signature is expected to differ from the file's own only in its level,
    // 1 against 0, so the expected value is a copy with that field changed.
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

    // The option may be repeated, and each use adds a report with its own line in the output.
    const Esecuzione testo = esegui(t, {"--report", "txt", "--report", "pdf", (t / "in").native()});
    EXPECT_EQ(testo.codice, 0) << testo.err;
    EXPECT_NE(testo.out.find("Report: " + (uscita / "ZoMirel_report.txt").native() + "\n"), std::string::npos);
    EXPECT_NE(testo.out.find("Report: " + (uscita / "ZoMirel_report.pdf").native() + "\n"), std::string::npos);
    EXPECT_TRUE(contenuto(uscita / "ZoMirel_report.pdf").starts_with("%PDF-"));

    // With --json the paths go to standard error, so the output stays one JSON object.
    const Esecuzione json = esegui(t, {"--json", "--report", "txt", (t / "in").native()});
    EXPECT_EQ(json.codice, 0) << json.err;
    EXPECT_TRUE(ordered_json::parse(json.out).is_object());
    // The path is the one the first run printed, so a later run uses the same report name and does
    // not number it. Equality also shows that nothing else went to standard error.
    EXPECT_EQ(json.err, "Report: " + (uscita / "ZoMirel_report.txt").native() + "\n");

    // An unknown format is wrong use of the command line, so it gives 2 and not the 1 of a failed
    // file.
    EXPECT_EQ(esegui(t, {"--report", "doc", (t / "in").native()}).codice, 2);
}

// --allegati writes an invoice's attachments beside it, --report csv the
// ledger; --json then carries each invoice's data under its row.
TEST(RigaDiComando, AllegatiERegistroDelleFatture) {
    CartellaTemporanea t;
    prova::CorpoProva corpo;
    corpo.allegati = {{"copia.pdf", "%PDF-1.4"}};
    // Both bodies carry an attachment of the same name, so the second must be written as copia
    // (1).pdf and not over the first.
    prova::scrivi(t / "in/IT01_FPR01.xml.p7m", prova::firma(prova::bytes(prova::fattura_xml({corpo, corpo}))));
    // The elements are left open, so the XML cannot be parsed. The file is still copied and the
    // run still gives 0; the fault shows in the invoice data of its row.
    prova::scrivi(t / "in/rotta.xml", "<FatturaElettronica><FatturaElettronicaHeader>");
    const sfs::path uscita = t / "in/ZoMirel_Estratti";

    const Esecuzione testo = esegui(t, {"--allegati", (t / "in").native()});
    EXPECT_EQ(testo.codice, 0) << testo.err;
    EXPECT_NE(testo.out.find("  allegato: " + (uscita / "IT01_FPR01 - allegati/copia (1).pdf").native() + "\n"),
              std::string::npos)
        << testo.out;
    EXPECT_EQ(contenuto(uscita / "IT01_FPR01 - allegati/copia.pdf"), "%PDF-1.4");
    // The two options are independent: --allegati alone writes no ledger, and the run below shows
    // that --report csv alone writes no attachments.
    EXPECT_FALSE(sfs::exists(uscita / "ZoMirel_fatture.csv"));
    // Without this, the attachments folder left by the first run would make the check for its
    // absence after the second one fail.
    sfs::remove_all(uscita);

    const Esecuzione json = esegui(t, {"--json", "--report", "csv", (t / "in").native()});
    EXPECT_EQ(json.codice, 0) << json.err;
    EXPECT_EQ(json.err, "Report: " + (uscita / "ZoMirel_fatture.csv").native() + "\n");
    EXPECT_FALSE(sfs::exists(uscita / "IT01_FPR01 - allegati"));
    const ordered_json j = ordered_json::parse(json.out);
    ASSERT_EQ(j["righe"].size(), 2u);
    for (const ordered_json& riga : j["righe"]) {
        ASSERT_TRUE(riga.contains("fattura")) << riga.dump();
        const ordered_json& fattura = riga["fattura"];
        // The unreadable invoice is the one not signed, hence copied. Its data holds the error,
        // and the checks below on the parties and bodies do not apply to it.
        if (riga["stato"] == "COPIATO") {
            EXPECT_TRUE(fattura["errore"].get<std::string>().starts_with("XML non valido")) << fattura.dump();
            continue;
        }
        EXPECT_EQ(chiavi(fattura),
                  (std::vector<std::string>{"cedente", "cessionario", "corpi", "allegati_scritti", "note"}));
        EXPECT_EQ(fattura["cedente"], ordered_json::parse(R"({"nome":"Alfa S.r.l.","partita_iva":"IT01234567890"})"));
        ASSERT_EQ(fattura["corpi"].size(), 2u);
        EXPECT_EQ(fattura["corpi"][0]["imponibile"], "100.00");
        // The attachment is listed although this run, without --allegati, wrote none.
        EXPECT_EQ(fattura["corpi"][0]["allegati"][0]["nome"], "copia.pdf");
    }
    const std::string registro = contenuto(uscita / "ZoMirel_fatture.csv");
    EXPECT_EQ(std::count(registro.begin(), registro.end(), '\n'), 4) << registro;  // header, two bodies, one unreadable
    // The leading CRLF ties the match to the start of a row, so the name cannot be found in the
    // middle of one.
    EXPECT_NE(registro.find("\r\nIT01_FPR01.xml;TD01;1;12/03/2024;Alfa S.r.l.;"), std::string::npos) << registro;
}

// Whether `pid` handles `segnale` (SigCgt in /proc): from then on the
// signal asks it to stop instead of ending it.
bool gestisce(pid_t pid, int segnale) {
    std::ifstream stato("/proc/" + std::to_string(pid) + "/status");
    for (std::string riga; std::getline(stato, riga);) {
        // SigCgt is a hexadecimal mask in which signal n has bit n - 1: SIGINT, 2, is bit 1 and
        // SIGTERM, 15, is bit 14 (0x4000). stoull skips the tab after the colon.
        if (riga.starts_with("SigCgt:")) return (std::stoull(riga.substr(7), nullptr, 16) >> (segnale - 1)) & 1;
    }
    // When the file cannot be opened or has no such line the answer is no, and the caller goes on
    // waiting up to its limit.
    return false;
}

// Ctrl-C and SIGTERM stop the batch after the file in progress; the summary
// and the report of the files reached are written all the same, and the
// exit status tells the shell which signal it was.
TEST(RigaDiComando, UnaRichiestaDiStopScriveRiepilogoEReport) {
    // Must be large enough for the batch to be still running when the signal arrives; if it ends
    // first, the test fails. The pattern below spells out 3000 and has to change with it.
    constexpr int FILE_IN_INGRESSO = 3000;
    const struct {
        const char* nome;
        int segnale;
        // 128 plus the number of the signal, as shells report it: 130 for SIGINT (2) and 143 for
        // SIGTERM (15).
        int codice;
    } casi[] = {{"Ctrl-C", SIGINT, 130}, {"SIGTERM", SIGTERM, 143}};
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        CartellaTemporanea t;
        for (int i = 0; i < FILE_IN_INGRESSO; ++i) prova::scrivi(t / ("in/" + std::to_string(i) + ".txt"), "x");
        const pid_t pid = avvia(t, {"--report", "txt", (t / "in").native()});
        // The test must stop here when the tool did not start: kill with a pid of -1 would signal
        // every process the user may reach.
        ASSERT_GT(pid, 0);
        // A signal sent before the handler is in place would end the tool by default, and the code
        // would be -1. The wait is bounded: 20000 naps of 50 microseconds, at least one second in
        // all.
        for (int attese = 0; attese < 20000 && !gestisce(pid, caso.segnale); ++attese) ::usleep(50);
        ::kill(pid, caso.segnale);
        const Esecuzione e = attendi(t, pid);

        EXPECT_EQ(e.codice, caso.codice) << e.err;
        EXPECT_NE(e.err.find("Interruzione: l'elaborazione si ferma dopo il file in corso.\n"), std::string::npos);
        std::smatch annullata;
        ASSERT_TRUE(std::regex_search(e.out, annullata,
                                      std::regex("\nElaborazione annullata: ([0-9]+) file elaborati su "
                                                 "3000\n")))
            << e.out.substr(e.out.size() > 300 ? e.out.size() - 300 : 0);
        const int elaborati = std::stoi(annullata[1]);
        EXPECT_LT(elaborati, FILE_IN_INGRESSO);
        const sfs::path report = t / "in/ZoMirel_Estratti/ZoMirel_report.txt";
        EXPECT_NE(e.out.find("Report: " + report.native() + "\n"), std::string::npos);
        const std::string testo = contenuto(report);
        // Takes the text report to hold one [ for each file reached, so its count must agree with
        // the number printed in the summary.
        EXPECT_EQ(std::count(testo.begin(), testo.end(), '['), elaborati);
    }
}

// A summary that cannot be written fails the run with a message; a reader
// that closed the pipe (`| head -1`) only ends the printing. The report is
// written in both cases.
TEST(RigaDiComando, UscitaStandardChiusaOPiena) {
    const struct {
        const char* nome;
        bool pipe_chiusa;  // else /dev/full
        std::vector<std::string> opzioni;
        int codice;
        // The text standard error must start with. With --json the report path is printed there
        // and not on standard output, hence "Report: " in the second case.
        std::string errore;
    } casi[] = {
        {"pipe chiusa", true, {"--report", "pdf"}, 0, ""},
        {"pipe chiusa, json", true, {"--json", "--report", "pdf"}, 0, "Report: "},
        {"disco pieno",
         false,
         {"--report", "pdf"},
         2,
         "zomirel-estrai: impossibile scrivere sull'uscita standard: spazio esaurito sul disco\n"},
        {"disco pieno, aiuto",
         false,
         {"--help"},
         2,
         "zomirel-estrai: impossibile scrivere sull'uscita standard: spazio esaurito sul disco\n"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        CartellaTemporanea t;
        for (int i = 0; i < 200; ++i) prova::scrivi(t / ("in/" + std::to_string(i) + ".txt"), "x");
        std::vector<std::string> argomenti = caso.opzioni;
        argomenti.push_back((t / "in").native());
        int uscita = -1;
        // The read end is closed before the tool starts, so its very first write already finds no
        // reader and the outcome does not hang on timing, as it would with a real head.
        if (caso.pipe_chiusa) {
            int estremi[2];
            ASSERT_EQ(::pipe2(estremi, O_CLOEXEC), 0);
            ::close(estremi[0]);
            uscita = estremi[1];
        } else {
            // On Linux this device opens normally and fails every write with ENOSPC, which gives a
            // full disk without filling one.
            uscita = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        }
        ASSERT_GE(uscita, 0);
        // The tool gets its own duplicate of the descriptor, so the test can close its copy as
        // soon as the start is done.
        const pid_t pid = avvia(t, argomenti, uscita);
        ::close(uscita);
        // Standard output went to the descriptor, so the field for it is empty here and the checks
        // use the status, standard error and the report.
        const Esecuzione e = attendi(t, pid);

        EXPECT_EQ(e.codice, caso.codice) << e.err;
        EXPECT_TRUE(e.err.starts_with(caso.errore)) << e.err;
        // No report is expected from a request for help. The list of options must not be empty, as
        // front() reads its first element.
        if (caso.opzioni.front() != "--help") {
            EXPECT_TRUE(contenuto(t / "in/ZoMirel_Estratti/ZoMirel_report.pdf").starts_with("%PDF-"));
        }
    }
}

// zomirel-anteprima never replaces the invoice with its page, whatever
// the output path says: the same file by another spelling, a link to it
// or a second hard link is refused as wrong use.
TEST(AnteprimaDaRigaDiComando, UnUscitaCheELaFatturaStessaERifiutata) {
    CartellaTemporanea t;
    const std::string fattura =
        "<?xml version=\"1.0\"?>\n<p:FatturaElettronica versione=\"FPR12\" "
        "xmlns:p=\"http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2\">"
        "<FatturaElettronicaHeader/><FatturaElettronicaBody/></p:FatturaElettronica>\n";
    prova::scrivi(t / "f/fattura.xml", fattura);
    // The folder must exist, since the system cannot resolve altra/.. in one of the paths below
    // without it.
    sfs::create_directories(t / "altra");
    // The two links need different care: a symbolic link leads to the invoice once it is followed,
    // while a hard link is a second name for the same file, which comparing even fully resolved
    // paths would not reveal.
    sfs::create_symlink(t / "f/fattura.xml", t / "collegamento.xml");
    sfs::create_hard_link(t / "f/fattura.xml", t / "fisico.xml");
    for (const sfs::path& uscita :
         {t / "f/fattura.xml", t / "altra/../f/./fattura.xml", t / "collegamento.xml", t / "fisico.xml"}) {
        SCOPED_TRACE(uscita);
        const Esecuzione e =
            attendi(t, avvia(t, {(t / "f/fattura.xml").native(), uscita.native()}, -1, ZOMIREL_ANTEPRIMA));
        EXPECT_EQ(e.codice, 2);
        EXPECT_NE(e.err.find("è la fattura stessa"), std::string::npos) << e.err;
        // Reads the invoice again, because a tool that opened its output before comparing the two
        // would have emptied the file even if it then refused.
        EXPECT_EQ(contenuto(t / "f/fattura.xml"), fattura);
    }
    // The same invoice with a new name in the same folder is accepted, so the refusals above come
    // from the identity of the output and not from the invoice or its folder.
    const Esecuzione pagina =
        attendi(t, avvia(t, {(t / "f/fattura.xml").native(), (t / "f/fattura.html").native()}, -1, ZOMIREL_ANTEPRIMA));
    EXPECT_EQ(pagina.codice, 0) << pagina.err;
    EXPECT_TRUE(contenuto(t / "f/fattura.html").starts_with("<!DOCTYPE html>"));
}

// The options of mail messages and detached signatures, each adding its
// own output and leaving the rows as they are.
TEST(RigaDiComando, MessaggiPecEFirmeSeparate) {
    CartellaTemporanea t;
    prova::scrivi(t / "in/pec.eml",
                  prova::busta_pec({.daticert = prova::daticert(),
                                    .postacert = prova::messaggio(
                                        {.allegati = {{"atto.pdf.p7m", prova::firma(prova::bytes("%PDF atto"))}}})}));
    prova::scrivi(t / "in/contratto.pdf", "%PDF contratto");
    // The signature is made over the same bytes as contratto.pdf but does not carry them, so the
    // tool can find it whole only by reading that file beside it.
    prova::scrivi(t / "in/contratto.pdf.p7s", prova::firma(prova::bytes("%PDF contratto"), {.detached = true}));
    const sfs::path registro = t / "in/ZoMirel_Estratti/ZoMirel_pec.csv";

    // A first run without the options gives the base case: the same input is handled without
    // error, and neither the signature line nor the register appears.
    const Esecuzione senza = esegui(t, {(t / "in").native()});
    EXPECT_EQ(senza.codice, 0) << senza.err;
    EXPECT_EQ(senza.out.find("firma separata"), std::string::npos) << senza.out;
    EXPECT_FALSE(sfs::exists(registro));
    // Clearing the output makes the register found after the next run that run's own work.
    sfs::remove_all(t / "in/ZoMirel_Estratti");

    const Esecuzione con = esegui(t, {"--pec", "--firme-separate", "--verify", (t / "in").native()});
    EXPECT_EQ(con.codice, 0) << con.err;
    EXPECT_NE(con.out.find("COPIATO  contratto.pdf.p7s  -> " + (t / "in/ZoMirel_Estratti/contratto.pdf.p7s").native() +
                           "\n  firma separata di contratto.pdf: integra\n"),
              std::string::npos)
        << con.out;
    // The three input files are copied as they are; the document taken out of the message is
    // counted under neither heading.
    EXPECT_NE(con.out.find("Estratti: 0, copiati: 3, saltati: 0, errori: 0\n"), std::string::npos) << con.out;
    EXPECT_NE(con.out.find("Registro PEC: " + registro.native() + "\n"), std::string::npos) << con.out;
    // The attachment was a signed envelope, atto.pdf.p7m, and comes out already opened, with the
    // .p7m gone from its name.
    EXPECT_EQ(contenuto(t / "in/ZoMirel_Estratti/2024-03-12 10.15 - Contratto di fornitura/atto.pdf"), "%PDF atto");
    EXPECT_NE(contenuto(registro).find("\r\npec.eml;posta-certificata;mario.rossi@pec.example.it;"), std::string::npos);
    sfs::remove_all(t / "in/ZoMirel_Estratti");

    const Esecuzione json = esegui(t, {"--json", "--pec", (t / "in").native()});
    EXPECT_EQ(json.codice, 0) << json.err;
    const ordered_json j = ordered_json::parse(json.out);
    ASSERT_EQ(j["pec"].size(), 1u);
    EXPECT_EQ(j["pec"][0]["daticert"]["tipo"], "posta-certificata");
    EXPECT_TRUE(j["pec"][0]["firma_gestore"].is_null());
    // With --json this line moves to standard error, as the report lines do, so standard output
    // can be parsed whole.
    EXPECT_NE(json.err.find("Registro PEC: "), std::string::npos);
}

}  // namespace
}  // namespace zomirel
