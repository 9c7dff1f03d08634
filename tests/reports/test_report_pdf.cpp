/*
 * Writes PDF reports with scrivi_report_pdf and reads them back with the poppler tools, as text,
 * as word boxes in millimetres and as an image, to check wording, positions, page breaks, wrapping
 * and document information. The output of each tool comes through esegui and is then reduced by
 * righe_compatte or parole to something the tests can compare. The two text helpers, _lat1 and
 * spezza_righe, are tested on their own first, without a PDF. The ReportPdf tests build their
 * batches with con, which derives the counters from the rows, and are skipped where there is no
 * POSIX shell.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reports/a_capo.h"
#include "reports/report_pdf.h"
#include "tests/reports/cartella_prova.h"
#include "tests/support/sistema_prova.h"

namespace zomirel {
namespace {

namespace fs = std::filesystem;
using prova::leggi;

constexpr double MM = 72.0 / 25.4;  // points per millimetre

// Output of a shell command; the test fails unless it exits with 0.
std::string esegui(const std::string& comando) {
    std::string uscita;
    FILE* processo = popen(comando.c_str(), "r");
    // With no stream there is nothing to read or close. ADD_FAILURE records the failure without
    // stopping the caller, which goes on with an empty text.
    if (!processo) {
        ADD_FAILURE() << "impossibile avviare: " << comando;
        return uscita;
    }
    char blocco[4096];
    // The count is passed to append because a block has no terminating zero and may hold zero
    // bytes of its own, as binary image data can.
    for (std::size_t letti; (letti = std::fread(blocco, 1, sizeof blocco, processo)) > 0;) uscita.append(blocco, letti);
    // pclose waits for the command and returns its status, so it comes after the pipe has been
    // read to the end.
    EXPECT_EQ(pclose(processo), 0) << comando;
    return uscita;
}

// Puts the path in single quotes, within which a POSIX shell takes characters literally. A quote
// in the path closes the string, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
std::string citato(const fs::path& percorso) {
    std::string testo = "'";
    for (char c : percorso.string()) testo += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return testo + "'";
}

std::vector<std::string> righe(const std::string& testo) {
    std::vector<std::string> elenco;
    std::istringstream ingresso(testo);
    for (std::string riga; std::getline(ingresso, riga);) elenco.push_back(riga);
    return elenco;
}

// A line with its ends trimmed and every run of blanks made one space,
// since proportional text comes back from the PDF with approximate spacing.
std::string compatta(const std::string& riga) {
    std::string testo;
    for (char c : riga) {
        // pdftotext ends a page with a form feed, which would otherwise stick to the first line of
        // the next page. A blank is added only after some text, so leading ones vanish; at most
        // one can trail, and it is removed at the end.
        if (c == ' ' || c == '\f') {
            if (!testo.empty() && testo.back() != ' ') testo += ' ';
        } else {
            testo += c;
        }
    }
    if (!testo.empty() && testo.back() == ' ') testo.pop_back();
    return testo;
}

// Blank lines are dropped because the layout mode of pdftotext inserts them to imitate vertical
// gaps, and their number says nothing about the report's wording.
std::vector<std::string> righe_compatte(const std::string& testo) {
    std::vector<std::string> elenco;
    for (const std::string& riga : righe(testo))
        if (!compatta(riga).empty()) elenco.push_back(compatta(riga));
    return elenco;
}

// Pages count from 1. The text keeps the HTML escapes of the pdftotext output, so an arrow is
// found as "-&gt;".
struct Parola {
    int pagina;
    double x_min, y_min, x_max, y_max;  // mm from the top left corner
    std::string testo;
    double centro_y() const { return (y_min + y_max) / 2; }
};

// Every word that poppler finds, with its box.
std::vector<Parola> parole(const fs::path& pdf) {
    const std::string html = esegui("pdftotext -bbox " + citato(pdf) + " -");
    // The pattern matches either a page tag, which captures nothing and moves the page count on,
    // or a word with its four bounds and its text. Matches come in document order, so a word
    // belongs to the last page opened before it.
    const std::regex forma(
        R"re(<page |<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    std::vector<Parola> elenco;
    int pagina = 0;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), forma); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        if (m[1].matched) {
            elenco.push_back({pagina, std::stod(m[1]) / MM, std::stod(m[2]) / MM, std::stod(m[3]) / MM,
                              std::stod(m[4]) / MM, m[5]});
        } else {
            ++pagina;
        }
    }
    return elenco;
}

// Returns -1 when pdfinfo prints no page count, which no expected number equals.
int pagine(const fs::path& pdf) {
    const std::regex forma(R"(Pages:\s+(\d+))");
    std::smatch m;
    const std::string info = esegui("pdfinfo " + citato(pdf));
    return std::regex_search(info, m, forma) ? std::stoi(m[1]) : -1;
}

// The output path is a constant, yet the tests expect names such as città.pdf below a signer: the
// report takes them from rel, without the .p7m suffix.
RigaRisultato estratto(std::string rel, std::vector<InfoFirma> firme) {
    return {Stato::ESTRATTO, std::move(rel), "", std::move(firme), "/uscita/doc"};
}

RigaRisultato riga(Stato stato, std::string rel, std::string dettaglio = "") {
    return {stato, std::move(rel), std::move(dettaglio), {}, std::nullopt};
}

const InfoFirma ROSSI{"ROSSI MARIO", true, "31/12/2026"};

TEST(Lat1, TieneIlLatin1ESegnaTuttoIlResto) {
    struct Caso {
        const char* nome;
        std::string ingresso;
        std::string atteso;
    };
    const Caso casi[] = {
        {"ascii", "Report 2025.pdf", "Report 2025.pdf"},
        {"accentate italiane", "perch\u00E9 citt\u00E0 \u00E8 cos\u00EC per\u00F2 pi\u00F9",
         "perch\xE9 citt\xE0 \xE8 cos\xEC per\xF2 pi\xF9"},
        {"confini di Latin-1", "\u00A0\u00FF", "\xA0\xFF"},
        {"polacco", "\u0141ukasz", "?ukasz"},
        {"cirillico e greco", "\u0416\u0443\u043A \u03A9", "??? ?"},
        {"euro", "prezzo \u20AC.pdf", "prezzo ?.pdf"},
        {"fuori dal piano base", "a\U0001F600b", "a?b"},
        // WinAnsiEncoding prints signs such as the euro at 0x80-0x9F.
        {"controlli C1", "x\u0080\u0085\u009Fy", "x???y"},
        {"byte isolati", "a\xE0z \xFF", "a?z ?"},
        {"sequenza troncata", "fine\xE2\x82", "fine??"},
        {"forma troppo lunga", "\xC0\xAF", "??"},
        {"surrogato", "\xED\xA0\x80", "???"},
    };
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.nome);
        EXPECT_EQ(_lat1(caso.ingresso), caso.atteso);
    }
}

// A line breaks at the last space that fits, and that space is dropped. A word longer than the
// limit is not moved down but starts in the room left and is cut at the limit: "ab " takes three
// of the ten units, so seven letters of the long word follow it. The tail then shares its line
// with the next word, as in "klm nop". Leading spaces are kept and offer no place to break.
TEST(SpezzaRighe, VaACapoAgliSpaziESpezzaLeParoleLunghe) {
    report::LarghezzeByte uno{};
    // Unit widths make the limit of 10 passed below the same as ten characters.
    uno.fill(1);  // every byte one unit wide
    struct Caso {
        const char* nome;
        std::string testo;
        std::vector<std::string_view> atteso;
    };
    const Caso casi[] = {
        {"entra", "abc def", {"abc def"}},
        {"larghezza esatta", "abcdefghij", {"abcdefghij"}},
        {"all'ultimo spazio", "abc def ghi jkl", {"abc def", "ghi jkl"}},
        {"spazio di troppo", "abcdefghij klm", {"abcdefghij", "klm"}},
        {"parola lunga", "abcdefghijklmnopqrstuvwxy", {"abcdefghij", "klmnopqrst", "uvwxy"}},
        {"parola che va a capo", "ab cdefgh ijk", {"ab cdefgh", "ijk"}},
        {"parola lunga dopo altre", "ab abcdefghijklm", {"ab abcdefg", "hijklm"}},
        {"parola lunga poi corta", "abcdefghijklm nop", {"abcdefghij", "klm nop"}},
        {"rientro iniziale", "      abcdefghij", {"      abcd", "efghij"}},
        {"a capo", "ab\ncd", {"ab", "cd"}},
        {"vuoto", "", {""}},
    };
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.nome);
        EXPECT_EQ(report::spezza_righe(caso.testo, 10, uno), caso.atteso);
    }
}

class ReportPdf : public prova::CartellaProva {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and marks the test as skipped, so googletest does not run
        // its body and no poppler command is started.
        if (!prova::SHELL_POSIX) {
            GTEST_SKIP() << "i PDF si rileggono con pdftotext e pdftoppm di poppler-utils, "
                            "che la shell di questo sistema non avvia";
        }
    }

    // Counts the rows by state so that the totals in the report's head agree with the rows under
    // it. The loop must come before the move, which takes the contents of righe; the total is then
    // read from r.righe. Skipped rows raise none of the three counters.
    RisultatoEstrazione con(std::vector<RigaRisultato> righe) {
        RisultatoEstrazione r;
        for (const RigaRisultato& riga : righe) {
            if (riga.stato == Stato::ESTRATTO) ++r.estratti;
            if (riga.stato == Stato::COPIATO) ++r.copiati;
            if (riga.stato == Stato::ERRORE) ++r.errori;
        }
        r.righe = std::move(righe);
        r.totale = r.righe.size();
        r.percorso_uscita = cartella.string();
        return r;
    }

    fs::path scrivi(const RisultatoEstrazione& r) {
        // EXPECT is used because the ASSERT macros need a function that returns void. On failure
        // the test goes on with an empty path.
        const Esito<fs::path> scritto = scrivi_report_pdf(r);
        EXPECT_TRUE(scritto.ok()) << scritto.errore();
        return scritto.ok() ? scritto.valore() : fs::path();
    }

    // Numbered from 1, so the page break test can tell a lost, repeated or misplaced row by its
    // name.
    static std::vector<RigaRisultato> copiati(int quanti) {
        std::vector<RigaRisultato> elenco;
        for (int i = 1; i <= quanti; ++i) elenco.push_back(riga(Stato::COPIATO, "file_" + std::to_string(i) + ".txt"));
        return elenco;
    }
};

TEST_F(ReportPdf, SiRileggeRigaPerRiga) {
    const InfoFirma lukasz{"\u0141UKASZ NOWAK", false, "01/02/2020"};
    RisultatoEstrazione r = con({
        estratto("perch\u00E9/citt\u00E0.pdf.p7m", {ROSSI, lukasz}),
        estratto("listino \u20AC.xml.p7m", {ROSSI}),
        riga(Stato::COPIATO, "nota.txt"),
        riga(Stato::ERRORE, "rotto.p7m", "Non \u00E8 una busta CAdES valida"),
    });

    const fs::path pdf = scrivi(r);
    ASSERT_EQ(pdf, cartella / "ZoMirel_report.pdf");
    const std::string testo = esegui("pdftotext -layout " + citato(pdf) + " -");

    // The date is that of the run, so its expected line borrows the 19 characters after "Data: "
    // from the text itself, and the pattern below checks their form: ten for the date, a space,
    // eight for the time. compatta has folded the padding inside the brackets, so "[ERRORE  ]"
    // reads here with one space; the column check at the end covers what this comparison loses.
    const std::vector<std::string> attese = {
        "ZoMirel - Report di estrazione",
        "Data: " + testo.substr(testo.find("Data: ") + 6, 19),
        "Estratti: 2 Copiati: 1 Errori: 1",
        "Firmatari",
        "(verifica base: certificato non scaduto - non e' validazione legale)",
        "ROSSI MARIO [scade 31/12/2026 - VALIDA]",
        "- citt\u00E0.pdf",
        "- listino ?.xml",
        "?UKASZ NOWAK [scade 01/02/2020 - SCADUTA]",
        "- citt\u00E0.pdf",
        "Dettaglio file",
        "[ESTRATTO] perch\u00E9/citt\u00E0.pdf.p7m",
        "[ESTRATTO] listino ?.xml.p7m",
        "[COPIATO ] nota.txt",
        "[ERRORE ] rotto.p7m -> Non \u00E8 una busta CAdES valida",
    };
    EXPECT_EQ(righe_compatte(testo), attese);
    EXPECT_TRUE(std::regex_match(attese[1], std::regex(R"(Data: \d\d/\d\d/\d{4} \d\d:\d\d:\d\d)"))) << attese[1];
    EXPECT_EQ(pagine(pdf), 1);

    // Courier has one width for every character, so the padding and the
    // spaces around the arrow show as columns.
    const std::vector<Parola> trovate = parole(pdf);
    // pdftotext separates words at blanks, so the padded tag arrives as "[ERRORE" and a "]" of its
    // own. The first of them gives the row and the column from which the others are measured.
    auto inizio = std::find_if(trovate.begin(), trovate.end(), [](const Parola& p) { return p.testo == "[ERRORE"; });
    ASSERT_NE(inizio, trovate.end());
    // A Courier character advances by 0.6 of the font size: 4.8 points at 8 pt, about 1.69 mm.
    const double colonna = 0.6 * 8 / MM;  // Courier 8 pt, in mm
    // Counted from 0, "[ERRORE" fills columns 0 to 6 and two spaces follow, so "]" stands at 9.
    // After one space the name runs from 11 to 19, after two more the arrow stands at 22, and the
    // message begins at 25.
    for (const auto& [parola, attesa] : {std::pair{"]", 9}, {"rotto.p7m", 11}, {"-&gt;", 22}, {"Non", 25}}) {
        SCOPED_TRACE(parola);
        // The row is compared as well as the text, since "]" also closes the padded tag of the
        // copied file.
        auto p = std::find_if(trovate.begin(), trovate.end(), [&](const Parola& w) {
            return w.testo == parola && std::abs(w.y_min - inizio->y_min) < 0.1;
        });
        ASSERT_NE(p, trovate.end());
        EXPECT_NEAR((p->x_min - inizio->x_min) / colonna, attesa, 0.05);
    }
}

TEST_F(ReportPdf, MetteOgniParteNellaSuaCella) {
    struct Attesa {
        const char* parola;
        double dall_alto, fino_a;  // the cell, mm from the top of the page
    };
    struct Caso {
        const char* nome;
        RisultatoEstrazione risultato;
        std::vector<Attesa> attese;
    };
    // Without signers the detail heading starts at 37 mm. One signer with one document moves it to
    // 62: 8 mm for the section heading, 5 each for the note, the name and the document, and a gap
    // of 2.
    const Caso casi[] = {
        {"senza firmatari",
         con({riga(Stato::COPIATO, "nota.txt")}),
         {{"ZoMirel", 10, 20},
          {"Data:", 23, 29},
          {"Estratti:", 29, 35},
          {"Dettaglio", 37, 45},
          {"[COPIATO", 45, 49.5}}},
        {"con firmatari",
         con({estratto("a.pdf.p7m", {ROSSI})}),
         {{"Firmatari", 37, 45},
          {"(verifica", 45, 50},
          {"ROSSI", 50, 55},
          {"a.pdf", 55, 60},
          {"Dettaglio", 62, 70},
          {"[ESTRATTO]", 70, 74.5}}},
    };
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.nome);
        const std::vector<Parola> trovate = parole(scrivi(caso.risultato));
        for (const Attesa& attesa : caso.attese) {
            SCOPED_TRACE(attesa.parola);
            auto p =
                std::find_if(trovate.begin(), trovate.end(), [&](const Parola& w) { return w.testo == attesa.parola; });
            ASSERT_NE(p, trovate.end());
            EXPECT_GT(p->centro_y(), attesa.dall_alto);
            EXPECT_LT(p->centro_y(), attesa.fino_a);
            // Text sits inside the cell, inset from the left margin.
            EXPECT_GE(p->y_min, attesa.dall_alto);
            EXPECT_LE(p->y_max, attesa.fino_a);
            // A word opens its row if it is the first found or if the word before it lies at
            // another height; the test for begin() has to come first, as std::prev may not step
            // before it. Other words are exempt from the check on the left edge: "a.pdf" follows a
            // dash and so starts further right.
            const bool primo_della_riga = p == trovate.begin() || std::abs(std::prev(p)->y_min - p->y_min) > 0.5;
            if (primo_della_riga) {
                EXPECT_NEAR(p->x_min, 11, 0.5);
            }
        }
    }
}

TEST_F(ReportPdf, CambiaPaginaPrimaDelMargineInBasso) {
    // 52 lines of 4.5 mm fit below "Dettaglio file" on the first page (45 to
    // 279 mm), 60 on each further page (10 to 280 mm); the next one would
    // reach past 282 mm.
    struct Caso {
        int righe;
        int pagine;
    };
    // Both page limits are tried from either side. A 53rd row would end at 45 + 53 x 4.5 = 283.5
    // mm, past 282, so it opens page two; that page holds 60 more, so 112 rows still fit on two
    // pages and the 113th needs a third.
    for (const Caso caso : {Caso{52, 1}, Caso{53, 2}, Caso{112, 2}, Caso{113, 3}}) {
        SCOPED_TRACE(caso.righe);
        const fs::path pdf = scrivi(con(copiati(caso.righe)));
        EXPECT_EQ(pagine(pdf), caso.pagine);

        // Every row once, in order, and a new page starts with a row at the top margin.
        std::vector<std::string> attese;
        for (int i = 1; i <= caso.righe; ++i) attese.push_back("[COPIATO ] file_" + std::to_string(i) + ".txt");
        std::vector<std::string> lette = righe_compatte(esegui("pdftotext -layout " + citato(pdf) + " -"));
        // The four lines before the rows are the title, the date, the counts and the heading
        // "Dettaglio file".
        lette.erase(lette.begin(), lette.begin() + 4);
        EXPECT_EQ(lette, attese);
        // Words come page by page, so the first tag found after page 1 belongs to the top row of
        // page 2, whose cell runs from 10 to 14.5 mm. The loop stops there, and a one-page report
        // has nothing to check.
        for (const Parola& p : parole(pdf)) {
            if (p.pagina > 1 && p.testo == "[COPIATO") {
                EXPECT_GE(p.y_min, 10);
                EXPECT_LE(p.y_max, 14.5);
                break;
            }
        }
    }
}

TEST_F(ReportPdf, MandaACapoIlTestoLungoDentroIMargini) {
    std::string percorso;
    // Twelve folder names and the file name make 295 characters without a space, and the message
    // below adds 354, far more than one line of the page can hold.
    for (int i = 0; i < 12; ++i) percorso += "cartella_molto_lunga_" + std::to_string(i) + "/";
    percorso += "documento.pdf.p7m";  // no spaces: split between characters
    std::string messaggio;
    for (int i = 0; i < 40; ++i) messaggio += "parola" + std::to_string(i) + " ";
    messaggio += "fine";
    // The long run of W offers no space at which to break, so the signer's heading has to be cut
    // inside the word too.
    const InfoFirma lungo{std::string(20, 'N') + " " + std::string(200, 'W'), true, "31/12/2026"};
    std::vector<RigaRisultato> elenco = copiati(70);
    elenco.push_back(riga(Stato::ERRORE, percorso, messaggio));
    // The signed document goes first and the failed one stays last. As the first page has room for
    // at most 52 rows, the 71 before the failed row push it on to page 2, so long text is tried on
    // both pages.
    elenco.insert(elenco.begin(), estratto(percorso, {lungo}));

    const fs::path pdf = scrivi(con(elenco));
    ASSERT_EQ(pagine(pdf), 2);

    for (const Parola& p : parole(pdf)) {
        SCOPED_TRACE(p.testo);
        EXPECT_GE(p.x_min, 10);
        EXPECT_LE(p.x_max, 200);
        EXPECT_GE(p.y_min, 10);
        // An A4 page is 297 mm high, and its last 15 mm must stay free.
        EXPECT_LE(p.y_max, 297 - 15);
    }
    // The pieces of the wrapped row put back together give the whole line.
    const std::vector<std::string> lette = righe_compatte(esegui("pdftotext -layout " + citato(pdf) + " -"));
    const std::string inizio = "[ERRORE ] cartella_molto_lunga_0/";
    // rfind from position 0 can match only at the start of the line, so this looks for the first
    // piece of the failed row.
    auto prima =
        std::find_if(lette.begin(), lette.end(), [&](const std::string& l) { return l.rfind(inizio, 0) == 0; });
    ASSERT_NE(prima, lette.end());
    // The failed row is the last of the report, so each line from here to the end is one of its
    // pieces.
    std::string unita;
    std::size_t pezzi = 0;
    for (auto it = prima; it != lette.end(); ++it, ++pezzi)
        unita += (unita.empty() || unita.back() == '/' ? "" : " ") + *it;
    EXPECT_GE(pezzi, 4u);
    // The path was cut inside a name and the message at spaces.
    std::string attesa = "[ERRORE ] " + percorso + " -> " + messaggio;
    // A break at a space swallows the space, while a cut inside a name removes nothing, and the
    // pieces no longer show which of the two happened. Both texts are therefore compared without
    // spaces, which still reveals a lost, doubled or misplaced character.
    std::string senza_spazi_attesa, senza_spazi_unita;
    for (char c : attesa)
        if (c != ' ') senza_spazi_attesa += c;
    for (char c : unita)
        if (c != ' ') senza_spazi_unita += c;
    EXPECT_EQ(senza_spazi_unita, senza_spazi_attesa);
}

TEST_F(ReportPdf, TracciaLaLineaGrigiaSottoIlTitolo) {
    const fs::path pdf = scrivi(con({}));
    // A strip from 18 to 22 mm of the page at 300 dpi, as a binary greymap.
    const double dpi = 300;
    // At 300 dpi, 18 mm is pixel row 212 and the 4 mm of the strip are 47 rows; the width of 2480
    // pixels asked for below is that of an A4 page.
    const int alto = static_cast<int>(18 / 25.4 * dpi);
    const int altezza = static_cast<int>(4 / 25.4 * dpi);
    const std::string pgm = esegui("pdftoppm -gray -r 300 -y " + std::to_string(alto) + " -H " +
                                   std::to_string(altezza) + " -W 2480 -singlefile " + citato(pdf));
    std::istringstream ingresso(pgm);
    std::string magia;
    int larghezza = 0, righe_immagine = 0, massimo = 0;
    ingresso >> magia >> larghezza >> righe_immagine >> massimo;
    // A single whitespace byte separates the header from the pixels. It is taken with get()
    // because >> would also skip pixel bytes that happen to look like blanks, and the position
    // after it is where the pixels start.
    ingresso.get();
    ASSERT_EQ(magia, "P5");
    const std::string pixel = pgm.substr(static_cast<std::size_t>(ingresso.tellg()));
    // With one byte per pixel the size has to be width times height; this also keeps the indexes
    // computed below within the data.
    ASSERT_EQ(pixel.size(), static_cast<std::size_t>(larghezza) * righe_immagine);

    // Darkest pixel of a column across the strip.
    auto piu_scuro = [&](double mm) {
        const int x = static_cast<int>(mm / 25.4 * dpi);
        int scuro = 255;
        // The line is thinner than the strip, so the minimum finds it at whatever row it lies. The
        // cast to unsigned char matters where char is signed: a grey of 200 would otherwise read
        // as -56 and win as the darkest.
        for (int y = 0; y < righe_immagine; ++y)
            scuro = std::min(scuro, static_cast<int>(static_cast<unsigned char>(pixel[y * larghezza + x])));
        return scuro;
    };
    // The line runs between the side margins, from 10 to 200 mm: paper white at 5 and 205, light
    // grey close to both ends and in the middle.
    EXPECT_EQ(piu_scuro(5), 255);
    EXPECT_NEAR(piu_scuro(10.5), 200, 10);
    EXPECT_NEAR(piu_scuro(105), 200, 10);
    EXPECT_NEAR(piu_scuro(199.5), 200, 10);
    EXPECT_EQ(piu_scuro(205), 255);
}

// With the check on, the verdicts as in the text report: in each heading,
// under each document, and under a file's line for its own time-stamps.
TEST_F(ReportPdf, SiRileggonoIVerdettiDIntegrita) {
    const Integrita integra{StatoIntegrita::INTEGRA, ""};
    InfoFirma integro = ROSSI;
    integro.integrita = integra;
    // The countersignature is altered while the signature it belongs to is intact, so the two
    // verdicts have to appear in different places: this one below the document, the signer's own
    // in the heading.
    integro.controfirme = {
        InfoFirma{"BIANCHI ANNA", true, "01/01/2030",
                  Integrita{StatoIntegrita::ALTERATA, "l'impronta indicata nella controfirma non corrisponde"}}};
    integro.marche = {{"12/03/2024 10:15 UTC", "ZoMirel TSA", integra}};
    InfoFirma alterato{"\u0141UKASZ NOWAK", false, "01/02/2020"};
    alterato.integrita = Integrita{StatoIntegrita::ALTERATA, "firma non corrispondente", 1,
                                   "attenzione: la busta contiene un altro certificato con lo stesso numero di serie"};
    // A time-stamped file without signers gets no entry under "Firmatari"; its stamp appears below
    // its own detail line. As the stamp has no date, that line leaves out "del" and goes straight
    // to the verdict.
    RigaRisultato marcato = estratto("verbale.txt.tsd", {});
    marcato.marche = {{"", "Sconosciuto", Integrita{StatoIntegrita::ALTERATA, "impronta dei dati marcati diversa", 0}}};

    const fs::path pdf = scrivi(con({estratto("citt\u00E0.pdf.p7m", {integro, alterato}), marcato}));
    const std::vector<std::string> lette = righe_compatte(esegui("pdftotext -layout " + citato(pdf) + " -"));

    // A reason follows a colon in a signer's heading but stands in brackets on the lines of
    // countersignatures and time-stamps. The warning gets a line of its own below the document.
    const std::vector<std::string> attese = {
        "Firmatari",
        "(verifica base: certificato non scaduto - non e' validazione legale)",
        "ROSSI MARIO [scade 31/12/2026 - VALIDA - integra]",
        "- citt\u00E0.pdf",
        "controfirma di BIANCHI ANNA: alterata (l'impronta indicata nella controfirma non corrisponde)",
        "marca temporale del 12/03/2024 10:15 UTC: integra",
        "?UKASZ NOWAK [scade 01/02/2020 - SCADUTA - alterata: firma non corrispondente]",
        "- citt\u00E0.pdf",
        "attenzione: la busta contiene un altro certificato con lo stesso numero di serie",
        "Dettaglio file",
        "[ESTRATTO] citt\u00E0.pdf.p7m",
        "[ESTRATTO] verbale.txt.tsd",
        "marca temporale: alterata (impronta dei dati marcati diversa)",
    };
    // The title, the date and the counts are passed over; the assertion makes sure those three
    // lines are there to skip.
    ASSERT_GE(lette.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lette.begin() + 3, lette.end()), attese);
}

// The readable form of the text report, reduced to Latin-1: control
// characters quoted, stray bytes (U+FFFD there) as "?".
TEST_F(ReportPdf, INomiInsolitiSiVedonoInFormaLeggibile) {
    const InfoFirma con_escape{"ROSSI\x1B[2J MARIO", true, "31/12/2026"};
    const fs::path pdf = scrivi(con({
        estratto("d\nx.pdf.p7m", {con_escape}),
        riga(Stato::COPIATO, "a\x1B]0;titolo\x07.txt"),
        riga(Stato::COPIATO, "caff\xE8.txt"),
        riga(Stato::ERRORE, "rotto.p7m", "uno\r\ndue"),
    }));
    const std::vector<std::string> trovate = righe_compatte(esegui("pdftotext -layout " + citato(pdf) + " -"));
    // Each text must equal a whole line of the PDF. Had the line feed in "d\nx" been printed as it
    // is, the name would be spread over two lines and neither would match.
    for (const std::string attesa :
         {"ROSSI\\x1B[2J MARIO [scade 31/12/2026 - VALIDA]", "- d\\nx.pdf", "[ESTRATTO] d\\nx.pdf.p7m",
          "[COPIATO ] a\\x1B]0;titolo\\x07.txt", "[COPIATO ] caff?.txt", "[ERRORE ] rotto.p7m -> uno\\r\\ndue"}) {
        EXPECT_NE(std::find(trovate.begin(), trovate.end(), attesa), trovate.end()) << attesa;
    }
}

// The creator, by which the program knows its own reports, and nothing else.
TEST_F(ReportPdf, PortaSoloIlSuoAutoreFraLeInformazioniDelDocumento) {
    const fs::path pdf = scrivi(con({riga(Stato::COPIATO, "nota.txt")}));
    const std::string info = esegui("pdfinfo " + citato(pdf));
    // pdfinfo prints a label for an entry the document has, so the labels looked for below must be
    // missing altogether, not just empty.
    EXPECT_TRUE(std::regex_search(info, std::regex("Creator: +ZoMirel\n"))) << info;
    for (const char* voce : {"Title:", "Subject:", "Keywords:", "Author:", "Producer:", "CreationDate:", "ModDate:"}) {
        EXPECT_EQ(info.find(voce), std::string::npos) << info;
    }
    // Nor in the raw file, where an unused object could still hold it.
    EXPECT_EQ(leggi(pdf).find("/Producer"), std::string::npos);
}

TEST_F(ReportPdf, SostituisceIlReportPrecedenteEFallisceSeLaRadiceNonCE) {
    // The bytes of the first report are read before the second is written, because both go to the
    // same path.
    const std::string vecchio = leggi(scrivi(con({riga(Stato::COPIATO, "vecchio.txt")})));
    const fs::path pdf = scrivi(con({riga(Stato::COPIATO, "nota.txt")}));
    EXPECT_EQ(leggi(pdf).rfind("%PDF-", 0), 0u);
    EXPECT_NE(leggi(pdf), vecchio);
    // A single entry in the folder shows that neither a numbered copy nor a temporary file stays
    // beside the report.
    EXPECT_EQ(std::distance(fs::directory_iterator(cartella), fs::directory_iterator()), 1);

    RisultatoEstrazione sparita = con({});
    // The writer has to report the missing folder, naming the file it could not write, and must
    // not create the folder.
    sparita.percorso_uscita = (cartella / "sparita").string();
    const Esito<fs::path> scritto = scrivi_report_pdf(sparita);
    ASSERT_FALSE(scritto.ok());
    EXPECT_NE(scritto.errore().find("ZoMirel_report.pdf"), std::string::npos) << scritto.errore();
    EXPECT_FALSE(fs::exists(cartella / "sparita"));
}

}  // namespace
}  // namespace zomirel
