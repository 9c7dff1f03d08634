// zomirel-estrai: extracts the documents of signed files from the command
// line, for scripts and for trying the engine on a real folder.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "cli/console.h"
#include "cli/interruzione.h"
#include "engine/costanti.h"
#include "engine/estrazione.h"
#include "engine/firma_separata.h"
#include "engine/file_sistema.h"
#include "engine/integrita.h"
#include "engine/utf8_percorsi.h"
#include "reports/registro_pec.h"
#include "reports/registro_fatture.h"
#include "reports/report_pdf.h"
#include "reports/report_testo.h"
#include "reports/righe_verifica.h"
#include "services/forma_leggibile.h"
#include "services/utf8.h"

namespace zomirel {
namespace {

constexpr std::string_view PROGRAMMA = "zomirel-estrai";

// Written by hand, apart from the parser: an option added to leggi_comando appears here only if
// its line is added too, and the exit codes at the end must agree with the constants below.
constexpr std::string_view AIUTO =
    "Uso: zomirel-estrai [--out CARTELLA] [--no-copy] [--json] [--report txt|pdf|csv]... [--verify]\n"
    "                   [--pec] [--firme-separate] [--allegati] PERCORSO...\n"
    "\n"
    "Estrae i documenti contenuti nei file firmati (.p7m, .m7m, .tsd) e li scrive\n"
    "in una cartella di uscita che riproduce l'albero di origine. I file di origine\n"
    "vengono solo letti; nessun file esistente viene sovrascritto.\n"
    "\n"
    "PERCORSO è una cartella, elaborata con tutte le sue sottocartelle, oppure uno\n"
    "o più file.\n"
    "\n"
    "Opzioni:\n"
    "  --out CARTELLA  cartella di uscita (predefinita: ZoMirel_Estratti dentro la\n"
    "                  cartella di origine)\n"
    "  --no-copy       non copia i file non firmati\n"
    "  --json          stampa il risultato completo come oggetto JSON; un nome che\n"
    "                  non è UTF-8 ha accanto i suoi byte in base64 (rel_base64,\n"
    "                  out_path_base64, ...)\n"
    "  --report txt|pdf|csv  scrive anche il report di testo o PDF, o il registro\n"
    "                  delle fatture ZoMirel_fatture.csv (una riga per corpo di\n"
    "                  fattura), nella cartella di uscita e ne stampa il percorso\n"
    "                  (ripetibile); con csv, --json riporta i dati di ogni fattura\n"
    "                  sotto la sua riga (\"fattura\")\n"
    "  --allegati      scrive gli allegati di ogni fattura elettronica estratta o\n"
    "                  copiata nella cartella «NOME - allegati» accanto a essa;\n"
    "                  gli allegati ZIP e RAR vengono estratti\n"
    "  --verify        controlla anche l'integrità di ogni firma, a ogni livello di\n"
    "                  busta, delle controfirme e delle marche temporali: integra,\n"
    "                  alterata o non verificabile, con il motivo\n"
    "                  (non è una validazione: nessuna catena di fiducia né revoca)\n"
    "  --pec           per ogni messaggio di posta (.eml, PEC o no) scrive gli allegati\n"
    "                  del messaggio originale in una cartella accanto, con il nome\n"
    "                  \"data ora - oggetto\", estraendo i documenti di quelli firmati,\n"
    "                  e i dati di certificazione in ZoMirel_pec.csv nella cartella di\n"
    "                  uscita; con --verify controlla anche la firma del gestore\n"
    "  --firme-separate  elenca i firmatari di ogni firma separata (.p7s) e, con\n"
    "                  --verify, la controlla sul documento con lo stesso nome nella\n"
    "                  stessa cartella (contratto.pdf.p7s con contratto.pdf)\n"
    "  -h, --help      mostra questo aiuto\n"
    "  --version       mostra la versione\n"
    "\n"
    "Ctrl-C (o SIGTERM) interrompe l'elaborazione dopo il file in corso; il\n"
    "riepilogo e i report si scrivono comunque. Un secondo Ctrl-C termina subito.\n"
    "Nel testo stampato e nei report i caratteri di controllo dei nomi appaiono\n"
    "citati (\\n, \\x1B) e i byte che non sono UTF-8 come il carattere sostitutivo\n"
    "U+FFFD.\n"
    "\n"
    "Codici di uscita:\n"
    "  0    nessun errore\n"
    "  1    alcuni file non elaborati (righe ERRORE) o un report o il registro PEC\n"
    "       non scritto\n"
    "  2    elaborazione non avviata (uso errato, cartella di uscita non creabile),\n"
    "       oppure riepilogo non scritto (uscita standard piena o guasta; una pipe\n"
    "       chiusa da chi legge non è un errore)\n"
    "  130  elaborazione interrotta con Ctrl-C\n"
    "  143  elaborazione interrotta con SIGTERM\n"
    "Quando più casi valgono insieme vale il primo: 130 o 143, poi 2, poi 1.\n";

// These statuses are promised to scripts by the help text. Those of a cancelled run, 130 and 143,
// are not among them, because cli::codice_interruzione works them out from the request received.
constexpr int ESCE_SENZA_ERRORI = 0;
constexpr int ESCE_CON_ERRORI = 1;
constexpr int ESCE_NON_AVVIATO = 2;
// Shares the value 2 with ESCE_NON_AVVIATO, as the help text says; the message on standard error
// tells the two cases apart.
constexpr int ESCE_RIEPILOGO_NON_SCRITTO = 2;

using servizi::forma_leggibile;

// Standard output that stops at its first failure and keeps its cause: a
// reader that closed the pipe ends the printing, not the run, and a full
// disk can be told apart from it.
class UscitaStandard {
public:
    // After a recorded failure further text is dropped without touching stdout, so callers need
    // not test the outcome of a write; esegui asks for it once, through chiudi.
    void scrivi(std::string_view testo) {
        if (errore_ != 0) return;
        // A short count is the sign of failure, and fwrite need not set errno. Clearing it first
        // keeps a value left by an earlier call from being taken for the cause; if it is still 0
        // afterwards EIO is stored, since 0 in errore_ means success.
        errno = 0;
        if (std::fwrite(testo.data(), 1, testo.size(), stdout) != testo.size()) errore_ = errno ? errno : EIO;
    }

