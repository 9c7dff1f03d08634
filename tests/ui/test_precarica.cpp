// A path on the command line becomes the selection 700 ms after start, and
// is extracted 400 ms later when the settings ask for it.
#include <optional>
#include <string>
#include <vector>

#include <QPushButton>
#include <QStringList>

#include "tests/ui/finestra_prova.h"

namespace zomirel::prova {
namespace {

using Precarica = ConFinestra;

// One row of the table below. With modo at nullopt nothing is expected to be selected and scelto
// is not read, so those rows leave it empty.
struct CasoPrecarica {
    const char* nome;
    std::vector<std::string> argomenti;  // after the program's name; "@file", "@cartella" stand for real ones
    std::optional<std::string> modo;
    std::string scelto;  // "@file" or "@cartella", when something is selected
};

TEST_F(Precarica, SiSceglieIlPrimoArgomentoCheNonIniziaColTrattino) {
    const CartellaTemporanea albero;
    const std::filesystem::path file = albero.file("contratto.pdf.p7m");
    const std::filesystem::path cartella = albero.cartella("pratiche");
    // Rows are written before the temporary paths can be known, so they carry marks that are
    // swapped here. Text that is not a mark, such as "--verbose" or the missing path, passes
    // unchanged.
    const auto reale = [&](const std::string& segnaposto) {
        return segnaposto == "@file" ? file.string() : segnaposto == "@cartella" ? cartella.string() : segnaposto;
    };
    const CasoPrecarica casi[] = {
        {"nessun argomento", {}, std::nullopt, ""},
        {"solo trattini", {"-x", "--verbose"}, std::nullopt, ""},
        {"due percorsi", {"@file", "@cartella"}, "files", "@file"},
        {"una cartella dopo un'opzione", {"--qualcosa", "@cartella"}, "dir", "@cartella"},
        {"un percorso che non esiste", {(albero / "sparito.p7m").string()}, std::nullopt, ""},
    };
    for (const CasoPrecarica& caso : casi) {
        SCOPED_TRACE(caso.nome);
        svuota_home();
        ZoMirelApp& app = finestra();
        // The program's name takes the first place, as in a real command line. It must not be
        // taken for the path, although it doesn't begin with a dash.
        QStringList argomenti{QStringLiteral("zomirel")};
        for (const std::string& argomento : caso.argomenti) {
            argomenti << qs(reale(argomento));
        }
        app._precarica_da_argomenti(argomenti);
        // Not before its time, then within a moment of it.
        QTest::qWait(400);
        EXPECT_FALSE(app._mode.has_value());
        // The two waits add up to about 1000 ms, which leaves some 300 ms of slack on either side
        // of the 700 ms delay: the check at 400 is too early for it, the one at 1000 late enough.
        QTest::qWait(600);
        EXPECT_EQ(app._mode, caso.modo);
        if (caso.modo == "files") {
            // One element exactly: with "@file" and "@cartella" both given, the second path is
            // neither added to the files nor allowed to turn the mode into "dir".
            EXPECT_EQ(app._sel_files, std::vector<std::filesystem::path>{reale(caso.scelto)});
        } else if (caso.modo == "dir") {
            EXPECT_EQ(app._sel_dir, std::filesystem::path(reale(caso.scelto)));
        }
        EXPECT_EQ(widget_di<QPushButton>(app, "btn_go")->isEnabled(), caso.modo.has_value());
        for (const std::string& messaggio : messaggi_del_log()) {
            EXPECT_FALSE(messaggio.starts_with("Precarica")) << messaggio;
        }
    }
}

TEST_F(Precarica, ConLEstrazioneImmediataLaCorsaPartePerLaCartellaPredefinita) {
    const CartellaTemporanea albero;
    const std::filesystem::path cartella = albero.cartella("pratiche");
    albero.file("pratiche/nota.txt");
    // Written before finestra() makes the window, so that the window starts with estrai_subito
    // already on.
    scrivi_preferenze(R"({"eula_accepted": true, "versione_vista": "1.6.4", "estrai_subito": true})");
    ZoMirelApp& app = finestra();
    app._precarica_da_argomenti({QStringLiteral("zomirel"), qs_percorso(cartella)});
    ASSERT_TRUE(attendi([&] { return app._mode == "dir"; }));
    EXPECT_TRUE(attendi([&] {
        return quante_volte(messaggi_del_log(), "Estrazione avviata: modo=dir out=accanto") == 1;
    }));
    // A plain text file is enough to prove the run. It lands in ZoMirel_Estratti inside the
    // selected folder, which is where out=accanto sends the output.
    EXPECT_TRUE(attendi([&] { return std::filesystem::exists(cartella / "ZoMirel_Estratti" / "nota.txt"); }));
}

}  // namespace
}  // namespace zomirel::prova
