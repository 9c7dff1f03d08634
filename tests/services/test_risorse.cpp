/*
 * Checks where resource files are looked for: in the source tree when running from the build,
 * otherwise in a share/zomirel folder beside the program or one level above it. The choice is
 * tested on folder layouts made up inside an emptied home.
 */
#include <gtest/gtest.h>

#include "services/home.h"
#include "services/risorse.h"
#include "tests/services/supporto.h"

namespace zomirel {
namespace {

TEST(Risorse, NellAlberoDiCompilazioneSonoQuelleDeiSorgenti) {
    EXPECT_EQ(rp("zomirel.ico"), std::filesystem::path(ZOMIREL_SORGENTI) / "resources" / "zomirel.ico");
    EXPECT_EQ(rp("fattura_stile.xsl").parent_path(), cartella_risorse());
}

TEST(Risorse, LaCartellaInstallataHaLaPrecedenza) {
    prova::svuota_home();
    const std::filesystem::path radice = cartella_home();
    // Never created on disk: the fallback is returned without having to exist.
    const std::filesystem::path sorgenti = radice / "sorgenti" / "resources";
    // All cases share one home and nothing is removed between them, so each layout needs its own
    // root name. Paths compare by their text, so an answer such as usr/bin/../share/zomirel would
    // not match. In the last case the name exists but is a file, which must not be chosen.
    const struct {
        const char* nome;
        std::vector<std::filesystem::path> cartelle;
        std::vector<std::filesystem::path> file;
        std::filesystem::path programma, attesa;
    } casi[] = {
        {"prefisso bin/ e share/",
         {radice / "usr/bin", radice / "usr/share/zomirel"},
         {},
         radice / "usr/bin",
         radice / "usr/share/zomirel"},
        {"cartella del programma",
         {radice / "ZoMirel/share/zomirel"},
         {},
         radice / "ZoMirel",
         radice / "ZoMirel/share/zomirel"},
        {"entrambe: quella accanto",
         {radice / "p/bin/share/zomirel", radice / "p/share/zomirel"},
         {},
         radice / "p/bin",
         radice / "p/bin/share/zomirel"},
        {"nessuna installazione", {radice / "build/ui"}, {}, radice / "build/ui", sorgenti},
        {"un file, non una cartella",
         {radice / "q/bin", radice / "q/share"},
         {radice / "q/share/zomirel"},
         radice / "q/bin",
         sorgenti},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        for (const auto& cartella : caso.cartelle) {
            std::filesystem::create_directories(cartella);
        }
        for (const auto& file : caso.file) {
            prova::scrivi(file, "");
        }
        EXPECT_EQ(scegli_cartella_risorse(caso.programma, sorgenti), caso.attesa);
    }
}

}  // namespace
}  // namespace zomirel
