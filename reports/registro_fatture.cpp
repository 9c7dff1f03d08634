/*
 * Turns the invoices read in a batch into the lines of a CSV ledger and writes it to the output
 * root. righe_registro walks the batch's rows, skips those without an invoice, and makes one line
 * per body through riga_corpo, or a single nearly empty line when the data could not be read. The
 * file name and the notes are worked out per file, not per body. Lines and header are matched by
 * position alone, so riga_corpo and intestazione_registro must change together.
 */
#include "reports/registro_fatture.h"

#include "engine/utf8_percorsi.h"
#include "reports/tabella_csv.h"
#include "services/forma_leggibile.h"

namespace zomirel {
namespace {

namespace sfs = std::filesystem;
using report::data_csv;
using report::numero_csv;
using servizi::forma_leggibile;

// The file as the user finds it below the output root.
std::string file_della_riga(const RisultatoEstrazione& risultato, const RigaRisultato& riga) {
    // Without an output path, the row's own `rel` is shown instead.
    if (!riga.out_path) return forma_leggibile(riga.rel);
    // The comparison works on the path's text only and does not touch the disk: "/out/a/b.xml"
    // under "/out" gives "a/b.xml".
    const sfs::path relativo =
        percorso_da_testo(*riga.out_path).lexically_relative(percorso_da_testo(risultato.percorso_uscita));
    // An empty result means no relative path exists, and a leading ".." means the file lies
    // outside the root; both show the full output path. The empty test must come first, since
    // begin() of an empty path has no element to read.
    const bool sotto = !relativo.empty() && *relativo.begin() != "..";
    return forma_leggibile(sotto ? testo_percorso(relativo) : *riga.out_path);
}

// The error comes first, then the attachment notes; a separator is added only after existing text,
// so an error "E" with notes "a" and "b" gives "E; a; b", and without the error "a; b".
std::string note(const FatturaLetta& fattura) {
    std::string testo = fattura.errore;
    for (const std::string& nota : fattura.allegati.note) testo += (testo.empty() ? "" : "; ") + nota;
    return forma_leggibile(testo);
}

// The last value, the notes, stays empty here because righe_registro fills it on the file's first
// line only. Texts are made readable before data_csv or numero_csv formats them.
std::vector<std::string> riga_corpo(const std::string& file, const DatiFattura& dati, const CorpoFattura& corpo) {
    return {file,
            forma_leggibile(corpo.tipo),
            forma_leggibile(corpo.numero),
            data_csv(forma_leggibile(corpo.data)),
            forma_leggibile(dati.cedente),
            forma_leggibile(dati.cedente_iva),
            forma_leggibile(dati.cessionario),
            forma_leggibile(dati.cessionario_iva),
            numero_csv(corpo.imponibile),
            numero_csv(corpo.imposta),
            numero_csv(forma_leggibile(corpo.totale)),
            forma_leggibile(corpo.divisa),
            data_csv(forma_leggibile(corpo.scadenza)),
            std::to_string(corpo.allegati.size()),
            ""};
}

}  // namespace

const std::vector<std::string>& intestazione_registro() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<std::string> colonne{"File",
                                                  "Tipo documento",
                                                  "Numero",
                                                  "Data",
                                                  "Cedente",
                                                  "Partita IVA cedente",
                                                  "Cessionario",
                                                  "Partita IVA cessionario",
                                                  "Imponibile",
                                                  "IVA",
                                                  "Totale",
                                                  "Divisa",
                                                  "Scadenza pagamento",
                                                  "Allegati",
                                                  "Note"};
    return colonne;
}

std::vector<std::vector<std::string>> righe_registro(const RisultatoEstrazione& risultato) {
    std::vector<std::vector<std::string>> righe;
    for (const RigaRisultato& riga : risultato.righe) {
        if (!riga.fattura) continue;
        const FatturaLetta& fattura = *riga.fattura;
        const std::string file = file_della_riga(risultato, riga);
        if (!fattura.dati) {
            // Sized from the header, so the line keeps all its columns with only the first and
            // last filled.
            std::vector<std::string> vuota(intestazione_registro().size());
            vuota.front() = file;
            vuota.back() = note(fattura);
            righe.push_back(std::move(vuota));
            continue;
        }
        // A file's lines stay together in body order, which lets the step below find the first by
        // counting back from the end: 2 bodies in 5 lines start at index 3.
        for (const CorpoFattura& corpo : fattura.dati->corpi) righe.push_back(riga_corpo(file, *fattura.dati, corpo));
        // What went wrong with the attachments, once, on the file's first line.
        righe[righe.size() - fattura.dati->corpi.size()].back() = note(fattura);
    }
    return righe;
}

Esito<std::filesystem::path> scrivi_registro_fatture(const RisultatoEstrazione& risultato) {
    return report::scrivi_tabella_csv(percorso_da_testo(risultato.percorso_uscita), NOME_REGISTRO_FATTURE,
                                      intestazione_registro(), righe_registro(risultato));
}

}  // namespace zomirel
