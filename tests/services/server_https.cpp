/*
 * Makes certificates in memory and serves prepared HTTP answers from one background thread, in
 * plain text or over TLS. The constructor opens the listening socket before it starts the thread;
 * the thread then takes one connection at a time, reads the request, looks its path up in a table
 * and sends the answer. A mutex guards the table, which tests may change while the server runs,
 * and atomics carry the stop flag and the request count. Connections meant to hang stay open until
 * the destructor has joined the thread.
 */
#include "tests/services/server_https.h"

#include <cstdio>
#include <stdexcept>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "engine/utf8_percorsi.h"
#include "tests/support/sistema_prova.h"

namespace zomirel::prova {
namespace {

void verifica(bool riuscito, const char* cosa) {
    if (!riuscito) {
        throw std::runtime_error(std::string("OpenSSL: ") + cosa);
    }
}

void aggiungi_estensione(X509* cert, X509* emittente, int nid, const char* valore) {
    X509V3_CTX contesto;
    X509V3_set_ctx(&contesto, emittente, cert, nullptr, nullptr, 0);
    X509_EXTENSION* estensione = X509V3_EXT_conf_nid(nullptr, &contesto, nid, valore);
    verifica(estensione != nullptr, "estensione");
    // X509_add_ext stores a copy, so the original is still ours to free; -1 appends it after the
    // others.
    X509_add_ext(cert, estensione, -1);
    X509_EXTENSION_free(estensione);
}

CertificatoTls crea(const std::string& nome, const CertificatoTls* autorita, const OpzioniServer& opzioni) {
    // Shared by all calls, so that two certificates of one issuer never carry the same serial
    // number.
    static std::atomic<long> seriale = 1;
    std::shared_ptr<EVP_PKEY> chiave(EVP_EC_gen("P-256"), EVP_PKEY_free);
    std::shared_ptr<X509> cert(X509_new(), X509_free);
    verifica(chiave && cert, "chiave o certificato");
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), seriale++);
    const long giorno = 24L * 3600;
    const long fine = opzioni.giorni_validita * giorno;
    // The start must precede the end even for an expired certificate: with 30 days it runs from an
    // hour ago to 30 days ahead, with -5 from 15 days ago to 5 days ago.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), fine < 0 ? fine - 10 * giorno : -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), fine);
    X509_NAME* soggetto = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(soggetto, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(nome.c_str()), -1,
                               -1, 0);
    // Without an authority the certificate is its own issuer, and further down its own key signs
    // it.
    X509* emittente = autorita != nullptr ? autorita->cert.get() : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(emittente));
    // Must come before the extensions, because "hash" computes the key identifier from this public
    // key.
    X509_set_pubkey(cert.get(), chiave.get());
    if (autorita == nullptr) {
        aggiungi_estensione(cert.get(), emittente, NID_basic_constraints, "critical,CA:TRUE");
        aggiungi_estensione(cert.get(), emittente, NID_key_usage, "critical,keyCertSign,cRLSign");
        aggiungi_estensione(cert.get(), emittente, NID_subject_key_identifier, "hash");
    } else {
        aggiungi_estensione(cert.get(), emittente, NID_basic_constraints, "critical,CA:FALSE");
        aggiungi_estensione(cert.get(), emittente, NID_key_usage, "critical,digitalSignature");
        aggiungi_estensione(cert.get(), emittente, NID_ext_key_usage, "serverAuth");
        aggiungi_estensione(cert.get(), emittente, NID_subject_alt_name, opzioni.nomi_alternativi.c_str());
        // "keyid" copies the issuer's subject key identifier, which the other branch gives to
        // every authority.
        aggiungi_estensione(cert.get(), emittente, NID_authority_key_identifier, "keyid");
    }
    EVP_PKEY* firmante = autorita != nullptr ? autorita->chiave.get() : chiave.get();
    // Signing comes last because the signature covers all the fields set above; a later change
    // would make it invalid.
    verifica(X509_sign(cert.get(), firmante, EVP_sha256()) > 0, "firma");
    return {cert, chiave};
}

