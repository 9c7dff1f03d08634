#pragma once
// What a FatturaPA invoice says of itself: the parties, and for each body
// the document's type, number, date, amounts, due date and attachments.
#include <string>
#include <vector>

#include "engine/bytes.h"
#include "engine/esito.h"

namespace zomirel {

// One `Allegati` block; `contenuto` is the decoded `Attachment`.
struct AllegatoFattura {
    std::string nome;          // NomeAttachment
    std::string formato;       // FormatoAttachment
    std::string compressione;  // AlgoritmoCompressione ("ZIP", "RAR" or empty)
    std::string descrizione;   // DescrizioneAttachment
    std::vector<std::uint8_t> contenuto;
};

// One FatturaElettronicaBody. Amounts are decimal text as XML writes them
// ("1234.50"); dates as ISO text ("2024-03-12"); empty where the body has
// no such element.
struct CorpoFattura {
    std::string tipo;  // TipoDocumento: TD01...
    std::string numero;
    std::string data;
    std::string imponibile;  // sum of the summaries' ImponibileImporto
    std::string imposta;     // sum of the summaries' Imposta
    std::string totale;      // ImportoTotaleDocumento
    std::string divisa;
    std::string scadenza;  // the first DataScadenzaPagamento
    std::vector<AllegatoFattura> allegati;
};

struct DatiFattura {
    std::string cedente;      // supplier: Denominazione, or Nome Cognome
    std::string cedente_iva;  // IdPaese + IdCodice, or CodiceFiscale
    std::string cessionario;  // customer, the same way
    std::string cessionario_iva;
    std::vector<CorpoFattura> corpi;  // at least one
};

// What became of an invoice's attachments written beside it (allegati.h).
struct AllegatiScritti {
    std::vector<std::string> file;  // full paths written, in the invoice's order
    std::vector<std::string> note;  // one sentence for each thing left out, and why
};

// The invoice in `xml` (ordinary or simplified FatturaPA), read without
// entity expansion, DTD or network, within the bounds of limiti_fattura.h.
// Fails with the reason for the user: not XML, no invoice, no body, an
// attachment that is no base64. Without `contenuti` the attachments'
// contents are neither decoded nor checked, and stay empty.
Esito<DatiFattura> leggi_fattura(Span xml, bool contenuti = true);

}  // namespace zomirel