    // Flushes what is left; the cause of the first failure, 0 if none.
    int chiudi() {
        // stdout is buffered, so a short text can pass fwrite and meet the full disk only at this
        // flush. The exit status must therefore be decided after this call. The flush is skipped
        // when a failure is already known, which keeps the first cause.
        errno = 0;
        if (errore_ == 0 && std::fflush(stdout) != 0) errore_ = errno ? errno : EIO;
        return errore_;
    }

private:
    // The errno value of the first failure, 0 until then; it is not reset, so one object serves
    // one run.
    int errore_ = 0;
};

// The parsed command line. The initial values are those of a run without options, and
// esegui_comando copies them into the engine's options.
struct Comando {
    std::string out;
    // The one switch that starts on: --no-copy clears it, while the other options set theirs.
    bool copia_altri = true;
    bool json = false;
    bool verifica = false;
    bool pec = false;
    bool firme_separate = false;
    bool aiuto = false;
    bool versione = false;
    bool report_txt = false;
    bool report_pdf = false;
    bool report_csv = false;
    bool allegati = false;
    // Still text as it was typed; existence is checked in e_cartella_unica and the conversion to
    // filesystem paths is done in esegui_comando.
    std::vector<std::string> percorsi;
};

// The options one by one; a new option is one more branch here.
Esito<Comando> leggi_comando(const std::vector<std::string>& argv) {
    Comando comando;
    // Set by "--": what follows is taken as paths even with a leading dash, so "-- -atto.p7m"
    // names the file "-atto.p7m".
    bool solo_percorsi = false;
    const std::size_t argc = argv.size();
    for (std::size_t i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Tested before the options, so paths and options can be mixed in any order. A lone "-" is
        // a path like the others and does not mean standard input.
        if (solo_percorsi || arg == "-" || !arg.starts_with("-")) {
            comando.percorsi.emplace_back(arg);
        } else if (arg == "--") {
            solo_percorsi = true;
        } else if (arg == "-h" || arg == "--help") {
            // Only noted here: parsing goes on, so an unknown option after --help is still
            // reported as an error instead of showing the help.
            comando.aiuto = true;
        } else if (arg == "--version") {
            comando.versione = true;
        } else if (arg == "--no-copy") {
            comando.copia_altri = false;
        } else if (arg == "--json") {
            comando.json = true;
        } else if (arg == "--verify") {
            comando.verifica = true;
        } else if (arg == "--pec") {
            comando.pec = true;
        } else if (arg == "--firme-separate") {
            comando.firme_separate = true;
        } else if (arg == "--allegati") {
            comando.allegati = true;
        } else if (arg == "--out") {
            // Advances to the value and, when --out is the last argument, stops before reading
            // past the end. The value is taken as it stands, even if it begins with a dash; with
            // --out given twice the last one holds.
            if (++i == argc) return Errore{"l'opzione --out richiede una cartella"};
            comando.out = argv[i];
        } else if (arg.starts_with("--out=")) {
            // "--out=" is 6 characters long, so "--out=/tmp/x" leaves "/tmp/x".
            comando.out = arg.substr(6);
        } else if (arg == "--report") {
            // Kinds add up as flags: "--report txt --report pdf" asks for both, and the same kind
            // given twice still writes one report.
            if (++i == argc) return Errore{"l'opzione --report richiede txt, pdf o csv"};
            const std::string_view tipo = argv[i];
            if (tipo == "txt") {
                comando.report_txt = true;
            } else if (tipo == "pdf") {
                comando.report_pdf = true;
            } else if (tipo == "csv") {
                comando.report_csv = true;
            } else {
                return Errore{"tipo di report sconosciuto: " + std::string(tipo)};
            }
        } else {
            return Errore{"opzione sconosciuta: " + std::string(arg)};
        }
    }
    return comando;
}

// One folder, or one or more files; a path that does not exist is refused
// before anything is created beside it.
Esito<bool> e_cartella_unica(const std::vector<std::string>& percorsi) {
    // The answer is true for one folder and false for one or more files; esegui_comando chooses
    // the engine's entry point by it and relies on the list not being empty.
    if (percorsi.empty()) return Errore{"nessun percorso indicato"};
    bool cartelle = false;
    for (const std::string& percorso : percorsi) {
        std::error_code errore;
        // The overload with an error code does not throw. It follows links, so a link to a folder
        // counts as a folder, and a path whose status cannot be read fails the test below and is
        // reported as not found.
        const std::filesystem::file_status stato = std::filesystem::status(percorso_da_testo(percorso), errore);
        if (percorso.empty() || !std::filesystem::exists(stato)) {
            return Errore{"percorso non trovato: " + percorso};
        }
        cartelle = cartelle || std::filesystem::is_directory(stato);
    }
    // Checked after the loop, so a missing path is reported before a wrong mixture. A folder with
    // a file, or two folders, is refused; two files pass and give false.
    if (cartelle && percorsi.size() > 1) return Errore{"indicare una sola cartella, oppure uno o più file"};
    return cartelle;
}

// A bar on standard error, redrawn at most ten times a second.
class BarraAvanzamento {
public:
    // Keeps the time of the last drawing between calls, so one object must serve the whole run.
    void operator()(std::size_t i, std::size_t totale, const std::string&) {
        const auto adesso = std::chrono::steady_clock::now();
        // The last step is let through however soon it comes, because it is the one that erases
        // the bar.
        if (i != totale && adesso - ultima_ < std::chrono::milliseconds(100)) return;
        ultima_ = adesso;
        constexpr std::size_t larghezza = 30;
        // Integer division rounds down: 50 of 200 gives 50 * 30 / 200 = 7 marks and 23 dots. An
        // empty total shows a full bar instead of dividing by zero. With i at most totale the
        // result stays within 30, which the subtraction below needs.
        const std::size_t pieni = totale == 0 ? larghezza : i * larghezza / totale;
        std::fprintf(stderr, "\r[%s%s] %zu/%zu", std::string(pieni, '#').c_str(),
                     std::string(larghezza - pieni, '.').c_str(), i, totale);
        // At the end the cursor goes back to the start and the escape sequence clears the line, so
        // that the summary does not begin beside a leftover bar.
        if (i == totale) std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }

private:
    // Starts at the clock's epoch, which lies far enough back in practice for the first call to
    // draw at once.
    std::chrono::steady_clock::time_point ultima_{};
};

// Names and messages come from outside: each in its readable form, so that
// none can break a line or reach the terminal raw.
std::string riga_testo(const RigaRisultato& riga) {
    // Returns the line without its newline. The states with an output path show it after the
    // arrow, and an error shows its detail after a colon.
    const std::string stato(nome_stato(riga.stato));
    const std::string rel = forma_leggibile(riga.rel);
    switch (riga.stato) {
        case Stato::ESTRATTO:
        case Stato::COPIATO: return stato + "  " + rel + "  -> " + forma_leggibile(riga.out_path.value_or(""));
        case Stato::SALTATO: return stato + "  " + rel;
        // Leaves the switch for the return below. With no default branch, the compiler can warn
        // here when a new state is added.
        case Stato::ERRORE: break;
    }
    return stato + "  " + rel + ": " + forma_leggibile(riga.dettaglio);
}

// A checked signature's line, then its warning, countersignatures and
// time-stamps indented under it, in the reports' words.
void stampa_firma(const InfoFirma& firma, UscitaStandard& uscita) {
    // Called for signatures that carry an integrity result; stampa_testo filters out the others.
    uscita.scrivi("  " + forma_leggibile(report::riga_firma(firma)) + '\n');
    for (const std::string& riga : report::righe_sotto_firma(firma, "    ")) {
        uscita.scrivi(forma_leggibile(riga) + '\n');
    }
}

// "firma separata di contratto.pdf: integra" and the signers' lines under
// it; without the check, the signers' names after the colon.
void stampa_firma_separata(const RigaRisultato& riga, UscitaStandard& uscita) {
    const std::string titolo = "  " + titolo_firma_separata(riga.firma_separata_di) + ": ";
    // The first signer stands for the whole list. The test for an empty list comes first because
    // front() on an empty vector is undefined, and a signature with no readable signer then takes
    // the unchecked branch.
    const bool verificata = !riga.firme.empty() && riga.firme.front().integrita;
    if (!verificata) {
        std::string nomi;
        // The separator goes before every name but the first, so two signers A and B give "A, B".
        for (const InfoFirma& firma : riga.firme) nomi += (nomi.empty() ? "" : ", ") + firma.nome;
        uscita.scrivi(forma_leggibile(titolo + (nomi.empty() ? "nessun firmatario leggibile" : nomi)) + '\n');
        return;
    }
    // One verdict for the signers together. Their own lines are not printed here but by the loop
    // over the signatures in stampa_testo, which runs after this call.
    uscita.scrivi(forma_leggibile(titolo + report::testo_integrita(verdetto_complessivo(riga.firme))) + '\n');
}

// Under an invoice's line: why it could not be read, its attachments
// written, and what went wrong with them.
void stampa_fattura(const FatturaLetta& fattura, UscitaStandard& uscita) {
    if (!fattura.errore.empty()) uscita.scrivi("  fattura non leggibile: " + forma_leggibile(fattura.errore) + '\n');
    for (const std::string& file : fattura.allegati.file) uscita.scrivi("  allegato: " + forma_leggibile(file) + '\n');
    for (const std::string& nota : fattura.allegati.note) uscita.scrivi("  " + forma_leggibile(nota) + '\n');
}

// Prints row by row, with the details indented under the row they belong to, and adds up the
// integrity results on the way. The totals come last, so they cover the rows of a cancelled run as
// well.
void stampa_testo(const RisultatoEstrazione& risultato, bool verifica, UscitaStandard& uscita) {
    ConteggioIntegrita verifiche;
    for (const RigaRisultato& riga : risultato.righe) {
        uscita.scrivi(riga_testo(riga) + '\n');
        if (!riga.firma_separata_di.empty()) stampa_firma_separata(riga, uscita);
        for (const MarcaTemporale& marca : riga.marche) {
            uscita.scrivi("  " + forma_leggibile(report::riga_marca(marca)) + '\n');
        }
        for (const InfoFirma& firma : riga.firme) {
            // Without --verify no signature line is printed here; signers of a detached signature
            // have been named by stampa_firma_separata.
            if (firma.integrita) stampa_firma(firma, uscita);
        }
        if (riga.fattura) stampa_fattura(*riga.fattura, uscita);
        // Counted for every row, whether or not the totals are shown; the line with them is
        // printed just with --verify.
        conta_integrita(riga.firme, riga.marche, verifiche);
    }
    uscita.scrivi("Estratti: " + std::to_string(risultato.estratti) + ", copiati: " +
                  std::to_string(risultato.copiati) + ", saltati: " + std::to_string(risultato.saltati) +
                  ", errori: " + std::to_string(risultato.errori) + '\n');
    if (verifica) {
        uscita.scrivi("Verifiche: integre " + std::to_string(verifiche.integre) + ", alterate " +
                      std::to_string(verifiche.alterate) + ", non verificabili " +
                      std::to_string(verifiche.non_verificabili) + '\n');
    }
    uscita.scrivi("Cartella di uscita: " + forma_leggibile(risultato.percorso_uscita) + '\n');
    if (risultato.annullato) {
        // The rows present are the files dealt with before the stop: 12 rows out of a total of 40
        // print "12 file elaborati su 40".
        uscita.scrivi("Elaborazione annullata: " + std::to_string(risultato.righe.size()) + " file elaborati su " +
                      std::to_string(risultato.totale) + '\n');
    }
}

std::string in_base64(std::string_view byte) {
    // Base64 turns each started group of 3 bytes into 4 characters, and EVP_EncodeBlock also
    // writes a closing NUL, hence the extra one. For 5 bytes that is 4 * 2 + 1 = 9.
    std::string testo(4 * ((byte.size() + 2) / 3) + 1, '\0');
    const int lunghezza =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(testo.data()),
                        reinterpret_cast<const unsigned char*>(byte.data()), static_cast<int>(byte.size()));
    // The length returned leaves out the NUL: the 9 characters of a 5-byte input are cut to 8.
    testo.resize(static_cast<std::size_t>(lunghezza));
    return testo;
}

// A file name or path under `chiave`, shown with U+FFFD where its bytes are
// not UTF-8; such a name also gets its exact bytes, in base64, under
// `chiave` + "_base64", so that a script can still reach the file.
void metti_nome(nlohmann::ordered_json& j, const std::string& chiave, const std::string& nome) {
    // The raw bytes are stored here; the replacement happens when stampa_json dumps the object.
    // Dumping it with the library's default error handler would throw on such a name.
    j[chiave] = nome;
    if (!servizi::e_utf8(nome)) j[chiave + "_base64"] = in_base64(nome);
}

nlohmann::ordered_json json_integrita(const Integrita& integrita) {
    // The library reads a list of pairs that begin with a string as an object. An element of
    // another shape would silently turn the whole result into an array.
    return {{"stato", nome_stato_integrita(integrita.stato)},
            {"motivo", integrita.motivo},
            {"livello", integrita.livello},
            {"avviso", integrita.avviso}};
}

nlohmann::ordered_json json_marche(const std::vector<MarcaTemporale>& marche) {
    // Made an array explicitly, so that an empty list prints as [] and not as null, which a
    // default value would give. The other lists in this output start the same way.
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const MarcaTemporale& marca : marche) {
        out.push_back({{"data", marca.data}, {"ente", marca.ente}, {"integrita", json_integrita(marca.integrita)}});
    }
    return out;
}

