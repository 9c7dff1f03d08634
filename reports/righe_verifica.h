#pragma once
// The words of the integrity check (integrita.h) on a line of text: one
// wording for the text and PDF reports and whatever else prints a verdict.
#include <string>
#include <vector>

#include "engine/firme.h"
#include "engine/verdetti.h"

namespace zomirel::report {

// The verdict in a signer's heading, after its other details: "integra",
// "alterata: firma non corrispondente", "non verificabile: certificato
// assente".
std::string verdetto_integrita(const Integrita& integrita);

// The verdict at the end of a line that already has its colon: "integra",
// "alterata (firma non corrispondente)".
std::string testo_integrita(const Integrita& integrita);

// "marca temporale del 12/03/2024 10:15 UTC: integra"; without "del …"
// when the time cannot be read.
std::string riga_marca(const MarcaTemporale& marca);

// "firma di Mario Rossi, busta 1: integra", for a checked signature (one
// that was not throws std::bad_optional_access).
std::string riga_firma(const InfoFirma& firma);

// The lines that go under a checked signature, each starting with
// `rientro`: its warning, then each countersignature ("controfirma di Anna
// Bianchi: alterata (…)") with its own lines two spaces further in, then its
// time-stamps. Empty for a signature that was not checked. Names are as
// they came: the caller makes them readable.
std::vector<std::string> righe_sotto_firma(const InfoFirma& firma, const std::string& rientro);

}  // namespace zomirel::report
