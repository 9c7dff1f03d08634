#pragma once
// What the shared part of the throws' record (lanci.cpp) and each system's
// part (lanci_linux.cpp, lanci_windows.cpp), which sees the throws, share.
#include <typeinfo>

#include "services/lanci.h"

namespace zomirel::servizi {

struct Lancio {
    const void* oggetto;
    const std::type_info* tipo;
    Chiamate chiamate;
};

// The last throw of the calling thread; fixed in size, so that keeping it
// allocates nothing.
Lancio& ultimo_lancio() noexcept;

// Starts watching the throws of the process; called once, before main.
void osserva_lanci() noexcept;

}  // namespace zomirel::servizi
