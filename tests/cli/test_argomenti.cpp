// The command-line tool started as a user starts it, with a path past ASCII
// in its arguments: the path reaches it whole whatever the system's code
// page, and the names it prints are UTF-8.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/utf8_percorsi.h"
#include "tests/support/cartella_temporanea.h"
#include "tests/support/file_prova.h"
#include "tests/support/fixtures.h"
#include "tests/support/sistema_prova.h"

namespace zomirel {
namespace {

TEST(ArgomentiDellaRigaDiComando, UnPercorsoFuoriAsciiArrivaIntero) {
    const prova::CartellaTemporanea t;
    const std::string documento = "\u03a9\u03bc\u03ad\u03b3\u03b1 \u6587.xml";
    const std::filesystem::path busta = t / ("cart\u00e8/" + documento + ".p7m");
    const std::filesystem::path uscita = t / "uscit\u00e0";
    prova::scrivi(busta, prova::firma(prova::bytes("<fattura/>")));

    const int codice = prova::esegui_programma({ZOMIREL_ESTRAI, "--out", testo_percorso(uscita), testo_percorso(busta)},
                                               t / "uscita.txt", t / "errori.txt");
    const std::string stampato = prova::leggi(t / "uscita.txt");
    EXPECT_EQ(codice, 0) << prova::leggi(t / "errori.txt");
    EXPECT_EQ(prova::leggi(uscita / percorso_da_testo(documento)), "<fattura/>");
    EXPECT_NE(stampato.find("ESTRATTO  " + documento + ".p7m  -> " +
                            testo_percorso(uscita / percorso_da_testo(documento))),
              std::string::npos)
        << stampato;
}

}  // namespace
}  // namespace zomirel
