/*
 * Runs the update check against local HTTPS servers and compares what its callback receives: a
 * version with an address, or two empty optionals when there is nothing to announce. A test
 * scripts replies by path with rispondi, points the options at that server, and hands them to
 * controlla, which reports how often the callback ran and with what. Failed checks are then looked
 * up in the log through motivo_registrato under the address that was asked, whereas accepted files
 * must leave no log at all.
 */
#include <chrono>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "services/aggiornamenti.h"
#include "services/home.h"
#include "services/log.h"
#include "tests/services/controllo_prova.h"
#include "tests/services/server_https.h"
#include "tests/services/supporto.h"
#include "tests/support/porta_chiusa.h"

namespace zomirel {
namespace {

using namespace std::chrono_literals;
using prova::CertificatoTls;
using prova::Risposta;
using prova::ServerProva;

constexpr const char* FILE_VERSIONE = "/zomirel-version.json";

using Esito = prova::EsitoControllo;
using prova::controlla;
using prova::motivo_registrato;

// A JSON object of exactly `dimensione` bytes that announces 9.9.9.
std::string corpo_di(std::size_t dimensione) {
    const std::string inizio = R"({"versione": "9.9.9", "riempitivo": ")";
    // The 2 stands for the closing quote and brace. The opening text is 37 bytes, so a size of
    // 65536 gets 65497 filler characters. A size below 39 would wrap the unsigned subtraction.
    return inizio + std::string(dimensione - inizio.size() - 2, 'x') + "\"}";
}

class Aggiornamenti_ : public prova::ConCertificatiDiProva {
protected:
    void SetUp() override {
        // The inherited set-up goes first because the server is built by dereferencing
        // certificato_, an inherited member.
        ConCertificatiDiProva::SetUp();
        server_ = std::make_unique<ServerProva>(*certificato_);
    }

    OpzioniControllo opzioni(const ServerProva& server, const std::string& percorso = FILE_VERSIONE) const {
        OpzioniControllo o;
        o.indirizzo = server.indirizzo(percorso);
        o.certificati_ca = fiducia_;
        return o;
    }

    // A check with nothing to announce must still call back once. Counting the calls tells that
    // outcome apart from a callback that never ran, which would leave the same empty values.
    static void atteso_nessun_annuncio(const Esito& esito) {
        EXPECT_EQ(esito.chiamate, 1);
        EXPECT_EQ(esito.versione, std::nullopt);
        EXPECT_EQ(esito.indirizzo, std::nullopt);
    }

