#pragma once
// A port on 127.0.0.1 where nothing listens: it was free a moment ago. The
// update check of a test goes there, and so never leaves the machine.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace zomirel::prova {

inline int porta_chiusa() {
    const int presa = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in indirizzo{};
    indirizzo.sin_family = AF_INET;
    indirizzo.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t lunghezza = sizeof indirizzo;
    if (presa < 0 || ::bind(presa, reinterpret_cast<sockaddr*>(&indirizzo), sizeof indirizzo) != 0 ||
        ::getsockname(presa, reinterpret_cast<sockaddr*>(&indirizzo), &lunghezza) != 0) {
        std::abort();
    }
    ::close(presa);
    return ntohs(indirizzo.sin_port);
}

}  // namespace zomirel::prova
