/*
 * Writes one CSV line for each mail message of the batch, in batch order. riga flattens a message
 * into columns, joining its lists with unisci, and scrivi_registro_pec hands header and lines to
 * scrivi_tabella_csv. The values in riga must keep the order of intestazione_registro_pec.
 */
#include "reports/registro_pec.h"

#include "engine/utf8_percorsi.h"
#include "reports/righe_verifica.h"
#include "reports/tabella_csv.h"

namespace zomirel::report {
namespace {

// The separator goes in only once there is text, so "a" and "b" give "a, b", and empty entries at
// the start leave no stray separator.
std::string unisci(const std::vector<std::string>& voci, std::string_view separatore) {
    std::string out;
    for (const std::string& voce : voci) {
        if (!out.empty()) out += separatore;
        out += voce;
    }
    return out;
}

std::vector<std::string> riga(const RigaPec& messaggio) {
    // Without certification data a default DatiCert stands in, so the message keeps its line and
    // its notes.
    const DatiCert dati = messaggio.dati.value_or(DatiCert{});
    // The zone is added only to an existing time: "10:15" and "+0200" give "10:15 +0200", while a
    // zone alone leaves the column empty.
    const std::string ora = dati.zona.empty() || dati.ora.empty() ? dati.ora : dati.ora + " " + dati.zona;
    // riga_csv marks a text that a spreadsheet would take for a formula.
    return {messaggio.rel,
            dati.tipo,
            dati.mittente,
            unisci(dati.destinatari, ", "),
            dati.oggetto,
            dati.giorno,
            ora,
            dati.identificativo,
            messaggio.firma_gestore ? testo_integrita(*messaggio.firma_gestore) : "",
            messaggio.cartella,
            unisci(messaggio.note, "; ")};
}

std::vector<std::string> intestazione_registro_pec() {
    return {"File", "Tipo",           "Mittente",          "Destinatari", "Oggetto", "Data",
            "Ora",  "Identificativo", "Firma del gestore", "Cartella",    "Note"};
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
