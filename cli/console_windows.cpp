#include "cli/console.h"

#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>

#include "engine/utf8_percorsi.h"

namespace zomirel {
namespace {

std::atomic<bool>* richiesta_interruzione = nullptr;
const char* avviso_interruzione = "";
std::atomic<int> interruzioni{0};

// Runs on a thread of its own that the system starts. Returning FALSE
// hands the event on to the default handler, which ends the program.
BOOL WINAPI su_evento_console(DWORD evento) {
    if ((evento != CTRL_C_EVENT && evento != CTRL_BREAK_EVENT) || interruzioni++ > 0) {
        return FALSE;
    }
    richiesta_interruzione->store(true);
    DWORD scritti = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), avviso_interruzione,
              static_cast<DWORD>(std::strlen(avviso_interruzione)), &scritti, nullptr);
    return TRUE;
}

}  // namespace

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

void alla_prima_interruzione(std::atomic<bool>& richiesta, const char* avviso) {
    richiesta_interruzione = &richiesta;
    avviso_interruzione = avviso;
    SetConsoleCtrlHandler(su_evento_console, TRUE);
}

bool errori_su_terminale() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace zomirel
