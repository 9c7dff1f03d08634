#pragma once
// A port on 127.0.0.1 where nothing listens: it was free a moment ago. The
// update check of a test goes there, and so never leaves the machine.
#include <cstdlib>

#include "tests/support/sistema_prova.h"

namespace zomirel::prova {

inline int porta_chiusa() {
    std::uint16_t porta = 0;
    const Presa presa = ascolta_in_locale(porta);
    if (presa < 0) {
        std::abort();
    }
    chiudi_presa(presa);
    return porta;
}

}  // namespace zomirel::prova
