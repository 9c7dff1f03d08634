// The services when things go wrong: a process killed while it saves the
// preferences, a home folder that cannot be written, many threads logging
// at once, and version servers that never end, drip, or send in circles.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <functional>
#include <iostream>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "services/aggiornamenti.h"
#include "services/home.h"
#include "services/log.h"
#include "services/preferenze.h"
#include "tests/robustezza/figlio.h"
#include "tests/robustezza/record_prova.h"
#include "tests/services/controllo_prova.h"
#include "tests/services/server_https.h"
#include "tests/support/porta_chiusa.h"
#include "tests/services/supporto.h"

namespace zomirel {
namespace {

namespace sfs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// The last number the save loop announced, 0 when it announced none.
long ultimo_annunciato(const sfs::path& annunci) {
    std::istringstream righe(prova::leggi(annunci));
    long ultimo = 0;
    for (std::string riga; std::getline(righe, riga);) {
        if (!riga.empty()) ultimo = std::stol(riga);
    }
    return ultimo;
}

// The loop saves numbered records; it announces n, then saves n. Killed at a
// random moment, it leaves a file that parses and holds record n or n - 1,
// never a mixture and never an older one; the next run goes on from there.
TEST(PreferenzeRobustezza, UccisoInMomentiACasoDuranteISalvataggi) {
    constexpr int ITERAZIONI = 300;
    const sfs::path home = cartella_home() / "ciclo";
    const sfs::path annunci = cartella_home() / "annunci";
    sfs::create_directories(home);
    const sfs::path file = home / ".zomirel.json";
    std::mt19937 caso(20261220);
    std::uniform_int_distribution<int> ritardo_us(0, 25000);
    long nel_file = 0;
    int dopo_il_salvataggio = 0, durante_il_salvataggio = 0;
    for (int i = 0; i < ITERAZIONI; ++i) {
        SCOPED_TRACE("iterazione " + std::to_string(i));
        prova::OpzioniFiglio opzioni;
        opzioni.ambiente = {"HOME=" + home.native()};
        opzioni.uscita = annunci;
        const pid_t pid = prova::avvia({ZOMIREL_SALVA_PREFERENZE, "ciclo"}, opzioni);
        std::this_thread::sleep_for(std::chrono::microseconds(ritardo_us(caso)));
        ::kill(pid, SIGKILL);
        const prova::Fine fine = prova::attendi(pid);
        ASSERT_TRUE(WIFSIGNALED(fine.stato)) << "il ciclo è finito da sé: " << fine.stato;

        const long annunciato = ultimo_annunciato(annunci);
        if (!sfs::exists(file)) {
            ASSERT_EQ(nel_file, 0) << "il file è sparito";
            ASSERT_LE(annunciato, 1);
            continue;
        }
        const Json letto = Json::parse(prova::leggi(file), nullptr, false);
        ASSERT_TRUE(letto.is_object()) << prova::leggi(file).substr(0, 200);
        const long numero = letto.value("contatore", 0L);
        ASSERT_EQ(letto.value("riempitivo", std::string()), prova::riempitivo_di(numero)) << "record mescolato";
        if (annunciato == 0) {
            ASSERT_EQ(numero, nel_file) << "nessun salvataggio iniziato, eppure il file è cambiato";
        } else {
            ASSERT_TRUE(numero == annunciato || numero == annunciato - 1)
                << "nel file " << numero << ", annunciato " << annunciato;
            ASSERT_GE(numero, nel_file);
        }
        (numero == annunciato ? dopo_il_salvataggio : durante_il_salvataggio) += 1;
        nel_file = numero;
    }
    std::cout << "Iterazioni superate: " << ITERAZIONI << " (ucciso a salvataggio concluso: " << dopo_il_salvataggio
              << ", prima che l'ultimo salvataggio annunciato finisse: " << durante_il_salvataggio
              << "; record salvati in tutto: " << nel_file << ")\n";
}

// Preferences, log and update check with a home folder nobody may write:
// everything runs, nothing is said, nothing is created. As root the helper
// runs as "nobody", since root writes anywhere.
TEST(ServiziRobustezza, CasaDiSolaLetturaNessunMessaggio) {
    const sfs::path home = cartella_home() / "sola_lettura";
    sfs::create_directories(home);
    ASSERT_EQ(::chmod(cartella_home().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(home.c_str(), 0555), 0);
    prova::OpzioniFiglio opzioni;
    opzioni.ambiente = {"HOME=" + home.native()};
    if (::geteuid() == 0) opzioni.utente = 65534;
    const std::string indirizzo =
        "https://127.0.0.1:" + std::to_string(prova::porta_chiusa()) + "/zomirel-version.json";
    const prova::Esecuzione e = prova::esegui({ZOMIREL_SALVA_PREFERENZE, "silenzioso", indirizzo}, opzioni);
    EXPECT_EQ(e.codice, 0);
    EXPECT_EQ(e.uscita, "");
    EXPECT_EQ(e.errori, "");
    EXPECT_TRUE(sfs::is_empty(home));
}

// All entries have the same length, so however the threads interleave the
// file must end exactly as one writer would leave it: emptied before each
// entry that finds it over 500000 bytes.
TEST(LogRobustezza, IlTaglioConPiuScrittoriEQuelloDiUnoSolo) {
    prova::svuota_home();
    constexpr int THREAD = 8;
    constexpr int VOCI = 400;
    constexpr std::size_t MESSAGGIO = 977;
    constexpr std::size_t VOCE = MESSAGGIO + 23;  // "[YYYY-mm-dd HH:MM:SS] " and the line end
    std::uintmax_t atteso = 0;
    for (int i = 0; i < THREAD * VOCI; ++i) {
        if (atteso > 500000) atteso = 0;
        atteso += VOCE;
    }
    std::vector<std::thread> fili;
    for (int t = 0; t < THREAD; ++t) {
        fili.emplace_back([t] {
            const std::string messaggio(MESSAGGIO, static_cast<char>('a' + t));
            for (int i = 0; i < VOCI; ++i) _log(messaggio);
        });
    }
    for (std::thread& f : fili) f.join();
    EXPECT_EQ(sfs::file_size(LOG_PATH()), atteso);
    const std::regex voce(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] ([a-h])\1{976})");
    for (const std::string& riga : prova::righe_del_log()) {
        ASSERT_TRUE(std::regex_match(riga, voce)) << riga.substr(0, 60);
    }
}

// One connection as the hostile server sees it.
class Connessione {
public:
    Connessione(SSL* sessione, const std::atomic<bool>& fermo, std::atomic<std::uint64_t>& inviati)
        : sessione_(sessione), fermo_(fermo), inviati_(inviati) {}