    std::unique_ptr<ServerProva> server_;
};

TEST_F(Aggiornamenti_, VersioneEIndirizzoDelFile) {
    const std::string sito(SITE_URL);
    // An unusable address falls back to SITE_URL without discarding the version, and an accepted
    // one keeps its spelling, capitals included. Versions are compared for difference, not order:
    // 1.0.0 is announced, 1.6.4 is not, and 1.6.4 with a trailing space is. The last case begins
    // with a UTF-8 byte order mark, which must not upset the parser.
    const struct {
        std::string corpo;
        std::optional<std::string> versione, indirizzo;
    } casi[] = {
        {R"({"versione": "9.9.9", "url": "https://esempio.it/scarica"})", "9.9.9", "https://esempio.it/scarica"},
        {R"({"versione": "1.0.0", "url": "http://esempio.it/vecchia", "note": [1, 2]})", "1.0.0",
         "http://esempio.it/vecchia"},
        {R"({"url": "https://esempio.it/dl", "versione": "2.0"})", "2.0", "https://esempio.it/dl"},
        {R"({"versione": "2.0", "url": "HTTPS://ESEMPIO.IT/DL"})", "2.0", "HTTPS://ESEMPIO.IT/DL"},
        {R"({"versione": "2.0"})", "2.0", sito},
        {R"({"versione": "2.0", "url": null})", "2.0", sito},
        {R"({"versione": "2.0", "url": ""})", "2.0", sito},
        {R"({"versione": "2.0", "url": "ftp://esempio.it/dl"})", "2.0", sito},
        {R"x({"versione": "2.0", "url": "javascript:alert(1)"})x", "2.0", sito},
        {R"({"versione": "2.0", "url": "https://"})", "2.0", sito},
        {R"({"versione": "2.0", "url": 42})", "2.0", sito},
        {R"({"versione": "1.6.4 "})", "1.6.4 ", sito},  // a plain text comparison
        {R"({"versione": "1.6.4", "url": "https://esempio.it/dl"})", std::nullopt, std::nullopt},
        {R"({"versione": ""})", std::nullopt, std::nullopt},
        {R"({"versione": null})", std::nullopt, std::nullopt},
        {R"({"url": "https://esempio.it/dl"})", std::nullopt, std::nullopt},
        {"\xef\xbb\xbf{\"versione\": \"Citt\xc3\xa0\"}", "Citt\xc3\xa0", sito},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.corpo);
        server_->rispondi(FILE_VERSIONE, {.corpo = caso.corpo});
        const Esito esito = controlla(opzioni(*server_));
        EXPECT_EQ(esito.chiamate, 1);
        EXPECT_EQ(esito.versione, caso.versione);
        EXPECT_EQ(esito.indirizzo, caso.indirizzo);
        // A missing or null version is a quiet outcome rather than a failure, so those cases leave
        // no log entry either.
        EXPECT_FALSE(std::filesystem::exists(LOG_PATH()));
    }
}

TEST_F(Aggiornamenti_, RisposteCheNonSonoUnFileDiVersione) {
    // The two error statuses carry a body that would be announced on its own, so the status alone
    // must stop it. A numeric version is a logged failure, unlike the null one accepted quietly in
    // the previous test. The size limit is tried with a_pezzi both off and on.
    const struct {
        const char* nome;
        Risposta risposta;
        const char* motivo;
    } casi[] = {
        {"404", {.stato = "404 Not Found", .corpo = R"({"versione": "9.9.9"})"}, "HTTP 404"},
        {"500", {.stato = "500 Internal Server Error", .corpo = R"({"versione": "9.9.9"})"}, "HTTP 500"},
        {"array JSON", {.corpo = R"(["9.9.9"])"}, "oggetto"},
        {"non JSON", {.corpo = "versione=9.9.9"}, "JSON"},
        {"vuoto", {.corpo = ""}, "JSON"},
        {"Latin-1", {.corpo = "{\"versione\": \"9.9.9\", \"note\": \"novit\xe0\"}"}, "UTF-8"},
        {"versione non testo", {.corpo = R"({"versione": 9})"}, "versione"},
        {"oltre 64 KiB", {.corpo = corpo_di(DIMENSIONE_MASSIMA_VERSIONE + 1)}, "65536"},
        {"oltre 64 KiB a pezzi", {.corpo = corpo_di(DIMENSIONE_MASSIMA_VERSIONE + 1), .a_pezzi = true}, "65536"},
        {"enorme", {.corpo = corpo_di(4 * 1024 * 1024), .a_pezzi = true}, "65536"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        // Cleared for each case, so that the reason found below comes from this reply and not from
        // the one before.
        std::filesystem::remove(LOG_PATH());
        server_->rispondi(FILE_VERSIONE, caso.risposta);
        const OpzioniControllo o = opzioni(*server_);
        atteso_nessun_annuncio(controlla(o));
        // Only a fragment of the reason is required, such as the status or the byte limit, which
        // leaves the rest of the wording free to change.
        EXPECT_NE(motivo_registrato(o.indirizzo).find(caso.motivo), std::string::npos);
    }
}

TEST_F(Aggiornamenti_, UnaRispostaDiEsattamente64KiBVieneLetta) {
    // The limit is inclusive: 65536 bytes are read and announced, while the table above has 65537
    // refused.
    for (const bool a_pezzi : {false, true}) {
        server_->rispondi(FILE_VERSIONE, {.corpo = corpo_di(DIMENSIONE_MASSIMA_VERSIONE), .a_pezzi = a_pezzi});
        EXPECT_EQ(controlla(opzioni(*server_)).versione, "9.9.9") << "a pezzi: " << a_pezzi;
    }
    EXPECT_FALSE(std::filesystem::exists(LOG_PATH()));
}

TEST_F(Aggiornamenti_, IRinviiSiSeguonoSoloVersoHttps) {
    // Two hops are followed: a 302 with a path-only Location, resolved against the current server,
    // then a 301 with a full address. The version comes from the third reply.
    server_->rispondi(FILE_VERSIONE, {.stato = "302 Found", .intestazioni = {"Location: /nuovo/versione.json"}});
    server_->rispondi("/nuovo/versione.json", {.stato = "301 Moved Permanently",
                                               .intestazioni = {"Location: " + server_->indirizzo("/ultimo.json")}});
    server_->rispondi("/ultimo.json", {.corpo = R"({"versione": "9.9.9", "url": "https://esempio.it"})"});
    const Esito esito = controlla(opzioni(*server_));
    EXPECT_EQ(esito.versione, "9.9.9");
    EXPECT_EQ(esito.indirizzo, "https://esempio.it");

    // This server is built without a certificate and offers a version of its own, 6.6.6, so
    // following the redirect to it would show up in the result.
    ServerProva in_chiaro(std::nullopt);
    in_chiaro.rispondi(FILE_VERSIONE, {.corpo = R"({"versione": "6.6.6"})"});
    server_->rispondi(FILE_VERSIONE,
                      {.stato = "302 Found", .intestazioni = {"Location: " + in_chiaro.indirizzo(FILE_VERSIONE)}});
    const OpzioniControllo o = opzioni(*server_);
    atteso_nessun_annuncio(controlla(o));
    motivo_registrato(o.indirizzo);
    // Zero requests proves that the redirect was refused before contact, not that the answer was
    // fetched and then dropped.
    EXPECT_EQ(in_chiaro.richieste(), 0);
}

TEST_F(Aggiornamenti_, UnIndirizzoInChiaroNonVieneChiesto) {
    ServerProva in_chiaro(std::nullopt);
    in_chiaro.rispondi(FILE_VERSIONE, {.corpo = R"({"versione": "6.6.6"})"});
    // The options are filled by hand and certificati_ca keeps its default, since the address must
    // be turned down before certificates matter.
    OpzioniControllo o;
    o.indirizzo = in_chiaro.indirizzo(FILE_VERSIONE);
    atteso_nessun_annuncio(controlla(o));
    motivo_registrato(o.indirizzo);
    EXPECT_EQ(in_chiaro.richieste(), 0);
}

TEST_F(Aggiornamenti_, CertificatiDiCuiNonCiSiFida) {
    const CertificatoTls altra_autorita = prova::crea_autorita("CA sconosciuta");
    // Each case spoils one thing and leaves the rest valid: the issuer, the validity period, the
    // host name, or the set of trusted authorities. The last one reuses the certificate that the
    // other tests accept.
    const struct {
        const char* nome;
        CertificatoTls certificato;
        bool fiducia_di_sistema;
    } casi[] = {
        {"emesso da un'altra CA", prova::crea_certificato_server(altra_autorita), false},
        {"scaduto", prova::crea_certificato_server(*autorita_, {.giorni_validita = -1}), false},
        {"per un altro nome", prova::crea_certificato_server(*autorita_, {.nomi_alternativi = "DNS:altrove.example"}),
         false},
        {"CA di prova assente dall'archivio di sistema", *certificato_, true},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        std::filesystem::remove(LOG_PATH());
        ServerProva server(caso.certificato);
        server.rispondi(FILE_VERSIONE, {.corpo = R"({"versione": "9.9.9"})"});
        OpzioniControllo o = opzioni(server);
        if (caso.fiducia_di_sistema) {
            // With no certificates given, the check relies on the system's store, where the test
            // authority is absent.
            o.certificati_ca.clear();
        }
        atteso_nessun_annuncio(controlla(o));
        motivo_registrato(o.indirizzo);
        // The connection has to fail during the TLS handshake, before any HTTP request reaches the
        // server.
        EXPECT_EQ(server.richieste(), 0);
    }
}

// The defaults are 8 s; a check that ignored the shorter limits given here
// would take at least that long.
TEST_F(Aggiornamenti_, UnServerMutoFaFallireIlControlloAlLimiteDato) {
    const struct {
        const char* nome;
        bool tace_prima_del_tls;
        const char* motivo;
    } casi[] = {
        {"accetta e non risponde al TLS", true, ""},
        {"legge la richiesta e non risponde", false, "nessun dato"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        std::filesystem::remove(LOG_PATH());
        ServerProva server(*certificato_, caso.tace_prima_del_tls);
        server.rispondi(FILE_VERSIONE, {.silenzio = true});
        OpzioniControllo o = opzioni(server);
        // Both limits are shortened because the two cases stall at different stages, one before
        // TLS and one after the request. The 5 s bound below leaves ample slack over 300 ms on a
        // slow machine and still stays under the defaults.
        o.attesa_connessione = 300ms;
        o.attesa_dati = 300ms;
        const auto inizio = std::chrono::steady_clock::now();
        atteso_nessun_annuncio(controlla(o));
        EXPECT_LT(std::chrono::steady_clock::now() - inizio, 5s);
        EXPECT_NE(motivo_registrato(o.indirizzo).find(caso.motivo), std::string::npos);
    }
}

TEST_F(Aggiornamenti_, NessunServerInAscolto) {
    OpzioniControllo o;
    // The https scheme gets the address past the refusal of plain http, so the failure tested is
    // the connection itself.
    o.indirizzo = "https://127.0.0.1:" + std::to_string(prova::porta_chiusa()) + FILE_VERSIONE;
    atteso_nessun_annuncio(controlla(o));
    motivo_registrato(o.indirizzo);
}

TEST_F(Aggiornamenti_, UnRichiamoCheLanciaVieneChiamatoUnaVoltaSola) {
    server_->rispondi(FILE_VERSIONE, {.corpo = R"({"versione": "9.9.9"})"});
    int chiamate = 0;
    // Called directly rather than through controlla, because the callback itself must throw. The
    // counter rises before the throw, so a second call made while handling the error would give 2.
    // An exception that escaped would fail the test as well.
    _controlla_update(
        [&](std::optional<std::string>, std::optional<std::string>) {
            ++chiamate;
            throw std::runtime_error("la finestra non c'è più");
        },
        opzioni(*server_));
    EXPECT_EQ(chiamate, 1);
}

}  // namespace
}  // namespace zomirel