// Calls itself for the countersignatures, so a countersignature has the same keys as a signature,
// to whatever depth they are nested.
nlohmann::ordered_json json_firma(const InfoFirma& firma) {
    nlohmann::ordered_json j;
    j["nome"] = firma.nome;
    // Three outcomes: true, false, or null when the validity is unknown. Both branches are wrapped
    // because bool and nullptr have no common type for the conditional.
    j["valida"] = firma.valida ? nlohmann::ordered_json(*firma.valida) : nlohmann::ordered_json(nullptr);
    j["scade"] = firma.scade;
    // Without a check these three keys are absent, so a script can tell a signature that was not
    // checked from one that could not be verified.
    if (firma.integrita) {
        j["integrita"] = json_integrita(*firma.integrita);
        nlohmann::ordered_json controfirme = nlohmann::ordered_json::array();
        for (const InfoFirma& contro : firma.controfirme) controfirme.push_back(json_firma(contro));
        j["controfirme"] = std::move(controfirme);
        j["marche"] = json_marche(firma.marche);
    }
    return j;
}

nlohmann::ordered_json json_corpo(const CorpoFattura& corpo) {
    // The attachments as the invoice's body describes them; the files really written to disk are
    // listed apart, under "allegati_scritti" in json_fattura.
    nlohmann::ordered_json allegati = nlohmann::ordered_json::array();
    for (const AllegatoFattura& allegato : corpo.allegati) {
        allegati.push_back({{"nome", allegato.nome},
                            {"formato", allegato.formato},
                            {"compressione", allegato.compressione},
                            {"descrizione", allegato.descrizione}});
    }
    return {{"tipo", corpo.tipo},
            {"numero", corpo.numero},
            {"data", corpo.data},
            {"imponibile", corpo.imponibile},
            {"imposta", corpo.imposta},
            {"totale", corpo.totale},
            {"divisa", corpo.divisa},
            {"scadenza", corpo.scadenza},
            {"allegati", std::move(allegati)}};
}

