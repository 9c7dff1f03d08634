/*
 * Takes the home folder from USERPROFILE and caches it, even when empty.
 */
#include "services/home.h"

#include <cstdlib>

namespace zomirel {
namespace {

std::filesystem::path trova_home() {
    // Read as wide text, so no code page conversion can lose characters.
    if (const wchar_t* profilo = _wgetenv(L"USERPROFILE"); profilo != nullptr && *profilo != L'\0') {
        return profilo;
    }
    return {};
}

}  // namespace

const std::filesystem::path& cartella_home() noexcept {
    static const std::filesystem::path home = trova_home();
    return home;
}

}  // namespace zomirel
