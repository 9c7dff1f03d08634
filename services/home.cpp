/*
 * Takes the home folder from the environment, or outside Windows from the user database when HOME
 * is unset or empty, and keeps the answer.
 */
#include "services/home.h"

#include <cstdlib>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace zomirel {
namespace {

std::filesystem::path trova_home() {
#ifdef _WIN32
    if (const wchar_t* profilo = _wgetenv(L"USERPROFILE"); profilo != nullptr && *profilo != L'\0') {
        return profilo;
    }
#else
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    if (const passwd* utente = getpwuid(getuid()); utente != nullptr && utente->pw_dir != nullptr) {
        return utente->pw_dir;
    }
#endif
    return {};
}

}  // namespace

const std::filesystem::path& cartella_home() noexcept {
    // Threads that arrive together wait for one initialisation; an exception in it would end the
    // process, since the function is noexcept.
    static const std::filesystem::path home = trova_home();
    return home;
}

}  // namespace zomirel
