#include "tests/support/sistema_prova.h"

#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <random>

#include "engine/utf8_percorsi.h"

namespace zomirel::prova {
namespace {

// Winsock is started once for the process, before its first socket.
void avvia_winsock() {
    static const bool avviato = [] {
        WSADATA dati;
        return WSAStartup(MAKEWORD(2, 2), &dati) == 0;
    }();
    if (!avviato) {
        std::abort();
    }
}

std::wstring larga(const std::string& testo) {
    return percorso_da_testo(testo).wstring();
}

}  // namespace

const char* const VARIABILE_HOME = "USERPROFILE";
// popen runs cmd.exe; poppler-utils are not among its programs (under Wine
// they are the Linux ones, which cmd.exe cannot start).
const bool SHELL_POSIX = false;
// libstdc++-6.dll calls its own __cxa_throw, past the program's.
const bool LANCI_DELLA_LIBRERIA_VISTI = false;

std::filesystem::path nuova_cartella_temporanea(std::string_view prefisso) {
    std::random_device caso;
    for (int tentativo = 0; tentativo < 100; ++tentativo) {
        const std::filesystem::path cartella =
            std::filesystem::temp_directory_path() / (std::string(prefisso) + std::to_string(caso()));
        if (CreateDirectoryW(cartella.c_str(), nullptr)) {
            return cartella;
        }
    }
    std::abort();
}

void imposta_ambiente(const std::string& nome, const char* valore) {
    // The C run-time keeps a copy of the environment of its own, which
    // getenv reads: both are set.
    const std::wstring n = larga(nome);
    const std::wstring v = valore != nullptr ? larga(valore) : std::wstring();
    _wputenv_s(n.c_str(), v.c_str());
    SetEnvironmentVariableW(n.c_str(), valore != nullptr ? v.c_str() : nullptr);
}

std::time_t come_utc(std::tm& ora) {
    return _mkgmtime(&ora);
}

Presa ascolta_in_locale(std::uint16_t& porta) {
    avvia_winsock();
    const SOCKET presa = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in indirizzo{};
    indirizzo.sin_family = AF_INET;
    indirizzo.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int lunghezza = sizeof indirizzo;
    if (presa == INVALID_SOCKET || bind(presa, reinterpret_cast<sockaddr*>(&indirizzo), sizeof indirizzo) != 0 ||
        listen(presa, 16) != 0 || getsockname(presa, reinterpret_cast<sockaddr*>(&indirizzo), &lunghezza) != 0) {
        if (presa != INVALID_SOCKET) {
            closesocket(presa);
        }
        return -1;
    }
    porta = ntohs(indirizzo.sin_port);
    return static_cast<Presa>(presa);
}

bool connessione_in_attesa(Presa ascolto, int millisecondi) {
    WSAPOLLFD attesa{static_cast<SOCKET>(ascolto), POLLRDNORM, 0};
    return WSAPoll(&attesa, 1, millisecondi) > 0;
}

Presa accetta(Presa ascolto) {
    const SOCKET connessione = accept(static_cast<SOCKET>(ascolto), nullptr, nullptr);
    return connessione == INVALID_SOCKET ? -1 : static_cast<Presa>(connessione);
}

void limita_attese(Presa connessione, int secondi) {
    const DWORD limite = static_cast<DWORD>(secondi) * 1000;
    const auto* valore = reinterpret_cast<const char*>(&limite);
    setsockopt(static_cast<SOCKET>(connessione), SOL_SOCKET, SO_RCVTIMEO, valore, sizeof limite);
    setsockopt(static_cast<SOCKET>(connessione), SOL_SOCKET, SO_SNDTIMEO, valore, sizeof limite);
}

long ricevi_byte(Presa connessione, char* dati, std::size_t quanti) {
    return recv(static_cast<SOCKET>(connessione), dati, static_cast<int>(quanti), 0);
}

long invia_byte(Presa connessione, const char* dati, std::size_t quanti) {
    return send(static_cast<SOCKET>(connessione), dati, static_cast<int>(quanti), 0);
}

void chiudi_presa(Presa presa) {
    closesocket(static_cast<SOCKET>(presa));
}

// Windows limits a file's size only through a job's or a disk's quota,
// neither of which a test can set on its own process.
LimiteDeiFile::LimiteDeiFile(std::uintmax_t) {}

LimiteDeiFile::~LimiteDeiFile() = default;

SenzaScavalcarePermessi::SenzaScavalcarePermessi() {}

SenzaScavalcarePermessi::~SenzaScavalcarePermessi() = default;

}  // namespace zomirel::prova
