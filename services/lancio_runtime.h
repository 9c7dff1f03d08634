#pragma once
// The C++ runtime's own __cxa_throw, behind the program's (services/lanci.cpp).
#include <typeinfo>

namespace zomirel::servizi {

using Lancia = void (*)(void*, std::type_info*, void (*)(void*));

// Null when the runtime is linked into the program, with no definition
// of its own reachable.
Lancia lancio_del_runtime() noexcept;

}  // namespace zomirel::servizi