// The invoice's data as the ledger has them, amounts and dates as the XML
// writes them; the attachments written, and what went wrong.
nlohmann::ordered_json json_fattura(const FatturaLetta& fattura) {
    nlohmann::ordered_json j;
    // Either the parties and the bodies appear or "errore" does, so a script can test for that
    // key. The attachments written and the notes follow in both cases.
    if (fattura.dati) {
        const DatiFattura& dati = *fattura.dati;
        j["cedente"] = {{"nome", dati.cedente}, {"partita_iva", dati.cedente_iva}};
        j["cessionario"] = {{"nome", dati.cessionario}, {"partita_iva", dati.cessionario_iva}};
        nlohmann::ordered_json corpi = nlohmann::ordered_json::array();
        for (const CorpoFattura& corpo : dati.corpi) corpi.push_back(json_corpo(corpo));
        j["corpi"] = std::move(corpi);
    } else {
        j["errore"] = fattura.errore;
    }
    nlohmann::ordered_json scritti = nlohmann::ordered_json::array();
    for (const std::string& file : fattura.allegati.file) {
        // An object for each file instead of a plain string, so that metti_nome has room for
        // "percorso_base64" beside "percorso".
        nlohmann::ordered_json voce;
        metti_nome(voce, "percorso", file);
        scritti.push_back(std::move(voce));
    }
    j["allegati_scritti"] = std::move(scritti);
    j["note"] = fattura.allegati.note;
    return j;
}

