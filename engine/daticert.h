#pragma once
// The certification data of a certified-mail (PEC) message: the
// daticert.xml that the provider attaches to every message and receipt
// (technical rules of DPR 68/2005, DM 2 November 2005).
#include <cstddef>
#include <string>
#include <vector>

#include "engine/bytes.h"
#include "engine/esito.h"

namespace zomirel {

struct DatiCert {
    std::string tipo;  // posta-certificata, accettazione, avvenuta-consegna, ...
    std::string mittente;
    std::vector<std::string> destinatari;
    std::string oggetto;
    std::string giorno;  // "12/03/2024", as the provider writes it
    std::string ora;     // "10:15:00"
    std::string zona;    // "+0100", empty when absent
    std::string identificativo;
};

// Bigger than any certification data a provider writes.
inline constexpr std::size_t MASSIMO_DATICERT = 1u << 20;

// Reads the fields; fails with "daticert.xml illeggibile" when the bytes are
// no well-formed document whose root is <postacert>, or exceed
// MASSIMO_DATICERT. No network, no DTD, entities left unexpanded: a text
// made of entity references reads as empty. May run on several threads.
Esito<DatiCert> leggi_daticert(Span xml);

}  // namespace zomirel
