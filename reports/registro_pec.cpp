#include "reports/registro_pec.h"

#include "engine/utf8_percorsi.h"
#include "reports/righe_verifica.h"
#include "reports/tabella_csv.h"

namespace zomirel::report {
namespace {

// A text from a message that a spreadsheet would take for a formula
// ("=HYPERLINK(...)") is shown with an apostrophe before it, as the
// spreadsheets themselves mark a text.
std::string testo_inerte(const std::string& testo) {
    if (!testo.empty() && std::string_view("=+-@\t\r").find(testo.front()) != std::string_view::npos) {
        return "'" + testo;
    }
    return testo;
}

std::string unisci(const std::vector<std::string>& voci, std::string_view separatore) {
    std::string out;
    for (const std::string& voce : voci) {
        if (!out.empty()) out += separatore;
        out += voce;
    }
    return out;
}

std::vector<std::string> riga(const RigaPec& messaggio) {
    const DatiCert dati = messaggio.dati.value_or(DatiCert{});
    const std::string ora = dati.zona.empty() || dati.ora.empty() ? dati.ora : dati.ora + " " + dati.zona;
    std::vector<std::string> campi{messaggio.rel, dati.tipo, dati.mittente, unisci(dati.destinatari, ", "),
                                   dati.oggetto, dati.giorno, ora, dati.identificativo,
                                   messaggio.firma_gestore ? testo_integrita(*messaggio.firma_gestore) : "",
                                   messaggio.cartella, unisci(messaggio.note, "; ")};
    for (std::string& campo : campi) campo = testo_inerte(campo);
    return campi;
}

std::vector<std::string> intestazione_registro_pec() {
    return {"File",           "Tipo",  "Mittente", "Destinatari", "Oggetto", "Data", "Ora",
            "Identificativo", "Firma del gestore", "Cartella", "Note"};
}

std::vector<std::vector<std::string>> righe_registro_pec(const RisultatoEstrazione& risultato) {
    std::vector<std::vector<std::string>> righe;
    for (const RigaPec& messaggio : risultato.messaggi_pec) righe.push_back(riga(messaggio));
    return righe;
}

}  // namespace

Esito<std::filesystem::path> scrivi_registro_pec(const RisultatoEstrazione& risultato) {
    return scrivi_tabella_csv(percorso_da_testo(risultato.percorso_uscita), NOME_REGISTRO_PEC,
                              intestazione_registro_pec(), righe_registro_pec(risultato));
}

}  // namespace zomirel::report
