#pragma once
// The handle types of the file system layer on Windows. CMake puts this
// folder on the include path of a Windows build, linux/ on that of a Linux
// build.
#include <cstdint>

namespace zomirel::fs {

// A HANDLE, spelt so that this header needs no <windows.h>.
using Maniglia = void*;
inline constexpr Maniglia NESSUNA_MANIGLIA = nullptr;
using Posizione = std::int64_t;

// What a source's status at opening is compared with, and copied from:
// FILETIME values in 100 ns units, and the file attributes.
struct StatoFile {
    std::int64_t dimensione = 0;
    std::uint64_t accesso = 0;
    std::uint64_t modifica = 0;
    std::uint32_t attributi = 0;
};

}  // namespace zomirel::fs
