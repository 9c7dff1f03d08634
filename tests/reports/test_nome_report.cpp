#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "reports/nome_report.h"
#include "reports/report_pdf.h"
#include "reports/report_testo.h"
#include "tests/reports/cartella_prova.h"

namespace zomirel {
namespace {

namespace fs = std::filesystem;
using prova::leggi;

struct Formato {
    const char* estensione;
    std::function<Esito<fs::path>(const RisultatoEstrazione&)> scrivi;
    const char* inizio;  // how the report's bytes begin
};

const Formato FORMATI[] = {
    {".txt", [](const RisultatoEstrazione& r) { return scrivi_report(r); }, "ZoMirel \u2014 Report di estrazione"},
    {".pdf", [](const RisultatoEstrazione& r) { return scrivi_report_pdf(r); }, "%PDF-"},
};

// What stands in the output root under a report's name before the writes.
enum class Trovato {
    Documento,      // a document of an earlier run
    Vuoto,          // an empty document
    Report,         // a report this program wrote in an earlier run
    ReportWindows,  // the same with CR LF line ends (the same bytes for a PDF)
    ReportLinux,    // the same with LF line ends
    Collegamento,   // a link to such a report elsewhere
};

struct Preesistente {
    std::string nome;  // without extension
    Trovato cosa;
};

class NomeReport : public prova::CartellaProva {
protected:
    // A real earlier report in this format, written in a folder of its own.
    fs::path report_precedente(const Formato& formato) {
        RisultatoEstrazione r;
        r.percorso_uscita = (cartella / "precedente").string();
        fs::create_directories(r.percorso_uscita);
        const Esito<fs::path> scritto = formato.scrivi(r);
        EXPECT_TRUE(scritto.ok()) << scritto.errore();
        return scritto.ok() ? scritto.valore() : fs::path();
    }

    // A text report's lines ended by `fine`, whichever this system writes.
    static std::string con_fine(const std::string& report, const Formato& formato, std::string_view fine) {
        if (formato.estensione != std::string(".txt")) return report;
        std::string testo;
        for (char c : report) {
            if (c == '\r') continue;
            if (c == '\n')
                testo += fine;
            else
                testo += c;
        }
        return testo;
    }

    // MinGW's library makes no symbolic links.
    bool collegamenti_possibili() {
        std::error_code errore;
        fs::create_symlink("altrove", cartella / "collegamento_di_prova", errore);
        fs::remove(cartella / "collegamento_di_prova");
        return !errore;
    }

