#pragma once
// The command-line tools' side of the system: arguments, Ctrl-C, the terminal.
#include <atomic>
#include <string>
#include <vector>

namespace zomirel {

// The program's arguments after its name, as UTF-8 whatever the system's
// own encoding; the console is set to show UTF-8 text as such.
std::vector<std::string> argomenti_utf8(int argc, char** argv);

// The first Ctrl-C sets `richiesta` and writes `avviso` to standard error;
// a second one ends the program. Both must outlive the program's run.
void alla_prima_interruzione(std::atomic<bool>& richiesta, const char* avviso);

// Whether standard error is a terminal (a progress bar is drawn there).
bool errori_su_terminale();

}  // namespace zomirel
