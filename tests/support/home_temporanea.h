#pragma once
// A temporary home folder for a test process, so that the preferences and
// the log it writes are never the user's.
#include <cstdlib>
#include <filesystem>

#include "engine/utf8_percorsi.h"
#include "services/home.h"
#include "tests/support/cartella_temporanea.h"
#include "tests/support/sistema_prova.h"

namespace zomirel::prova {

// Made during static initialisation, before main and so before the first
// use of cartella_home(); removed when the process ends.
struct HomeTemporanea {
    CartellaTemporanea cartella{"zomirel-home-"};

    HomeTemporanea() { imposta_ambiente(VARIABILE_HOME, testo_percorso(cartella.percorso()).c_str()); }
};

// Empties the temporary home folder, for a clean start.
inline void svuota(const HomeTemporanea& home) {
    if (cartella_home() != home.cartella.percorso()) {
        std::abort();  // never empty anything but the test's own folder
    }
    for (const auto& voce : std::filesystem::directory_iterator(home.cartella.percorso())) {
        std::filesystem::remove_all(voce.path());
    }
}

}  // namespace zomirel::prova
