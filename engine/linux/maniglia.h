#pragma once
// The handle types of the file system layer on Linux: file descriptors,
// their offsets and the status fstat gives. CMake puts this folder on the
// include path of a Linux build, windows/ on that of a Windows build.
#include <sys/stat.h>
#include <sys/types.h>

namespace zomirel::fs {

using Maniglia = int;
inline constexpr Maniglia NESSUNA_MANIGLIA = -1;
using Posizione = off_t;
using StatoFile = struct stat;

}  // namespace zomirel::fs
