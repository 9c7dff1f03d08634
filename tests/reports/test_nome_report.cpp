#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reports/report_pdf.h"
#include "reports/report_testo.h"
#include "tests/reports/cartella_prova.h"

namespace zomirel {
namespace {

namespace fs = std::filesystem;

struct Formato {
    const char* estensione;
    std::function<Esito<fs::path>(const RisultatoEstrazione&)> scrivi;
    const char* inizio;  // how the report's bytes begin
};

const Formato FORMATI[] = {
    {".txt", [](const RisultatoEstrazione& r) { return scrivi_report(r); }, "ZoMirel \u2014 Report di estrazione"},
    {".pdf", [](const RisultatoEstrazione& r) { return scrivi_report_pdf(r); }, "%PDF-"},
};

using NomeReport = prova::CartellaProva;

// The batch copied source files called like the report into the output
// root. Each write goes under the first name that is no document of the
// batch, the same every time, so the third write replaces the second and
// the documents stay as the batch wrote them.
TEST_F(NomeReport, RepeatedWritesReplaceTheReportAndNeverADocument) {
    struct Caso {
        const char* nome;
        std::vector<std::string> documenti;  // written by the batch, relative to the root
        std::string atteso;                  // the report's name, without extension
    };
    const Caso casi[] = {
        {"nessun omonimo", {"nota"}, "ZoMirel_report"},
        {"omonimo del report", {"ZoMirel_report"}, "ZoMirel_report (1)"},
        {"omonimi fino a (1)", {"ZoMirel_report", "ZoMirel_report (1)"}, "ZoMirel_report (2)"},
        {"solo il numerato", {"ZoMirel_report (1)"}, "ZoMirel_report"},
        {"omonimo in una sottocartella", {"sub/ZoMirel_report"}, "ZoMirel_report"},
    };
    for (const Formato& formato : FORMATI) {
        for (const Caso& caso : casi) {
            SCOPED_TRACE(std::string(formato.estensione) + ": " + caso.nome);
            const fs::path radice = cartella / (caso.nome + std::string(formato.estensione));
            RisultatoEstrazione r;
            r.percorso_uscita = radice.string();
            for (const std::string& documento : caso.documenti) {
                const fs::path scritto = radice / (documento + formato.estensione);
                fs::create_directories(scritto.parent_path());
                { std::ofstream(scritto) << "documento"; }
                r.righe.push_back({Stato::COPIATO, documento + formato.estensione, "", {}, scritto.string()});
                ++r.copiati;
            }

            for (int volta = 1; volta <= 3; ++volta) {
                SCOPED_TRACE(volta);
                const Esito<fs::path> report = formato.scrivi(r);
                ASSERT_TRUE(report.ok()) << report.errore();
                EXPECT_EQ(report.valore(), radice / (caso.atteso + formato.estensione));
                EXPECT_EQ(leggi(report.valore()).rfind(formato.inizio, 0), 0u);
            }
            for (const RigaRisultato& riga : r.righe) EXPECT_EQ(leggi(*riga.out_path), "documento") << riga.rel;
            std::size_t file = 0;
            for (const auto& voce : fs::recursive_directory_iterator(radice)) file += voce.is_regular_file();
            EXPECT_EQ(file, caso.documenti.size() + 1);
        }
    }
}

}  // namespace
}  // namespace zomirel