    const std::string& richiesta() const { return richiesta_; }
    bool fermo() const { return fermo_; }

    bool leggi_richiesta() {
        char blocco[4096];
        while (richiesta_.find("\r\n\r\n") == std::string::npos) {
            const int n = SSL_read(sessione_, blocco, sizeof blocco);
            if (n <= 0) return false;
            richiesta_.append(blocco, static_cast<std::size_t>(n));
        }
        return true;
    }

    // False once the client has gone or the server is stopping.
    bool invia(std::string_view dati) {
        if (fermo_) return false;
        const int n = SSL_write(sessione_, dati.data(), static_cast<int>(dati.size()));
        if (n <= 0) return false;
        inviati_ += static_cast<std::uint64_t>(n);
        return true;
    }

private:
    SSL* sessione_;
    const std::atomic<bool>& fermo_;
    std::atomic<std::uint64_t>& inviati_;
    std::string richiesta_;
};

// A TLS server on 127.0.0.1 that answers each request with `comportamento`,
// one connection at a time: answers that no well-behaved server gives.
class ServerOstile {
public:
    using Comportamento = std::function<void(Connessione&)>;

    ServerOstile(const prova::CertificatoTls& certificato, Comportamento comportamento)
        : comportamento_(std::move(comportamento)) {
        std::signal(SIGPIPE, SIG_IGN);  // a client that hangs up must not end the test
        contesto_.reset(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
        if (!contesto_ || SSL_CTX_use_certificate(contesto_.get(), certificato.cert.get()) != 1 ||
            SSL_CTX_use_PrivateKey(contesto_.get(), certificato.chiave.get()) != 1) {
            throw std::runtime_error("contesto TLS");
        }
        ascolto_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in indirizzo{};
        indirizzo.sin_family = AF_INET;
        indirizzo.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t lunghezza = sizeof indirizzo;
        if (::bind(ascolto_, reinterpret_cast<sockaddr*>(&indirizzo), sizeof indirizzo) != 0 ||
            ::listen(ascolto_, 16) != 0 ||
            ::getsockname(ascolto_, reinterpret_cast<sockaddr*>(&indirizzo), &lunghezza) != 0) {
            throw std::runtime_error("server ostile: socket");
        }
        porta_ = ntohs(indirizzo.sin_port);
        filo_ = std::thread([this] { servi(); });
    }

    ~ServerOstile() {
        fermo_ = true;
        filo_.join();
        ::close(ascolto_);
    }

    std::string indirizzo(const std::string& percorso) const {
        return "https://127.0.0.1:" + std::to_string(porta_) + percorso;
    }
    int richieste() const { return richieste_; }
    std::uint64_t inviati() const { return inviati_; }

private:
    void servi() {
        while (!fermo_) {
            pollfd attesa{ascolto_, POLLIN, 0};
            if (::poll(&attesa, 1, 50) <= 0) continue;
            const int connessione = ::accept4(ascolto_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connessione < 0) continue;
            // A client that stops reading makes the next write fail.
            const timeval limite{2, 0};
            ::setsockopt(connessione, SOL_SOCKET, SO_SNDTIMEO, &limite, sizeof limite);
            ::setsockopt(connessione, SOL_SOCKET, SO_RCVTIMEO, &limite, sizeof limite);
            SSL* sessione = SSL_new(contesto_.get());
            SSL_set_fd(sessione, connessione);
            Connessione c(sessione, fermo_, inviati_);
            if (SSL_accept(sessione) == 1 && c.leggi_richiesta()) {
                ++richieste_;
                comportamento_(c);
                SSL_shutdown(sessione);
            }
            ERR_clear_error();
            SSL_free(sessione);
            ::close(connessione);
        }
    }

    Comportamento comportamento_;
    std::shared_ptr<SSL_CTX> contesto_;
    int ascolto_ = -1;
    std::uint16_t porta_ = 0;
    std::atomic<bool> fermo_ = false;
    std::atomic<int> richieste_ = 0;
    std::atomic<std::uint64_t> inviati_ = 0;
    std::thread filo_;
};

// What an endless answer may send before the client gives up. The client
// should stop near the 64 KiB of body (300 KB of headers, libcurl's own
// bound) it accepts; the socket buffers between the two hold a few MB more.
constexpr std::uint64_t TETTO = 256u << 20;
constexpr std::uint64_t OLTRE_IL_LIMITE = 32u << 20;

void senza_fine(Connessione& c, const std::string& intestazioni, const std::string& pezzo) {
    if (!c.invia(intestazioni)) return;
    for (std::uint64_t inviati = 0; inviati < TETTO && c.invia(pezzo); inviati += pezzo.size()) {
    }
}

std::string percorso_di(const std::string& richiesta) {
    const std::size_t inizio = richiesta.find(' ') + 1;
    return richiesta.substr(inizio, richiesta.find(' ', inizio) - inizio);
}

class AggiornamentiRobustezza : public prova::ConCertificatiDiProva {
protected:
    prova::EsitoControllo controlla(const ServerOstile& server, std::chrono::milliseconds attesa_dati = 2000ms) const {
        OpzioniControllo o;
        o.indirizzo = server.indirizzo("/zomirel-version.json");
        o.certificati_ca = fiducia_;
        o.attesa_connessione = 2000ms;
        o.attesa_dati = attesa_dati;
        return prova::controlla(o);
    }