nlohmann::ordered_json json_riga(const RigaRisultato& riga, bool verifica) {
    nlohmann::ordered_json firme = nlohmann::ordered_json::array();
    for (const InfoFirma& firma : riga.firme) firme.push_back(json_firma(firma));
    nlohmann::ordered_json j;
    j["stato"] = nome_stato(riga.stato);
    metti_nome(j, "rel", riga.rel);
    j["dettaglio"] = riga.dettaglio;
    j["firme"] = std::move(firme);
    // With --verify the key is present even when the list is empty; without it the key is missing,
    // which means that no check was asked for.
    if (verifica) j["marche"] = json_marche(riga.marche);
    if (!riga.firma_separata_di.empty()) metti_nome(j, "firma_separata_di", riga.firma_separata_di);
    if (riga.out_path) {
        metti_nome(j, "out_path", *riga.out_path);
    } else {
        // The key stays in the row with null when there is no output file, so scripts can read it
        // without testing for its presence.
        j["out_path"] = nullptr;
    }
    if (riga.fattura) j["fattura"] = json_fattura(*riga.fattura);
    return j;
}

nlohmann::ordered_json json_pec(const std::vector<RigaPec>& messaggi) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const RigaPec& messaggio : messaggi) {
        nlohmann::ordered_json j;
        metti_nome(j, "rel", messaggio.rel);
        // A message without certification data keeps its entry, with "daticert" null, so its
        // folder and notes are still reported.
        if (messaggio.dati) {
            const DatiCert& d = *messaggio.dati;
            j["daticert"] = {{"tipo", d.tipo},
                             {"mittente", d.mittente},
                             {"destinatari", d.destinatari},
                             {"oggetto", d.oggetto},
                             {"giorno", d.giorno},
                             {"ora", d.ora},
                             {"zona", d.zona},
                             {"identificativo", d.identificativo}};
        } else {
            j["daticert"] = nullptr;
        }
        // Null means that there is no result for the provider's signature, which differs from a
        // result that says it could not be verified.
        j["firma_gestore"] = messaggio.firma_gestore ? json_integrita(*messaggio.firma_gestore) : nullptr;
        metti_nome(j, "cartella", messaggio.cartella);
        j["note"] = messaggio.note;
        out.push_back(std::move(j));
    }
    return out;
}

