#pragma once
// Mail messages saved as .eml (RFC 5322, MIME), certified (PEC) or not: a
// PEC message is the provider's S/MIME-signed mail (RFC 5751) that carries
// daticert.xml, the original message postacert.eml and smime.p7s.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/bytes.h"
#include "engine/esito.h"

namespace zomirel {

// Bounds on what one .eml may make the batch do: its size, the messages
// attached inside messages, and the attachments of the whole file. Past
// the last two the rest is left out, and the reading says so.
inline constexpr std::size_t MASSIMO_EML = 256u << 20;
inline constexpr int PROFONDITA_MESSAGGI = 8;
inline constexpr std::size_t MASSIMO_ALLEGATI = 500;

struct AllegatoPosta {
    std::string nome;  // as the message names it, decoded; empty when it has none
    Bytes dati;        // transfer encoding undone
};

struct MessaggioPosta {
    std::string oggetto;  // decoded Subject, empty when absent
    std::string data;     // the Date header as "2024-03-12 10.15" in its own zone; empty when absent
    std::vector<AllegatoPosta> allegati;
    std::vector<MessaggioPosta> messaggi;  // messages attached to this one
};

// The provider's signature and the bytes it signs: the first part of the
// multipart/signed as it stands in the file, lines ended by CRLF (RFC
// 5751 3.1.1).
struct FirmaGestore {
    Bytes busta;
    Bytes contenuto;
};

struct LetturaPosta {
    std::optional<Bytes> daticert;  // present: a PEC message
    // postacert.eml, or the message itself when it is no PEC; absent for
    // a receipt that carries no original.
    std::optional<MessaggioPosta> originale;
    std::optional<FirmaGestore> firma;
    std::vector<std::string> avvisi;  // what was left out, and why
};

// Reads a message; fails with "Messaggio di posta illeggibile", "Messaggio
// di posta troppo grande" or "Messaggio di posta troppo complesso" (MIME
// structure beyond the bounds of the parser). The result holds copies of
// what it took from `eml`.
Esito<LetturaPosta> leggi_posta(Span eml);

}  // namespace zomirel
