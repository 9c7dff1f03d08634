/*
 * Keeps the interface wording in one table and serves it by language and key. `testo` looks a text
 * up in the table that `T` builds on first use, and `con_numero` fills in the count for texts
 * holding the "{n}" mark. The two steps are separate: a caller fetches the text first and passes
 * it on only when there is a number to show. The table does not change after it is built, so texts
 * can be fetched again whenever the language changes.
 */
#include "ui/contenuti/testi.h"

#include <string_view>

namespace zomirel {

// The outer key is the language and the inner one the text's key, so switching language changes
// only the first step of the lookup.
const std::map<std::string, std::map<std::string, std::string>>& T() {
    // A key added to one language must be added to the other, or `testo` throws as soon as the
    // interface runs in the language that lacks it. A key written twice in one language raises no
    // error: the map keeps the first text and drops the second. Translations must carry the "{n}"
    // mark wherever the other language does, since a text without it shows no number.
    static const std::map<std::string, std::map<std::string, std::string>> tabella{
        {"it",
         {
             {"sub", "Estrai i tuoi file firmati in locale. I documenti non lasciano il PC."},
             {"step", "Seleziona o trascina file o cartella"},
             {"drop", "Trascina qui file firmati o una cartella…"},
             {"drop_now", "Rilascia qui per selezionare"},
             {"nodnd", "Usa i pulsanti File o Cartella per selezionare"},
             {"recenti", "Recenti…"},
             {"rec_title", "Cartelle recenti"},
             {"rec_clear", "Pulisci cronologia"},
             {"rec_empty", "Nessuna cartella recente"},
             {"an_firmati", "Firmati"},
             {"an_fatture", "Fatture"},
             {"an_altri", "Altri"},
             {"an_vuoto", "nessun file riconosciuto"},
             {"pick_file", "File"},
             {"pick_dir", "Cartella"},
             {"pulisci", "Pulisci"},
             {"sel_files", "{n} file selezionati"},
             {"apri", "Apri"},
             {"anteprima", "Anteprima"},
             {"anteprima_busy", "Anteprima…"},
             {"go", "Estrai tutto"},
             {"busy", "Elaborazione…"},
             {"ext", "estratti"},
             {"cop", "copiati"},
             {"err", "con errori (vedi report)"},
             {"ok", "nessun errore"},
             {"firme_alterate", "{n} firme alterate"},
             {"firma_alterata", "{n} firma alterata"},
             {"int_integra", "Firme integre"},
             {"int_alterata", "Attenzione: firma alterata"},
             {"int_non_verificabile", "Integrità non verificabile"},
             {"int_altre_n", "… e altre {n} righe nel report"},
             {"open_", "Apri estratti"},
             {"src", "Apri originali"},
             {"rep", "Report"},
             {"rep_pdf", "Report PDF"},
             {"cancel", "Annulla"},
             {"annullato", "Estrazione annullata"},
             {"altri_n", "… e altri {n} documenti (Apri estratti)"},
             {"foot", "Sviluppato da: Tamvik ❤️"},
             {"terms", "Termini d'uso"},
             {"sugg", "Suggerimenti"},
             {"eula_title", "Termini d'uso — ZoMirel"},
             {"eula_btn", "Ho letto e accetto"},
             {"set_title", "Impostazioni"},
             {"set_out", "Cartella dei file estratti"},
             {"set_out_accanto", "Accanto ai file originali"},
             {"set_out_fissa", "Cartella fissa"},
             {"set_out_chiedi", "Chiedi ogni volta"},
             {"set_scegli", "Scegli…"},
             {"set_nessuna", "(nessuna cartella scelta)"},
             {"set_fine", "Fine estrazione"},
             {"set_suono", "Suono di notifica"},
             {"set_notifica", "Notifica desktop"},
             {"set_apri_auto", "Apri automaticamente la cartella estratti"},
             {"set_dx", "Tasto destro di Esplora File"},
             {"set_subito", "Estrai subito, senza premere «Estrai tutto»"},
             {"set_contenuto", "Contenuto dell'output"},
             {"set_copia", "Copia anche i file non firmati"},
             {"set_integrita", "Verifica l'integrità delle firme"},
             {"set_pec", "Estrai i messaggi PEC (.eml)"},
             {"set_firme_separate", "Leggi le firme separate (.p7s)"},
             {"set_allegati", "Estrai gli allegati delle fatture"},
             {"set_registro", "Registro delle fatture (CSV)"},
             {"chiudi", "Chiudi"},
             {"out_scegli_title", "Scegli la cartella per i file estratti"},
         }},
        {"en",
         {
             {"sub", "Extract your signed files locally. Documents never leave your PC."},
             {"step", "Select or drop files or a folder"},
             {"drop", "Drop signed files or a folder here…"},
             {"drop_now", "Release to select"},
             {"nodnd", "Use the File or Folder buttons to select"},
             {"recenti", "Recent…"},
             {"rec_title", "Recent folders"},
             {"rec_clear", "Clear history"},
             {"rec_empty", "No recent folders"},
             {"an_firmati", "Signed"},
             {"an_fatture", "Invoices"},
             {"an_altri", "Others"},
             {"an_vuoto", "no recognized files"},
             {"pick_file", "File"},
             {"pick_dir", "Folder"},
             {"pulisci", "Clear"},
             {"sel_files", "{n} files selected"},
             {"apri", "Open"},
             {"anteprima", "Preview"},
             {"anteprima_busy", "Preview…"},
             {"go", "Extract all"},
             {"busy", "Processing…"},
             {"ext", "extracted"},
             {"cop", "copied"},
             {"err", "with errors (see report)"},
             {"ok", "no errors"},
             {"firme_alterate", "{n} altered signatures"},
             {"firma_alterata", "{n} altered signature"},
             {"int_integra", "Signatures intact"},
             {"int_alterata", "Warning: altered signature"},
             {"int_non_verificabile", "Integrity cannot be checked"},
             {"int_altre_n", "… and {n} more lines in the report"},
             {"open_", "Open output"},
             {"src", "Open source"},
             {"rep", "Report"},
             {"rep_pdf", "PDF report"},
             {"cancel", "Cancel"},
             {"annullato", "Extraction cancelled"},
             {"altri_n", "… and {n} more documents (Open output)"},
             {"foot", "Developed by: Tamvik ❤️"},
             {"terms", "Terms of Use"},
             {"sugg", "Suggestions"},
             {"eula_title", "Terms of Use — ZoMirel"},
             {"eula_btn", "I have read and accept"},
             {"set_title", "Settings"},
             {"set_out", "Extracted files folder"},
             {"set_out_accanto", "Next to the original files"},
             {"set_out_fissa", "Fixed folder"},
             {"set_out_chiedi", "Ask every time"},
             {"set_scegli", "Browse…"},
             {"set_nessuna", "(no folder chosen)"},
             {"set_fine", "After extraction"},
             {"set_suono", "Notification sound"},
             {"set_notifica", "Desktop notification"},
             {"set_apri_auto", "Open the output folder automatically"},
             {"set_dx", "File Explorer right-click"},
             {"set_subito", "Extract immediately, without pressing «Extract all»"},
             {"set_contenuto", "Output content"},
             {"set_copia", "Also copy unsigned files"},
             {"set_integrita", "Check signature integrity"},
             {"set_pec", "Extract PEC messages (.eml)"},
             {"set_firme_separate", "Read detached signatures (.p7s)"},
             {"set_allegati", "Extract invoice attachments"},
             {"set_registro", "Invoice ledger (CSV)"},
             {"chiudi", "Close"},
             {"out_scegli_title", "Choose the folder for extracted files"},
         }},
    };
    // The table is a function static, so its construction happens once even with several threads
    // calling, and the reference stays good until the program ends.
    return tabella;
}

// Returns a reference into the table, not a copy, so it can be held without being refreshed but
// keeps showing the old language after a switch. Both steps use `at`, which never inserts: a
// mistyped key throws instead of turning into an empty label.
const std::string& testo(const std::string& lang, const std::string& chiave) {
    return T().at(lang).at(chiave);
}

// Does not choose between singular and plural: "firma_alterata" and "firme_alterate" are separate
// keys, and the caller picks one by the count before calling. The parameter `testo` hides the
// function of that name in here.
std::string con_numero(const std::string& testo, long long n) {
    // The mark is plain ASCII, so a byte search cannot match inside a multi-byte UTF-8 character
    // such as the ellipsis some texts begin with.
    constexpr std::string_view segnaposto = "{n}";
    // Plain digits without thousands separators, the same in both languages: 12000 gives "12000".
    // A negative number keeps its minus sign.
    const std::string numero = std::to_string(n);
    std::string risultato;
    // Start of the part of `testo` not copied yet; `risultato` holds all that comes before it,
    // with the numbers filled in.
    std::size_t inizio = 0;
    std::size_t trovato = testo.find(segnaposto);
    while (trovato != std::string::npos) {
        // For "{n} files selected" and 3, the mark is at 0, so an empty stretch is copied and then
        // "3"; `inizio` becomes 3 and the final append adds " files selected".
        risultato.append(testo, inizio, trovato - inizio).append(numero);
        inizio = trovato + segnaposto.size();
        // The search goes on in the source text past the mark, not in the result, so inserted
        // digits are not scanned again and the loop must end.
        trovato = testo.find(segnaposto, inizio);
    }
    // Copies the tail. Without a mark `inizio` is still 0 and this is the whole text; with the
    // mark at the very end it equals the size, which `append` accepts and adds nothing.
    return risultato.append(testo, inizio);
}

}  // namespace zomirel
