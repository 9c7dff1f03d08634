#pragma once
// How the command line is asked to stop: Ctrl-C and SIGTERM on Linux,
// Ctrl-C and Ctrl-Break in a Windows console. One file per platform
// (interruzione_linux.cpp, interruzione_windows.cpp), chosen by CMake.
#include <atomic>
#include <memory>

namespace zomirel::cli {

// Installs the handlers. The first request sets the flag returned, which the
// batch reads before each file, and says so on standard error; a second
// request ends the program at once, as if no handler were there.
std::shared_ptr<const std::atomic<bool>> installa_interruzione();

// The exit status of a run that a request cancelled, the shell's way:
// 128 and the signal's number, 130 for Ctrl-C, 143 for SIGTERM. 0 while
// no request came.
int codice_interruzione();

// A write to a pipe whose reader has gone fails with an error (EPIPE)
// instead of ending the program, so that it can still write its reports.
void ignora_pipe_chiusa();

}  // namespace zomirel::cli
