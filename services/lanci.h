#pragma once
// Where each thread's last exception was thrown: the return addresses of
// the calls that led to the throw, kept as they are (no names) so that the
// many exceptions thrown and caught in normal work stay cheap.
#include <typeinfo>

namespace zomirel::servizi {

inline constexpr int CHIAMATE_MASSIME = 64;

// Return addresses, innermost first.
struct Chiamate {
    int quante = 0;
    const void* ritorni[CHIAMATE_MASSIME];
};

// The calls on the stack from the frame that `ritorno` returns into,
// outward; from the innermost frame when that one is not on the stack.
// Allocates nothing.
void raccogli_chiamate(const void* ritorno, Chiamate& chiamate) noexcept;

// The calls that led to the throw of `oggetto`, of type `tipo`, when it is
// the last object thrown on this thread; none otherwise.
Chiamate chiamate_del_lancio(const void* oggetto, const std::type_info& tipo) noexcept;

}  // namespace zomirel::servizi
