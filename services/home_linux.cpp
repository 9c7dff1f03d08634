/*
 * Looks up the home folder in HOME, then in the user database, and caches it.
 */
#include "services/home.h"

#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

namespace zomirel {
namespace {

std::filesystem::path trova_home() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    // The entry belongs to the C library; the returned path holds its own copy.
    if (const passwd* utente = getpwuid(getuid()); utente != nullptr && utente->pw_dir != nullptr) {
        return utente->pw_dir;
    }
    return {};
}

}  // namespace

const std::filesystem::path& cartella_home() noexcept {
    static const std::filesystem::path home = trova_home();
    return home;
}

}  // namespace zomirel
