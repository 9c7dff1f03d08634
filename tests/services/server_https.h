#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the update check's tests, with
// TLS from certificates the test makes itself, answering from a table of
// paths on a thread of its own.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "tests/support/sistema_prova.h"

namespace zomirel::prova {

struct CertificatoTls {
    std::shared_ptr<X509> cert;
    std::shared_ptr<EVP_PKEY> chiave;
};

// A self-signed certification authority.
CertificatoTls crea_autorita(const std::string& nome);

struct OpzioniServer {
    std::string nomi_alternativi = "IP:127.0.0.1,DNS:localhost";
    long giorni_validita = 30;  // negative: expired that many days ago
};

// A server certificate issued by `autorita`.
CertificatoTls crea_certificato_server(const CertificatoTls& autorita, const OpzioniServer& opzioni = {});

// The certificate in PEM, as a trust file for the client.
void scrivi_pem(const std::filesystem::path& file, const CertificatoTls& certificato);

struct Risposta {
    std::string stato = "200 OK";
    std::string corpo;
    std::vector<std::string> intestazioni;  // extra header lines, e.g. "Location: /altro"
    bool a_pezzi = false;                   // chunked, with no Content-Length
    bool silenzio = false;                  // reads the request and never answers
};

class ServerProva {
public:
    // `tls` absent: plain HTTP. `tace_prima_del_tls`: accepts connections and
    // never takes part in the handshake.
    explicit ServerProva(std::optional<CertificatoTls> tls, bool tace_prima_del_tls = false);
    ~ServerProva();
    ServerProva(const ServerProva&) = delete;
    ServerProva& operator=(const ServerProva&) = delete;

    // Unknown paths get a 404.
    void rispondi(const std::string& percorso, Risposta risposta);
    std::string indirizzo(const std::string& percorso) const;
    std::uint16_t porta() const { return porta_; }
    // Requests read so far.
    int richieste() const { return richieste_; }

private:
    void servi();
    void gestisci(Presa connessione);

    std::shared_ptr<SSL_CTX> contesto_;
    bool tace_prima_del_tls_;
    Presa ascolto_ = -1;
    std::uint16_t porta_ = 0;
    std::atomic<bool> fermo_ = false;
    std::atomic<int> richieste_ = 0;
    std::mutex blocco_;
    std::map<std::string, Risposta> percorsi_;
    std::vector<Presa> tenute_;  // connections left hanging on purpose
    std::vector<SSL*> sessioni_tenute_;
    std::thread filo_;
};

}  // namespace zomirel::prova
