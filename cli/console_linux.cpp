/*
 * Hands argv on unconverted, and nothing when argc is 0; asks isatty about stderr.
 */
#include "cli/console.h"

#include <unistd.h>

namespace zomirel {

std::vector<std::string> argomenti_utf8(int argc, char** argv) {
    return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

bool errori_su_terminale() {
    return ::isatty(STDERR_FILENO) != 0;
}

}  // namespace zomirel