// ordered_json keeps the order of insertion, so the order of the assignments here and in the
// functions called is the order of the keys printed. Moving a line changes the output.
nlohmann::ordered_json json_risultato(const RisultatoEstrazione& risultato, bool verifica) {
    nlohmann::ordered_json righe = nlohmann::ordered_json::array();
    ConteggioIntegrita verifiche;
    for (const RigaRisultato& riga : risultato.righe) {
        righe.push_back(json_riga(riga, verifica));
        conta_integrita(riga.firme, riga.marche, verifiche);
    }
    nlohmann::ordered_json j;
    metti_nome(j, "percorso_uscita", risultato.percorso_uscita);
    metti_nome(j, "cartella_origine", risultato.cartella_origine);
    j["righe"] = std::move(righe);
    j["estratti"] = risultato.estratti;
    j["copiati"] = risultato.copiati;
    j["saltati"] = risultato.saltati;
    j["errori"] = risultato.errori;
    j["totale"] = risultato.totale;
    j["annullato"] = risultato.annullato;
    // Present only when the run produced message rows, so scripts must treat the key as optional.
    if (!risultato.messaggi_pec.empty()) j["pec"] = json_pec(risultato.messaggi_pec);
    if (verifica) {
        j["verifiche"] = {{"integre", verifiche.integre},
                          {"alterate", verifiche.alterate},
                          {"non_verificabili", verifiche.non_verificabili}};
    }
    return j;
}

