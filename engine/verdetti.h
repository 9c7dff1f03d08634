#pragma once
// The answers of the integrity check as plain records, for the signer
// records, the result rows and whatever shows them.
#include <string>
#include <string_view>

namespace zomirel {

enum class StatoIntegrita { INTEGRA, ALTERATA, NON_VERIFICABILE };

// "integra", "alterata" or "non verificabile".
std::string_view nome_stato_integrita(StatoIntegrita stato);

// The answer for one signature. `motivo` says why it is altered or cannot
// be checked ("certificato assente"), empty when intact. `livello` is the
// envelope it belongs to: 1 for the outermost signed envelope of the file,
// 2 for the one inside its document, and so on; 0 for a time-stamp of the
// file outside every signed envelope. `avviso` is a remark that leaves the
// answer as it is, empty when there is none.
struct Integrita {
    StatoIntegrita stato = StatoIntegrita::NON_VERIFICABILE;
    std::string motivo;
    int livello = 1;
    std::string avviso{};

    bool operator==(const Integrita&) const = default;
};

// One time-stamp token (RFC 3161) checked: its own signature and its
// messageImprint against the data it stamps.
struct MarcaTemporale {
    std::string data;  // genTime, "12/03/2024 10:15 UTC"; empty when it cannot be read
    std::string ente;  // display name of the time-stamping authority's certificate, or "Sconosciuto"
    Integrita integrita;

    bool operator==(const MarcaTemporale&) const = default;
};

}  // namespace zomirel