// Sends everything, over TLS when there is a session.
bool invia(Presa connessione, SSL* sessione, const std::string& dati) {
    // A write may take only part of the data, so the loop goes on from the first unsent byte;
    // empty data succeeds without a write.
    for (std::size_t inviati = 0; inviati < dati.size();) {
        const int n = sessione != nullptr
                          ? SSL_write(sessione, dati.data() + inviati, static_cast<int>(dati.size() - inviati))
                          : static_cast<int>(invia_byte(connessione, dati.data() + inviati, dati.size() - inviati));
        if (n <= 0) {
            return false;
        }
        inviati += static_cast<std::size_t>(n);
    }
    return true;
}

std::string leggi_richiesta(Presa connessione, SSL* sessione) {
    std::string richiesta;
    char blocco[4096];
    // Stops at the blank line that ends the headers, without waiting for a body, or once 65536
    // bytes have come in. A connection that ends or fails earlier gives an empty string, which
    // gestisci takes as no request.
    while (richiesta.find("\r\n\r\n") == std::string::npos && richiesta.size() < 65536) {
        const int n = sessione != nullptr ? SSL_read(sessione, blocco, sizeof blocco)
                                          : static_cast<int>(ricevi_byte(connessione, blocco, sizeof blocco));
        if (n <= 0) {
            return {};
        }
        richiesta.append(blocco, static_cast<std::size_t>(n));
    }
    return richiesta;
}

std::string componi(const Risposta& risposta) {
    std::string testo = "HTTP/1.1 " + risposta.stato + "\r\nConnection: close\r\nContent-Type: application/json\r\n";
    for (const std::string& riga : risposta.intestazioni) {
        testo += riga + "\r\n";
    }
    if (!risposta.a_pezzi) {
        return testo + "Content-Length: " + std::to_string(risposta.corpo.size()) + "\r\n\r\n" + risposta.corpo;
    }
    testo += "Transfer-Encoding: chunked\r\n\r\n";
    // Each chunk is preceded by its size in hexadecimal: a body of 5000 bytes goes out as "1000"
    // with 4096 bytes, then "388" with 904. An empty body leaves only the closing zero chunk.
    for (std::size_t inizio = 0; inizio < risposta.corpo.size(); inizio += 4096) {
        const std::string pezzo = risposta.corpo.substr(inizio, 4096);
        char lunghezza[16];
        std::snprintf(lunghezza, sizeof lunghezza, "%zx\r\n", pezzo.size());
        testo += lunghezza + pezzo + "\r\n";
    }
    return testo + "0\r\n\r\n";
}

}  // namespace

CertificatoTls crea_autorita(const std::string& nome) {
    return crea(nome, nullptr, {});
}

CertificatoTls crea_certificato_server(const CertificatoTls& autorita, const OpzioniServer& opzioni) {
    return crea("server di prova", &autorita, opzioni);
}

void scrivi_pem(const std::filesystem::path& file, const CertificatoTls& certificato) {
    // OpenSSL takes the name as UTF-8 on every system.
    BIO* uscita = BIO_new_file(testo_percorso(file).c_str(), "w");
    verifica(uscita != nullptr, "file PEM");
    // The result is kept so that the BIO is freed, and the file closed, before verifica can throw.
    const bool scritto = PEM_write_bio_X509(uscita, certificato.cert.get()) == 1;
    BIO_free(uscita);
    verifica(scritto, "PEM");
}

