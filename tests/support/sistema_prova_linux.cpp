#include "tests/support/sistema_prova.h"

#include <arpa/inet.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace zomirel::prova {
namespace {

constexpr std::uint32_t bit_capacita(int capacita) { return 1u << capacita; }
constexpr std::uint32_t SCAVALCA = bit_capacita(CAP_DAC_OVERRIDE) | bit_capacita(CAP_DAC_READ_SEARCH);

bool leggi_capacita(__user_cap_data_struct (&dati)[2]) {
    __user_cap_header_struct intestazione{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &intestazione, dati) == 0;
}

bool imposta_capacita(__user_cap_data_struct (&dati)[2]) {
    __user_cap_header_struct intestazione{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &intestazione, dati) == 0;
}

}  // namespace

const char* const VARIABILE_HOME = "HOME";
const bool SHELL_POSIX = true;
const bool LANCI_DELLA_LIBRERIA_VISTI = true;

std::filesystem::path nuova_cartella_temporanea(std::string_view prefisso) {
    std::string modello = (std::filesystem::temp_directory_path() / prefisso).string() + "XXXXXX";
    if (mkdtemp(modello.data()) == nullptr) {
        std::abort();
    }
    return modello;
}

void imposta_ambiente(const std::string& nome, const char* valore) {
    if (valore != nullptr) {
        setenv(nome.c_str(), valore, 1);
    } else {
        unsetenv(nome.c_str());
    }
}

std::time_t come_utc(std::tm& ora) {
    return timegm(&ora);
}

Presa ascolta_in_locale(std::uint16_t& porta) {
    // A client that gives up mid-answer must not kill the test with SIGPIPE:
    // OpenSSL writes on the socket without MSG_NOSIGNAL.
    std::signal(SIGPIPE, SIG_IGN);
    const int presa = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in indirizzo{};
    indirizzo.sin_family = AF_INET;
    indirizzo.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t lunghezza = sizeof indirizzo;
    if (presa < 0 || bind(presa, reinterpret_cast<sockaddr*>(&indirizzo), sizeof indirizzo) != 0 ||
        listen(presa, 16) != 0 || getsockname(presa, reinterpret_cast<sockaddr*>(&indirizzo), &lunghezza) != 0) {
        if (presa >= 0) {
            close(presa);
        }
        return -1;
    }
    porta = ntohs(indirizzo.sin_port);
    return presa;
}

bool connessione_in_attesa(Presa ascolto, int millisecondi) {
    pollfd attesa{static_cast<int>(ascolto), POLLIN, 0};
    return poll(&attesa, 1, millisecondi) > 0;
}

Presa accetta(Presa ascolto) {
    return accept4(static_cast<int>(ascolto), nullptr, nullptr, SOCK_CLOEXEC);
}

void limita_attese(Presa connessione, int secondi) {
    const timeval limite{secondi, 0};
    setsockopt(static_cast<int>(connessione), SOL_SOCKET, SO_RCVTIMEO, &limite, sizeof limite);
    setsockopt(static_cast<int>(connessione), SOL_SOCKET, SO_SNDTIMEO, &limite, sizeof limite);
}

long ricevi_byte(Presa connessione, char* dati, std::size_t quanti) {
    return recv(static_cast<int>(connessione), dati, quanti, 0);
}

long invia_byte(Presa connessione, const char* dati, std::size_t quanti) {
    return send(static_cast<int>(connessione), dati, quanti, MSG_NOSIGNAL);
}

void chiudi_presa(Presa presa) {
    close(static_cast<int>(presa));
}

LimiteDeiFile::LimiteDeiFile(std::uintmax_t byte) : segnale_(std::signal(SIGXFSZ, SIG_IGN)) {
    rlimit limite{};
    ::getrlimit(RLIMIT_FSIZE, &limite);
    prima_ = limite.rlim_cur;
    limite.rlim_cur = byte;
    attivo_ = ::setrlimit(RLIMIT_FSIZE, &limite) == 0;
}

LimiteDeiFile::~LimiteDeiFile() {
    rlimit limite{};
    ::getrlimit(RLIMIT_FSIZE, &limite);
    limite.rlim_cur = prima_;
    ::setrlimit(RLIMIT_FSIZE, &limite);
    std::signal(SIGXFSZ, segnale_);
}

SenzaScavalcarePermessi::SenzaScavalcarePermessi() {
    __user_cap_data_struct dati[2]{};
    if (!leggi_capacita(dati) || (dati[0].effective & SCAVALCA) == 0) {
        return;
    }
    efficaci_[0] = dati[0].effective;
    efficaci_[1] = dati[1].effective;
    dati[0].effective &= ~SCAVALCA;
    if (!imposta_capacita(dati)) {
        throw std::runtime_error("capset non riuscito");
    }
    attivo_ = true;
}

SenzaScavalcarePermessi::~SenzaScavalcarePermessi() {
    __user_cap_data_struct dati[2]{};
    if (!attivo_ || !leggi_capacita(dati)) {
        return;
    }
    dati[0].effective = efficaci_[0];
    dati[1].effective = efficaci_[1];
    imposta_capacita(dati);
}

}  // namespace zomirel::prova
