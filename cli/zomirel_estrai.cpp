// zomirel-estrai: extracts the documents of signed files from the command
// line, for scripts and for trying the engine on a real folder.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/console.h"
#include "engine/costanti.h"
#include "engine/estrazione.h"
#include "engine/utf8_percorsi.h"
#include "reports/report_pdf.h"
#include "reports/report_testo.h"

namespace zomirel {
namespace {

constexpr std::string_view PROGRAMMA = "zomirel-estrai";

constexpr std::string_view AIUTO =
    "Uso: zomirel-estrai [--out CARTELLA] [--no-copy] [--json] [--report txt|pdf]... [--verify] PERCORSO...\n"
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
    "  --json          stampa il risultato completo come oggetto JSON\n"
    "  --report txt|pdf  scrive anche il report di testo o PDF nella cartella di\n"
    "                  uscita e ne stampa il percorso (ripetibile)\n"
    "  --verify        controlla anche l'integrità di ogni firma, a ogni livello di\n"
    "                  busta: integra, alterata o non verificabile, con il motivo\n"
    "                  (non è una validazione: nessuna catena di fiducia né revoca)\n"
    "  -h, --help      mostra questo aiuto\n"
    "  --version       mostra la versione\n"
    "\n"
    "Ctrl-C interrompe l'elaborazione dopo il file in corso.\n"
    "\n"
    "Codici di uscita:\n"
    "  0  nessun errore\n"
    "  1  alcuni file non elaborati (righe ERRORE) o un report non scritto\n"
    "  2  elaborazione non avviata (uso errato, cartella di uscita non creabile)\n";

constexpr int ESCE_SENZA_ERRORI = 0;
constexpr int ESCE_CON_ERRORI = 1;
constexpr int ESCE_NON_AVVIATO = 2;

struct Comando {
    std::string out;
    bool copia_altri = true;
    bool json = false;
    bool verifica = false;
    bool aiuto = false;
    bool versione = false;
    bool report_txt = false;
    bool report_pdf = false;
    std::vector<std::string> percorsi;
};

// The options one by one; a new option is one more branch here.
Esito<Comando> leggi_comando(const std::vector<std::string>& argv) {
    Comando comando;
    bool solo_percorsi = false;
    const std::size_t argc = argv.size();
    for (std::size_t i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (solo_percorsi || arg == "-" || !arg.starts_with("-")) {
            comando.percorsi.emplace_back(arg);
        } else if (arg == "--") {
            solo_percorsi = true;
        } else if (arg == "-h" || arg == "--help") {
            comando.aiuto = true;
        } else if (arg == "--version") {
            comando.versione = true;
        } else if (arg == "--no-copy") {
            comando.copia_altri = false;
        } else if (arg == "--json") {
            comando.json = true;
        } else if (arg == "--verify") {
            comando.verifica = true;
        } else if (arg == "--out") {
            if (++i == argc) return Errore{"l'opzione --out richiede una cartella"};
            comando.out = argv[i];
        } else if (arg.starts_with("--out=")) {
            comando.out = arg.substr(6);
        } else if (arg == "--report") {
            if (++i == argc) return Errore{"l'opzione --report richiede txt o pdf"};
            const std::string_view tipo = argv[i];
            if (tipo != "txt" && tipo != "pdf") return Errore{"tipo di report sconosciuto: " + std::string(tipo)};
            (tipo == "txt" ? comando.report_txt : comando.report_pdf) = true;
        } else {
            return Errore{"opzione sconosciuta: " + std::string(arg)};
        }
    }
    return comando;
}

// One folder, or one or more files; a path that does not exist is refused
// before anything is created beside it.
Esito<bool> e_cartella_unica(const std::vector<std::string>& percorsi) {
    if (percorsi.empty()) return Errore{"nessun percorso indicato"};
    bool cartelle = false;
    for (const std::string& percorso : percorsi) {
        std::error_code errore;
        const std::filesystem::file_status stato = std::filesystem::status(percorso_da_testo(percorso), errore);
        if (percorso.empty() || !std::filesystem::exists(stato)) {
            return Errore{"percorso non trovato: " + percorso};
        }
        cartelle = cartelle || std::filesystem::is_directory(stato);
    }
    if (cartelle && percorsi.size() > 1) return Errore{"indicare una sola cartella, oppure uno o più file"};
    return cartelle;
}

// Set on Ctrl-C; the batch reads it before each file. Static, so that a
// late interruption never finds it gone.
std::atomic<bool> annulla_richiesto{false};

// The first Ctrl-C asks the batch to stop; a second one ends the program.
std::shared_ptr<const std::atomic<bool>> installa_interruzione() {
    alla_prima_interruzione(annulla_richiesto, "\nInterruzione: l'elaborazione si ferma dopo il file in corso.\n");
    return {&annulla_richiesto, [](const std::atomic<bool>*) {}};
}

// A bar on standard error, redrawn at most ten times a second.
class BarraAvanzamento {
public:
    void operator()(std::size_t i, std::size_t totale, const std::string&) {
        const auto adesso = std::chrono::steady_clock::now();
        if (i != totale && adesso - ultima_ < std::chrono::milliseconds(100)) return;
        ultima_ = adesso;
        constexpr std::size_t larghezza = 30;
        const std::size_t pieni = totale == 0 ? larghezza : i * larghezza / totale;
        std::fprintf(stderr, "\r[%s%s] %zu/%zu", std::string(pieni, '#').c_str(),
                     std::string(larghezza - pieni, '.').c_str(), i, totale);
        if (i == totale) std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }

private:
    std::chrono::steady_clock::time_point ultima_{};
};

std::string riga_testo(const RigaRisultato& riga) {
    const std::string stato(nome_stato(riga.stato));
    switch (riga.stato) {
        case Stato::ESTRATTO:
        case Stato::COPIATO: return stato + "  " + riga.rel + "  -> " + riga.out_path.value_or("");
        case Stato::SALTATO: return stato + "  " + riga.rel;
        case Stato::ERRORE: break;
    }
    return stato + "  " + riga.rel + ": " + riga.dettaglio;
}

// "  firma di Mario Rossi, busta 1: alterata (impronta del documento diversa)".
std::string riga_integrita(const InfoFirma& firma, const Integrita& integrita) {
    std::string testo = "  firma di " + firma.nome + ", busta " + std::to_string(integrita.livello) + ": " +
                        std::string(nome_stato_integrita(integrita.stato));
    return integrita.motivo.empty() ? testo : testo + " (" + integrita.motivo + ")";
}

void stampa_testo(const RisultatoEstrazione& risultato) {
    for (const RigaRisultato& riga : risultato.righe) {
        std::cout << riga_testo(riga) << '\n';
        for (const InfoFirma& firma : riga.firme) {
            if (firma.integrita) std::cout << riga_integrita(firma, *firma.integrita) << '\n';
        }
    }
    std::cout << "Estratti: " << risultato.estratti << ", copiati: " << risultato.copiati
              << ", saltati: " << risultato.saltati << ", errori: " << risultato.errori << '\n'
              << "Cartella di uscita: " << risultato.percorso_uscita << '\n';
    if (risultato.annullato) {
        std::cout << "Elaborazione annullata: " << risultato.righe.size() << " file elaborati su "
                  << risultato.totale << '\n';
    }
}

nlohmann::ordered_json json_firma(const InfoFirma& firma) {
    nlohmann::ordered_json j;
    j["nome"] = firma.nome;
    j["valida"] = firma.valida ? nlohmann::ordered_json(*firma.valida) : nlohmann::ordered_json(nullptr);
    j["scade"] = firma.scade;
    if (firma.integrita) {
        j["integrita"] = {{"stato", nome_stato_integrita(firma.integrita->stato)},
                          {"motivo", firma.integrita->motivo},
                          {"livello", firma.integrita->livello}};
    }
    return j;
}

nlohmann::ordered_json json_riga(const RigaRisultato& riga) {
    nlohmann::ordered_json firme = nlohmann::ordered_json::array();
    for (const InfoFirma& firma : riga.firme) firme.push_back(json_firma(firma));
    nlohmann::ordered_json j;
    j["stato"] = nome_stato(riga.stato);
    j["rel"] = riga.rel;
    j["dettaglio"] = riga.dettaglio;
    j["firme"] = std::move(firme);
    j["out_path"] = riga.out_path ? nlohmann::ordered_json(*riga.out_path) : nlohmann::ordered_json(nullptr);
    return j;
}

nlohmann::ordered_json json_risultato(const RisultatoEstrazione& risultato) {
    nlohmann::ordered_json righe = nlohmann::ordered_json::array();
    for (const RigaRisultato& riga : risultato.righe) righe.push_back(json_riga(riga));
    nlohmann::ordered_json j;
    j["percorso_uscita"] = risultato.percorso_uscita;
    j["cartella_origine"] = risultato.cartella_origine;
    j["righe"] = std::move(righe);
    j["estratti"] = risultato.estratti;
    j["copiati"] = risultato.copiati;
    j["saltati"] = risultato.saltati;
    j["errori"] = risultato.errori;
    j["totale"] = risultato.totale;
    j["annullato"] = risultato.annullato;
    return j;
}

void stampa_json(const RisultatoEstrazione& risultato) {
    // File names need not be UTF-8: invalid bytes become U+FFFD instead of failing.
    std::cout << json_risultato(risultato).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
              << '\n';
}

// Writes the asked reports into the output root; their paths go to standard
// output, or to standard error when it carries the JSON. False if one failed.
bool scrivi_report_richiesti(const Comando& comando, const RisultatoEstrazione& risultato) {
    std::ostream& uscita = comando.json ? std::cerr : std::cout;
    bool riusciti = true;
    const auto annota = [&](const Esito<std::filesystem::path>& report) {
        if (report.ok()) {
            uscita << "Report: " << report.valore().string() << '\n';
        } else {
            std::cerr << PROGRAMMA << ": " << report.errore() << '\n';
            riusciti = false;
        }
    };
    if (comando.report_txt) annota(scrivi_report(risultato));
    if (comando.report_pdf) annota(scrivi_report_pdf(risultato));
    return riusciti;
}

int non_avviato(const std::string& messaggio, bool suggerisci_aiuto) {
    std::cerr << PROGRAMMA << ": " << messaggio << '\n';
    if (suggerisci_aiuto) std::cerr << "Usare «" << PROGRAMMA << " --help» per l'aiuto.\n";
    return ESCE_NON_AVVIATO;
}

int esegui(const std::vector<std::string>& argomenti) {
    const Esito<Comando> letto = leggi_comando(argomenti);
    if (!letto.ok()) return non_avviato(letto.errore(), true);
    const Comando& comando = letto.valore();
    if (comando.aiuto) {
        std::cout << AIUTO;
        return ESCE_SENZA_ERRORI;
    }
    if (comando.versione) {
        std::cout << PROGRAMMA << ' ' << VERSION << '\n';
        return ESCE_SENZA_ERRORI;
    }
    const Esito<bool> cartella = e_cartella_unica(comando.percorsi);
    if (!cartella.ok()) return non_avviato(cartella.errore(), true);

    OpzioniEstrazione opzioni;
    opzioni.cancel_event = installa_interruzione();
    opzioni.out_dir = comando.out;
    opzioni.copia_altri = comando.copia_altri;
    opzioni.verifica_integrita = comando.verifica;
    if (errori_su_terminale()) opzioni.progress_callback = BarraAvanzamento{};

    std::vector<std::filesystem::path> percorsi;
    for (const std::string& percorso : comando.percorsi) percorsi.push_back(percorso_da_testo(percorso));
    const Esito<RisultatoEstrazione> esito =
        cartella.valore() ? elabora_cartella(percorsi.front(), opzioni) : elabora_files(percorsi, opzioni);
    if (!esito.ok()) return non_avviato(esito.errore(), false);
    const RisultatoEstrazione& risultato = esito.valore();
    if (comando.json) {
        stampa_json(risultato);
    } else {
        stampa_testo(risultato);
    }
    const bool report_scritti = scrivi_report_richiesti(comando, risultato);
    return risultato.errori > 0 || !report_scritti ? ESCE_CON_ERRORI : ESCE_SENZA_ERRORI;
}

}  // namespace
}  // namespace zomirel

int main(int argc, char** argv) { return zomirel::esegui(zomirel::argomenti_utf8(argc, argv)); }