ServerProva::ServerProva(std::optional<CertificatoTls> tls, bool tace_prima_del_tls)
    : tace_prima_del_tls_(tace_prima_del_tls) {
    if (tls) {
        contesto_.reset(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
        verifica(contesto_ && SSL_CTX_use_certificate(contesto_.get(), tls->cert.get()) == 1 &&
                     SSL_CTX_use_PrivateKey(contesto_.get(), tls->chiave.get()) == 1,
                 "contesto TLS");
    }
    ascolto_ = ascolta_in_locale(porta_);
    if (ascolto_ < 0) {
        throw std::runtime_error("server di prova: socket");
    }
    filo_ = std::thread([this] { servi(); });
}

ServerProva::~ServerProva() {
    fermo_ = true;
    // The thread uses the two lists below without a lock, so they may be touched only after it has
    // ended. An exchange under way finishes first.
    filo_.join();
    for (SSL* sessione : sessioni_tenute_) {
        SSL_free(sessione);
    }
    for (const Presa connessione : tenute_) {
        chiudi_presa(connessione);
    }
    chiudi_presa(ascolto_);
}

void ServerProva::rispondi(const std::string& percorso, Risposta risposta) {
    const std::lock_guard blocco(blocco_);
    percorsi_[percorso] = std::move(risposta);
}

std::string ServerProva::indirizzo(const std::string& percorso) const {
    return std::string(contesto_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(porta_) + percorso;
}

void ServerProva::servi() {
    while (!fermo_) {
        // The bounded wait brings the loop back to the stop flag even when no client connects.
        if (!connessione_in_attesa(ascolto_, 50)) {
            continue;
        }
        const Presa connessione = accetta(ascolto_);
        if (connessione < 0) {
            continue;
        }
        if (tace_prima_del_tls_) {
            // Kept open and unread, so that the client is left waiting in its handshake instead of
            // seeing the connection close.
            tenute_.push_back(connessione);
            continue;
        }
        // A client that stalls must not keep the server from stopping.
        limita_attese(connessione, 5);
        gestisci(connessione);
    }
}

void ServerProva::gestisci(Presa connessione) {
    SSL* sessione = nullptr;
    if (contesto_) {
        sessione = SSL_new(contesto_.get());
        SSL_set_fd(sessione, static_cast<int>(connessione));
        if (SSL_accept(sessione) != 1) {
            // OpenSSL's error queue belongs to the thread, which serves the next connection too;
            // an old entry left there could be mistaken for a new failure.
            ERR_clear_error();
            SSL_free(sessione);
            chiudi_presa(connessione);
            return;
        }
    }
    const std::string richiesta = leggi_richiesta(connessione, sessione);
    Risposta risposta;
    risposta.stato = "404 Not Found";
    if (!richiesta.empty()) {
        ++richieste_;
        // For "GET /x HTTP/1.1" the path starts at 4 and ends before the space at 6, giving "/x".
        // A query string would count as part of the path.
        const std::size_t inizio = richiesta.find(' ') + 1;
        const std::string percorso = richiesta.substr(inizio, richiesta.find(' ', inizio) - inizio);
        const std::lock_guard blocco(blocco_);
        if (const auto trovato = percorsi_.find(percorso); trovato != percorsi_.end()) {
            // Copied under the lock, which is released before sending, so a slow client does not
            // hold up rispondi.
            risposta = trovato->second;
        }
    }
    if (risposta.silenzio) {
        // The session is kept with its socket and neither is closed here, so the client sees no
        // end of the connection, only silence.
        tenute_.push_back(connessione);
        if (sessione != nullptr) {
            sessioni_tenute_.push_back(sessione);
        }
        return;
    }
    // The TLS closing notice goes out only after the whole answer was written; OpenSSL forbids
    // SSL_shutdown after a fatal error on the session.
    if (!richiesta.empty() && invia(connessione, sessione, componi(risposta)) && sessione != nullptr) {
        SSL_shutdown(sessione);
    }
    ERR_clear_error();
    // Does nothing for plain HTTP, where the session is null.
    SSL_free(sessione);
    chiudi_presa(connessione);
}

}  // namespace zomirel::prova
