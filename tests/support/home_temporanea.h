#pragma once
// A temporary home folder for a test process, so that the preferences and
// the log it writes are never the user's.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "services/home.h"

namespace zomirel::prova {

// Made during static initialisation, before main and so before the first
// use of cartella_home(); removed when the process ends.
struct HomeTemporanea {
    std::filesystem::path cartella;

    HomeTemporanea() {
        std::string modello = (std::filesystem::temp_directory_path() / "zomirel-home-XXXXXX").string();
        if (mkdtemp(modello.data()) == nullptr) {
            std::abort();
        }
        cartella = modello;
        setenv("HOME", modello.c_str(), 1);
    }
    ~HomeTemporanea() {
        std::error_code errore;
        std::filesystem::remove_all(cartella, errore);
    }
};

// Empties the temporary home folder, for a clean start.
inline void svuota(const HomeTemporanea& home) {
    if (cartella_home() != home.cartella) {
        std::abort();  // never empty anything but the test's own folder
    }
    for (const auto& voce : std::filesystem::directory_iterator(home.cartella)) {
        std::filesystem::remove_all(voce.path());
    }
}

}  // namespace zomirel::prova
