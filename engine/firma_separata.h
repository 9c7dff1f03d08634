#pragma once
// Detached signatures (RFC 5652 5.2, eContent absent): a .p7s beside the
// document it signs, and the provider's smime.p7s of a PEC message.
#include <optional>
#include <string>
#include <vector>

#include "engine/bytes.h"
#include "engine/firme.h"
#include "engine/verdetti.h"

namespace zomirel {

// The signers of `firma` (DER, base64 or PEM). With `documento`, each
// checked against those bytes (integrita.h); with `verifica` but no
// document, each "non verificabile (documento assente)"; without `verifica`,
// their names and expiry alone.
std::vector<InfoFirma> firmatari_separati(Span firma, bool verifica, std::optional<Span> documento);

// The answer for the whole signature: "alterata" when one signer is,
// "integra" when every one is, otherwise "non verificabile" with the first
// reason met; "non verificabile (nessun firmatario leggibile)" for none.
Integrita verdetto_complessivo(const std::vector<InfoFirma>& firme);

// "firma separata di contratto.pdf": the start of the line that shows one.
std::string titolo_firma_separata(const std::string& documento);

}  // namespace zomirel
