#pragma once
// The documents of a mail message (.eml) written beside it: the original
// message's attachments in a folder named after the message, signed ones
// unwrapped as the batch unwraps any signed file, and what its
// certification data (daticert.xml) and the provider's signature say.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/bytes.h"
#include "engine/daticert.h"
#include "engine/verdetti.h"

namespace zomirel {

namespace fs {
struct Cartella;
}

// One message of a batch, for the PEC ledger.
struct RigaPec {
    std::string rel;                         // the .eml, as its result row shows it
    std::optional<DatiCert> dati;            // absent: no PEC, or daticert.xml unreadable
    std::optional<Integrita> firma_gestore;  // the provider's signature, when checked
    std::string cartella;                    // the folder written, empty when nothing was
    std::vector<std::string> note;           // what could not be read or written, and why
};

// "2024-03-12 10.15 - Oggetto", or the subject alone without a date; the
// file's own name `riserva` without a subject. Made safe for every file
// system (nome_accettabile) and short enough to take a number.
std::string nome_cartella_messaggio(const std::string& data, const std::string& oggetto, const std::string& riserva);

// Reads the message `eml` (named `nome`) and writes its attachments into
// a new folder of `destinazione` (crea_cartella_libera, keeping clear of
// `riservati`), created only when there is something to write. With
// `verifica`, the provider's signature is checked. Never fails: what went
// wrong is in the notes.
RigaPec estrai_messaggio(Span eml, const std::string& nome, const fs::Cartella& destinazione,
                         std::shared_ptr<const std::set<std::string>> riservati, bool verifica);

}  // namespace zomirel