    static std::string motivo_registrato(const ServerOstile& server) {
        return prova::motivo_registrato(server.indirizzo("/zomirel-version.json"));
    }
};

TEST_F(AggiornamentiRobustezza, RisposteSenzaFine) {
    const std::string blocco(16 << 10, 'x');
    const struct {
        const char* nome;
        ServerOstile::Comportamento comportamento;
        const char* motivo;
    } casi[] = {
        {"corpo senza lunghezza che non finisce",
         [&](Connessione& c) { senza_fine(c, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", blocco); }, "65536"},
        {"corpo a pezzi che non finisce",
         [&](Connessione& c) {
             senza_fine(c, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "4000\r\n" + blocco + "\r\n");
         },
         "65536"},
        {"intestazioni che non finiscono",
         [](Connessione& c) {
             senza_fine(c, "HTTP/1.1 200 OK\r\n", "X-Riempitivo: " + std::string(1000, 'y') + "\r\n");
         },
         ""},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        std::filesystem::remove(LOG_PATH());
        ServerOstile server(*certificato_, caso.comportamento);
        const prova::EsitoControllo esito = controlla(server);
        EXPECT_EQ(esito.chiamate, 1);
        EXPECT_EQ(esito.versione, std::nullopt);
        EXPECT_NE(motivo_registrato(server).find(caso.motivo), std::string::npos) << motivo_registrato(server);
        EXPECT_LT(server.inviati(), OLTRE_IL_LIMITE) << "il client ha letto senza limite";
    }
}

// A byte at a time, each within the wait allowed for data: the answer is
// read. A pause longer than that in the middle of the body: the check fails.
TEST_F(AggiornamentiRobustezza, UnaRispostaAGocce) {
    const std::string corpo = R"({"versione":"9"})";
    const auto a_gocce = [&](std::chrono::milliseconds pausa, std::size_t prima_della_pausa) {
        return [=](Connessione& c) {
            if (!c.invia("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(corpo.size()) + "\r\n\r\n")) return;
            for (std::size_t i = 0; i < corpo.size(); ++i) {
                const auto fine_pausa = std::chrono::steady_clock::now() + (i == prima_della_pausa ? pausa : 60ms);
                while (std::chrono::steady_clock::now() < fine_pausa && !c.fermo()) std::this_thread::sleep_for(10ms);
                if (!c.invia(corpo.substr(i, 1))) return;
            }
        };
    };
    {
        ServerOstile goccia(*certificato_, a_gocce(60ms, 0));
        const prova::EsitoControllo esito = controlla(goccia, 1000ms);
        EXPECT_EQ(esito.versione, "9");
        EXPECT_FALSE(std::filesystem::exists(LOG_PATH()));
    }
    {
        ServerOstile pausa(*certificato_, a_gocce(3000ms, 3));
        const prova::EsitoControllo esito = controlla(pausa, 300ms);
        EXPECT_EQ(esito.chiamate, 1);
        EXPECT_EQ(esito.versione, std::nullopt);
        EXPECT_NE(motivo_registrato(pausa).find("nessun dato"), std::string::npos) << motivo_registrato(pausa);
    }
}

TEST_F(AggiornamentiRobustezza, RinviiInCerchio) {
    const struct {
        const char* nome;
        ServerOstile::Comportamento comportamento;
    } casi[] = {
        {"su sé stesso",
         [](Connessione& c) {
             c.invia("HTTP/1.1 302 Found\r\nLocation: " + percorso_di(c.richiesta()) +
                     "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
         }},
        {"tra due indirizzi",
         [](Connessione& c) {
             const bool primo = percorso_di(c.richiesta()) != "/a";
             c.invia(std::string("HTTP/1.1 301 Moved Permanently\r\nLocation: ") + (primo ? "/a" : "/b") +
                     "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
         }},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        std::filesystem::remove(LOG_PATH());
        ServerOstile server(*certificato_, caso.comportamento);
        const prova::EsitoControllo esito = controlla(server);
        EXPECT_EQ(esito.chiamate, 1);
        EXPECT_EQ(esito.versione, std::nullopt);
        EXPECT_NE(motivo_registrato(server).find("redirect"), std::string::npos) << motivo_registrato(server);
        EXPECT_LE(server.richieste(), 11);
    }
}

}  // namespace
}  // namespace zomirel
