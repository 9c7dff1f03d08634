#pragma once
// The update check: which version the product's web site offers.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "services/impostazioni_build.h"

namespace zomirel {

// Longest version file accepted; a longer answer is a failure, so that a
// broken server cannot fill the memory.
inline constexpr std::size_t DIMENSIONE_MASSIMA_VERSIONE = 64 * 1024;

// An update on offer: its version and the address the badge opens.
struct Annuncio {
    std::string versione;
    std::string indirizzo;
};

// What a version file says: `errore` when it is not a version file,
// otherwise the announcement, absent when the running version is on offer
// or none is named.
struct LetturaVersione {
    std::string errore;
    std::optional<Annuncio> annuncio;
};

// Reads a version file: a UTF-8 JSON object whose `versione` (a text,
// compared with VERSION by plain inequality) and `url` (kept when it is an
// http or https address, otherwise SITE_URL) make the announcement.
LetturaVersione leggi_file_versione(std::string_view corpo);

struct OpzioniControllo {
    std::string indirizzo{UPDATE_URL};
    // Trust only the certificates in this PEM file; empty: the system's store.
    std::filesystem::path certificati_ca;
    std::chrono::milliseconds attesa_connessione{8000};
    // Longest silence allowed while the answer arrives.
    std::chrono::milliseconds attesa_dati{8000};
};

// Receives the announcement's version and address, or two absent values.
using RichiamoAggiornamento =
    std::function<void(std::optional<std::string> versione, std::optional<std::string> indirizzo)>;

// Fetches the version file over HTTPS (certificate verified, redirects
// followed only to HTTPS) and calls `richiamo` exactly once. Every failure
// is logged as "Controllo aggiornamenti fallito ({address}): {error}" and
// answered with two absent values; an exception from `richiamo` is swallowed.
// Blocks for the whole exchange: meant for a background thread.
void _controlla_update(const RichiamoAggiornamento& richiamo, const OpzioniControllo& opzioni = {}) noexcept;

}  // namespace zomirel