void stampa_json(const RisultatoEstrazione& risultato, bool verifica, UscitaStandard& uscita) {
    // File names need not be UTF-8: invalid bytes become U+FFFD instead of failing.
    uscita.scrivi(
        json_risultato(risultato, verifica).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    uscita.scrivi("\n");
}

// Writes the asked reports into the output root; their paths go to standard
// output, or to standard error when it carries the JSON. False if one failed.
bool scrivi_report_richiesti(const Comando& comando, const RisultatoEstrazione& risultato, UscitaStandard& uscita) {
    // A failed report does not stop the ones after it; the failure is remembered and makes
    // esegui_comando return 1 unless the run was cancelled.
    bool riusciti = true;
    // The report is already written when this is called, as its result is the argument; the lambda
    // just announces the path or the error.
    const auto annota = [&](const Esito<std::filesystem::path>& report, std::string_view titolo = "Report: ") {
        if (report.ok()) {
            const std::string riga = std::string(titolo) + forma_leggibile(report.valore().string()) + '\n';
            if (comando.json) {
                // Kept off standard output, which must hold a single JSON document for the program
                // that reads it.
                std::cerr << riga;
            } else {
                uscita.scrivi(riga);
            }
        } else {
            std::cerr << PROGRAMMA << ": " << forma_leggibile(report.errore()) << '\n';
            riusciti = false;
        }
    };
    if (comando.report_txt) annota(scrivi_report(risultato));
    if (comando.report_pdf) annota(scrivi_report_pdf(risultato));
    // The register belongs to --pec itself and needs no --report option.
    if (comando.pec) annota(report::scrivi_registro_pec(risultato), "Registro PEC: ");
    if (comando.report_csv) annota(scrivi_registro_fatture(risultato));
    return riusciti;
}

int non_avviato(const std::string& messaggio, bool suggerisci_aiuto) {
    std::cerr << PROGRAMMA << ": " << forma_leggibile(messaggio) << '\n';
    // The hint is for a wrong command line; when the engine refuses to start, the help would not
    // explain the cause.
    if (suggerisci_aiuto) std::cerr << "Usare «" << PROGRAMMA << " --help» per l'aiuto.\n";
    return ESCE_NON_AVVIATO;
}

// The whole run but the final flush of standard output; its exit status.
int esegui_comando(const std::vector<std::string>& argomenti, UscitaStandard& uscita) {
    const Esito<Comando> letto = leggi_comando(argomenti);
    if (!letto.ok()) return non_avviato(letto.errore(), true);
    const Comando& comando = letto.valore();
    // Help and version are answered before the paths are checked, so they work with no path given.
    // Help wins when both are asked for.
    if (comando.aiuto) {
        uscita.scrivi(AIUTO);
        return ESCE_SENZA_ERRORI;
    }
    if (comando.versione) {
        uscita.scrivi(std::string(PROGRAMMA) + ' ' + std::string(VERSION) + '\n');
        return ESCE_SENZA_ERRORI;
    }
    const Esito<bool> cartella = e_cartella_unica(comando.percorsi);
    if (!cartella.ok()) return non_avviato(cartella.errore(), true);

    OpzioniEstrazione opzioni;
    // Installed once the command line is accepted and before the batch starts. Until this point
    // Ctrl-C still has its ordinary effect, as there is no result to save.
    opzioni.cancel_event = cli::installa_interruzione();
    opzioni.out_dir = comando.out;
    opzioni.copia_altri = comando.copia_altri;
    opzioni.verifica_integrita = comando.verifica;
    opzioni.estrai_pec = comando.pec;
    opzioni.firme_separate = comando.firme_separate;
    // Reading invoice data hangs on the csv report alone; --allegati is passed on separately in
    // the next line.
    opzioni.leggi_fatture = comando.report_csv;
    opzioni.estrai_allegati = comando.allegati;
    // With standard error sent to a file the callback stays unset, so the log does not fill with
    // redrawn bars.
    if (errori_su_terminale()) opzioni.progress_callback = BarraAvanzamento{};

    std::vector<std::filesystem::path> percorsi;
    for (const std::string& percorso : comando.percorsi) percorsi.push_back(percorso_da_testo(percorso));
    const Esito<RisultatoEstrazione> esito =
        cartella.valore() ? elabora_cartella(percorsi.front(), opzioni) : elabora_files(percorsi, opzioni);
    // An error here means that the batch as a whole did not run. Failures of single files come
    // back as rows, are counted in errori and lead to status 1.
    if (!esito.ok()) return non_avviato(esito.errore(), false);
    const RisultatoEstrazione& risultato = esito.valore();
    if (comando.json) {
        stampa_json(risultato, comando.verifica, uscita);
    } else {
        stampa_testo(risultato, comando.verifica, uscita);
    }
    // Runs after a cancel too, so the reports cover the files done so far. The summary goes first,
    // which puts the report paths at the end of the text output.
    const bool report_scritti = scrivi_report_richiesti(comando, risultato, uscita);
    // Tested before the errors: a run stopped with Ctrl-C returns 130 even if some rows failed or
    // a report could not be written.
    if (risultato.annullato) return cli::codice_interruzione();
    return risultato.errori > 0 || !report_scritti ? ESCE_CON_ERRORI : ESCE_SENZA_ERRORI;
}

// A summary that could not be written is a failure of the run, unless the
// reader closed the pipe on purpose (`| head`); a cancel still says so first.
int esegui(const std::vector<std::string>& argomenti) {
    // Must come before the first write: otherwise a reader such as head that closes the pipe would
    // end the process by SIGPIPE, before the reports are written.
    cli::ignora_pipe_chiusa();
    UscitaStandard uscita;
    const int codice = esegui_comando(argomenti, uscita);
    // Flushes before the status is chosen, since the summary may still be in the buffer and its
    // failure unknown.
    const int errore = uscita.chiudi();
    if (errore == 0 || errore == EPIPE) return codice;
    std::cerr << PROGRAMMA << ": impossibile scrivere sull'uscita standard: " << fs::testo_di_sistema(errore) << '\n';
    return cli::codice_interruzione() != 0 ? codice : ESCE_RIEPILOGO_NON_SCRITTO;
}

}  // namespace
}  // namespace zomirel

int main(int argc, char** argv) {
    // The program's name is already dropped from the list, which is why leggi_comando starts at
    // index 0.
    return zomirel::esegui(zomirel::argomenti_utf8(argc, argv));
}
