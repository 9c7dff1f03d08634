// Copying part of a file into an output file: in the kernel when source
// and destination meet at the same point of a page, by blocks otherwise.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/file_sistema.h"
#include "engine/utf8_percorsi.h"
#include "tests/support/cartella_temporanea.h"
#include "tests/support/file_prova.h"

namespace zomirel {
namespace {

using prova::CartellaTemporanea;
using Byte = std::vector<std::uint8_t>;

struct CasoCopia {
    const char* nome;
    std::size_t gia_scritti;  // bytes written to the output before the copy
    off_t inizio;
    off_t lunghezza;
};

fs::Cartella cartella(const CartellaTemporanea& t) {
    Esito<fs::Cartella> aperta = fs::apri_radice_uscita(t.percorso(), true);
    if (!aperta.ok()) throw std::runtime_error(aperta.errore());
    return std::move(aperta).valore();
}

fs::Sorgente sorgente_di(const std::filesystem::path& percorso) {
    Esito<fs::Sorgente> aperta = fs::apri_sorgente(percorso);
    if (!aperta.ok()) throw std::runtime_error(aperta.errore());
    return std::move(aperta).valore();
}

// A source of 3 MiB and a bit, so that the copy by blocks takes several.
TEST(Copia, OgniTrattoDelFileArrivaIntero) {
    Byte sorgente((3u << 20) + 123);
    for (std::size_t i = 0; i < sorgente.size(); ++i) sorgente[i] = static_cast<std::uint8_t>(i * 2654435761u >> 11);
    const auto tutta = static_cast<off_t>(sorgente.size());
    const CasoCopia casi[] = {
        {"tutto_il_file", 0, 0, tutta},
        {"da_inizio_pagina", 0, 8192, (2 << 20) + 3},
        {"fuori_pagina", 0, 1001, (2 << 20) + 7},
        {"fuori_pagina_fino_in_fondo", 0, 4097, tutta - 4097},
        {"allo_stesso_punto_della_pagina", 1001, 4096 + 1001, 5000},
        {"dopo_byte_scritti", 5, 4096, (1 << 20) + 1},
        {"niente", 0, 1001, 0},
    };
    CartellaTemporanea t;
    prova::scrivi(t / "sorgente", sorgente);
    const fs::Sorgente origine = sorgente_di(t / "sorgente");
    for (const CasoCopia& c : casi) {
        SCOPED_TRACE(c.nome);
        Esito<fs::FileUscita> uscita = fs::crea_file_libero(cartella(t), c.nome);
        ASSERT_TRUE(uscita.ok()) << uscita.errore();
        const Byte prima(c.gia_scritti, 'x');
        EXPECT_FALSE(uscita.valore().scrivi(prima));
        EXPECT_FALSE(uscita.valore().copia_da(origine, c.inizio, c.lunghezza));
        EXPECT_FALSE(uscita.valore().chiudi());
        Byte atteso = prima;
        atteso.insert(atteso.end(), sorgente.begin() + c.inizio, sorgente.begin() + c.inizio + c.lunghezza);
        EXPECT_TRUE(prova::leggi_byte(t / c.nome) == atteso);
    }
}

// Fewer bytes than the envelope said: the file was cut while it was read.
TEST(Copia, UnaSorgentePiuCortaDelPrevistoEUnFileCambiato) {
    CartellaTemporanea t;
    prova::scrivi(t / "sorgente", Byte(100000, 's'));
    const fs::Sorgente origine = sorgente_di(t / "sorgente");
    for (const off_t inizio : {off_t{4096}, off_t{1001}}) {
        SCOPED_TRACE(inizio);
        Esito<fs::FileUscita> uscita = fs::crea_file_libero(cartella(t), "corta");
        ASSERT_TRUE(uscita.ok()) << uscita.errore();
        const fs::Fallimento f = uscita.valore().copia_da(origine, inizio, 100000);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->messaggio, "Lettura non riuscita: " + testo_percorso(t / "sorgente") +
                                    ": il file è cambiato durante la lettura");
    }
}

}  // namespace
}  // namespace zomirel