    void metti(const fs::path& file, const Formato& formato, Trovato cosa) {
        std::ofstream uscita;
        if (cosa != Trovato::Collegamento) uscita.open(file, std::ios::binary);
        switch (cosa) {
            case Trovato::Documento: uscita << "documento"; break;
            case Trovato::Vuoto: break;
            case Trovato::Report: uscita << leggi(report_precedente(formato)); break;
            case Trovato::ReportWindows: uscita << con_fine(leggi(report_precedente(formato)), formato, "\r\n"); break;
            case Trovato::ReportLinux: uscita << con_fine(leggi(report_precedente(formato)), formato, "\n"); break;
            case Trovato::Collegamento: fs::create_symlink(report_precedente(formato), file); break;
        }
    }
};

// A report goes under the first name that is neither a document of the
// batch nor a file of an earlier run other than a report of this program.
// It is the same name every time, so the third write replaces the second,
// and every document, of the batch or not, stays as it was.
TEST_F(NomeReport, ScrittureRipetuteSostituisconoSoloIlReportDelProgramma) {
    struct Caso {
        const char* nome;
        std::vector<std::string> documenti;  // written by the batch, relative to the root
        std::vector<Preesistente> preesistenti;
        std::string atteso;  // the report's name, without extension
    };
    const Caso casi[] = {
        {"nessun omonimo", {"nota"}, {}, "ZoMirel_report"},
        {"omonimo del report", {"ZoMirel_report"}, {}, "ZoMirel_report (1)"},
        {"omonimi fino a (1)", {"ZoMirel_report", "ZoMirel_report (1)"}, {}, "ZoMirel_report (2)"},
        {"solo il numerato", {"ZoMirel_report (1)"}, {}, "ZoMirel_report"},
        {"omonimo in una sottocartella", {"sub/ZoMirel_report"}, {}, "ZoMirel_report"},
        {"documento di un'altra esecuzione", {}, {{"ZoMirel_report", Trovato::Documento}}, "ZoMirel_report (1)"},
        {"documento vuoto", {}, {{"ZoMirel_report", Trovato::Vuoto}}, "ZoMirel_report (1)"},
        {"report di un'altra esecuzione", {}, {{"ZoMirel_report", Trovato::Report}}, "ZoMirel_report"},
        {"report scritto su Windows", {}, {{"ZoMirel_report", Trovato::ReportWindows}}, "ZoMirel_report"},
        {"report scritto su Linux", {}, {{"ZoMirel_report", Trovato::ReportLinux}}, "ZoMirel_report"},
        {"collegamento a un report", {}, {{"ZoMirel_report", Trovato::Collegamento}}, "ZoMirel_report (1)"},
        {"documento, poi un report numerato",
         {},
         {{"ZoMirel_report", Trovato::Documento}, {"ZoMirel_report (1)", Trovato::Report}},
         "ZoMirel_report (1)"},
        {"documento del lotto e documento precedente",
         {"ZoMirel_report"},
         {{"ZoMirel_report (1)", Trovato::Documento}},
         "ZoMirel_report (2)"},
    };
    const bool collegamenti = collegamenti_possibili();
    for (const Formato& formato : FORMATI) {
        for (const Caso& caso : casi) {
            SCOPED_TRACE(std::string(formato.estensione) + ": " + caso.nome);
            const bool con_collegamento =
                std::any_of(caso.preesistenti.begin(), caso.preesistenti.end(),
                            [](const Preesistente& p) { return p.cosa == Trovato::Collegamento; });
            if (con_collegamento && !collegamenti) {
                std::cout << "caso saltato, nessun collegamento simbolico su questo sistema: " << caso.nome << "\n";
                continue;
            }
            const fs::path radice = cartella / (caso.nome + std::string(formato.estensione));
            fs::create_directories(radice);
            RisultatoEstrazione r;
            r.percorso_uscita = radice.string();
            for (const std::string& documento : caso.documenti) {
                const fs::path scritto = radice / (documento + formato.estensione);
                fs::create_directories(scritto.parent_path());
                { std::ofstream(scritto) << "documento"; }
                r.righe.push_back({Stato::COPIATO, documento + formato.estensione, "", {}, scritto.string()});
                ++r.copiati;
            }
            std::vector<std::pair<fs::path, std::string>> da_conservare;
            for (const Preesistente& p : caso.preesistenti) {
                const fs::path file = radice / (p.nome + formato.estensione);
                metti(file, formato, p.cosa);
                if (p.nome != caso.atteso) da_conservare.emplace_back(file, leggi(file));
            }

            for (int volta = 1; volta <= 3; ++volta) {
                SCOPED_TRACE(volta);
                const Esito<fs::path> report = formato.scrivi(r);
                ASSERT_TRUE(report.ok()) << report.errore();
                EXPECT_EQ(report.valore(), radice / (caso.atteso + formato.estensione));
                EXPECT_EQ(leggi(report.valore()).rfind(formato.inizio, 0), 0u);
            }
            for (const RigaRisultato& riga : r.righe) EXPECT_EQ(leggi(*riga.out_path), "documento") << riga.rel;
            for (const auto& [file, contenuto] : da_conservare) EXPECT_EQ(leggi(file), contenuto) << file;
            std::size_t file = 0;
            for (const auto& voce : fs::recursive_directory_iterator(radice)) file += !voce.is_directory();
            EXPECT_EQ(file, caso.documenti.size() + da_conservare.size() + 1);
        }
    }
}

// A file that takes the report's free name while the report is being
// written keeps it, and the report takes the next name. The other writer
// copies its document in (exclusively, unflushed: at once) as soon as the
// report's temporary file shows; the report is large enough to be still on
// its way then.
TEST_F(NomeReport, UnFileCheNelFrattempoPrendeIlNomeLiberoLoTiene) {
    const fs::path fonte = cartella / "fonte";
    fs::create_directories(fonte);
    { std::ofstream(fonte / "documento") << "documento"; }
    const fs::path uscita = cartella / "uscita";
    fs::create_directories(uscita);
    RisultatoEstrazione r;
    r.percorso_uscita = uscita.string();
    const std::string contenuto(64u << 20, 'r');
    std::atomic<bool> finito{false};
    bool documento_scritto = false;
    std::thread altro([&] {
        while (!finito && fs::is_empty(uscita)) {
        }
        std::error_code errore;
        documento_scritto = fs::copy_file(fonte / "documento", uscita / "ZoMirel_report.txt", errore);
    });

    const Esito<fs::path> report = report::scrivi_report_in_uscita(
        r, "ZoMirel_report.txt", [](std::string_view) { return false; }, contenuto);
    finito = true;
    altro.join();

    ASSERT_TRUE(documento_scritto) << "il documento è arrivato dopo il report";
    ASSERT_TRUE(report.ok()) << report.errore();
    // Compared whole: a report in its place would fill the failure's text.
    EXPECT_TRUE(leggi(uscita / "ZoMirel_report.txt") == "documento");
    EXPECT_EQ(report.valore(), uscita / "ZoMirel_report (1).txt");
    EXPECT_EQ(fs::file_size(uscita / "ZoMirel_report (1).txt"), contenuto.size());
    EXPECT_EQ(std::distance(fs::directory_iterator(uscita), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace zomirel
