#include "cli/console.h"

#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "engine/utf8_percorsi.h"

namespace zomirel {

// argv is in the ANSI code page, which cannot hold every name: the
// arguments are read again from the UTF-16 command line.
std::vector<std::string> argomenti_utf8(int, char**) {
    SetConsoleOutputCP(CP_UTF8);
    int quanti = 0;
    wchar_t** argomenti = CommandLineToArgvW(GetCommandLineW(), &quanti);
    std::vector<std::string> risultato;
    for (int i = 1; argomenti != nullptr && i < quanti; ++i) {
        risultato.push_back(testo_percorso(std::filesystem::path(argomenti[i])));
    }
    LocalFree(argomenti);
    return risultato;
}

bool errori_su_terminale() {
    return _isatty(_fileno(stderr)) != 0;
}

}  // namespace zomirel
