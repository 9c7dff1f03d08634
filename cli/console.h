#pragma once
// The command-line tools' side of the system: arguments and the terminal
// (how a run is asked to stop is in interruzione.h).
#include <string>
#include <vector>

namespace zomirel {

// The program's arguments after its name, as UTF-8 whatever the system's
// own encoding; the console is set to show UTF-8 text as such.
std::vector<std::string> argomenti_utf8(int argc, char** argv);

// Whether standard error is a terminal (a progress bar is drawn there).
bool errori_su_terminale();

}  // namespace zomirel
