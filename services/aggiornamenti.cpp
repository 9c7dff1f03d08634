/*
 * Fetches a small JSON file over HTTPS and tells a callback whether it names a version other than
 * this program's. _controlla_update drives it: scarica downloads the body through libcurl,
 * leggi_file_versione judges it, and the callback gets the version and link or two empty values.
 * During the transfer, libcurl's callbacks share one Scaricamento, which holds the body, the time
 * of the last sign of life and the reason for a stop. Errors travel as text, empty meaning
 * success, and end up in the log.
 */
#include "services/aggiornamenti.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include "engine/costanti.h"
#include "services/log.h"
#include "services/utf8.h"

namespace zomirel {
namespace {

using Orologio = std::chrono::steady_clock;

// State of one download, shared with libcurl's callbacks.
struct Scaricamento {
    // Not owned: scarica holds the handle, and sorveglia_silenzio needs it to ask how far the
    // transfer is.
    CURL* curl = nullptr;
    std::chrono::milliseconds attesa_dati{};
    std::string corpo;
    std::string errore;  // set when a callback stops the transfer
    // Empty until the first header or body data, or until the first check of the silence once the
    // connection stands.
    std::optional<Orologio::time_point> ultimo_segnale;
};

size_t ricevi_corpo(char* dati, size_t, size_t quanti, void* stato) {
    auto& s = *static_cast<Scaricamento*>(stato);
    // Tested before appending, so the body never grows past the limit; a body of exactly that size
    // still passes. Returning 0 for a non-empty block makes libcurl end the transfer with a write
    // error.
    if (s.corpo.size() + quanti > DIMENSIONE_MASSIMA_VERSIONE) {
        s.errore = "risposta più lunga di " + std::to_string(DIMENSIONE_MASSIMA_VERSIONE) + " byte";
        return 0;
    }
    s.corpo.append(dati, quanti);
    s.ultimo_segnale = Orologio::now();
    return quanti;
}

// Headers are not kept; they only count as a sign of life, so a server that has begun to answer is
// not taken for silent.
size_t ricevi_intestazione(char*, size_t, size_t quanti, void* stato) {
    static_cast<Scaricamento*>(stato)->ultimo_segnale = Orologio::now();
    return quanti;
}

// Called by libcurl at least once a second: ends the transfer when the
// server has been silent too long once the connection stands (until then
// the connect timeout rules).
int sorveglia_silenzio(void* stato, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& s = *static_cast<Scaricamento*>(stato);
    curl_off_t richiesta_partita = 0;
    curl_easy_getinfo(s.curl, CURLINFO_PRETRANSFER_TIME_T, &richiesta_partita);
    // Zero means that the connection and the TLS handshake are not finished yet.
    if (richiesta_partita == 0) {
        return 0;
    }
    const Orologio::time_point adesso = Orologio::now();
    // With nothing received yet the wait starts here, not at the start of the download, so a slow
    // connection does not use up the time allowed for data.
    if (!s.ultimo_segnale) {
        s.ultimo_segnale = adesso;
    }
    if (adesso - *s.ultimo_segnale <= s.attesa_dati) {
        return 0;
    }
    // The reason is stored before the non-zero return, which makes curl_easy_perform fail with a
    // generic code.
    s.errore = "nessun dato dal server per " + std::to_string(s.attesa_dati.count()) + " ms";
    return 1;
}

// libcurl copies the option strings, so temporaries are fine for those, but it keeps the pointers
// to `s` and `dettaglio`: both must live until the transfer ends.
void configura(CURL* curl, const OpzioniControllo& opzioni, Scaricamento& s, char* dettaglio) {
    curl_easy_setopt(curl, CURLOPT_URL, opzioni.indirizzo.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    // Never follow a redirect down to plain HTTP, where the answer could be forged.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    // The check runs on a thread of its own: no signals for timeouts.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(opzioni.attesa_connessione.count()));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, dettaglio);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ricevi_corpo);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &s);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, ricevi_intestazione);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &s);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, sorveglia_silenzio);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &s);
    // Progress reporting is off by default, and without this line sorveglia_silenzio would not be
    // called.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    // A certificate file given by the caller replaces the default one; clearing CAPATH keeps a
    // default certificate folder from being consulted beside it.
    if (!opzioni.certificati_ca.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, opzioni.certificati_ca.string().c_str());
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }
}

// Downloads the version file into `corpo`; returns the failure, or "" on success.
std::string scarica(const OpzioniControllo& opzioni, std::string& corpo) {
    static std::once_flag curl_pronto;
    // Global initialisation must not run in two threads at once on libcurl builds where it is not
    // thread-safe; call_once makes concurrent checks wait for the first.
    std::call_once(curl_pronto, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        return "libcurl non disponibile";
    }
    Scaricamento s;
    s.curl = curl.get();
    s.attesa_dati = opzioni.attesa_dati;
    char dettaglio[CURL_ERROR_SIZE] = "";
    configura(curl.get(), opzioni, s, dettaglio);
    if (const CURLcode esito = curl_easy_perform(curl.get()); esito != CURLE_OK) {
        // The callback's own reason comes first, since libcurl would only say that a callback
        // stopped the transfer. Next comes the detailed message in `dettaglio`, and the code's
        // general text if that is empty.
        if (!s.errore.empty()) {
            return s.errore;
        }
        return dettaglio[0] != '\0' ? dettaglio : curl_easy_strerror(esito);
    }
    long stato_http = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &stato_http);
    // To libcurl a 404 is a completed transfer, so the status needs a test of its own; otherwise
    // an error page would be read as the version file.
    if (stato_http < 200 || stato_http > 299) {
        return "risposta HTTP " + std::to_string(stato_http);
    }
    // Reached only on success: after a failure the caller's `corpo` is unchanged.
    corpo = std::move(s.corpo);
    return {};
}

// Compares on a lower-case copy, so a scheme in capitals is accepted too, and the caller still
// uses the address as written.
bool e_indirizzo_web(const nlohmann::json& url) {
    if (!url.is_string()) {
        return false;
    }
    std::string testo = url.get<std::string>();
    std::transform(testo.begin(), testo.end(), testo.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const std::string_view schema : {"http://", "https://"}) {
        // Strictly longer: a bare scheme with nothing after it is no address.
        if (testo.size() > schema.size() && testo.starts_with(schema)) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Three outcomes: an error; neither error nor announcement, when there is nothing new; or an
// announcement. Members other than "versione" and "url" are ignored.
LetturaVersione leggi_file_versione(std::string_view corpo) {
    if (!servizi::e_utf8(corpo)) {
        return {.errore = "il contenuto non è testo UTF-8", .annuncio = {}};
    }
    // The last argument turns off exceptions: malformed text gives a discarded value, tested next.
    const nlohmann::json dati = nlohmann::json::parse(corpo, nullptr, false);
    if (dati.is_discarded()) {
        return {.errore = "il contenuto non è JSON valido", .annuncio = {}};
    }
    if (!dati.is_object()) {
        return {.errore = "il contenuto non è un oggetto JSON", .annuncio = {}};
    }
    std::string versione;
    // A missing member and a null one both leave the version empty, which counts as no news;
    // another type is an error.
    if (const auto trovata = dati.find("versione"); trovata != dati.end() && !trovata->is_null()) {
        if (!trovata->is_string()) {
            return {.errore = "il membro versione non è un testo", .annuncio = {}};
        }
        versione = trovata->get<std::string>();
    }
    // Tested for equality, not order: a version that differs from VERSION is announced even if its
    // number is lower.
    if (versione.empty() || versione == VERSION) {
        return {};
    }
    const auto url = dati.find("url");
    const bool url_valido = url != dati.end() && e_indirizzo_web(*url);
    // A missing or unsuitable link does not hold back the announcement: SITE_URL takes its place.
    return {.errore = {}, .annuncio = Annuncio{versione, url_valido ? url->get<std::string>() : std::string(SITE_URL)}};
}

// Calls `richiamo` once whatever happens before. Being noexcept, it would end the program if an
// exception got out, so both halves catch everything.
void _controlla_update(const RichiamoAggiornamento& richiamo, const OpzioniControllo& opzioni) noexcept {
    std::optional<Annuncio> annuncio;
    try {
        std::string corpo;
        std::string errore = scarica(opzioni, corpo);
        if (errore.empty()) {
            LetturaVersione lettura = leggi_file_versione(corpo);
            errore = std::move(lettura.errore);
            annuncio = std::move(lettura.annuncio);
        }
        if (!errore.empty()) {
            _log("Controllo aggiornamenti fallito (" + opzioni.indirizzo + "): " + errore);
        }
    } catch (...) {
        // An exception on the way, such as a failed allocation, counts as no news and is not
        // logged.
        annuncio.reset();
    }
    // A try of its own, so that an exception thrown by `richiamo` cannot lead to a second call.
    try {
        if (annuncio) {
            richiamo(annuncio->versione, annuncio->indirizzo);
        } else {
            // A failed check and an up-to-date program look the same to the caller; only the log
            // tells them apart.
            richiamo(std::nullopt, std::nullopt);
        }
    } catch (...) {
        // The answer was delivered once; what the caller does with it is its own affair.
    }
}

}  // namespace zomirel
