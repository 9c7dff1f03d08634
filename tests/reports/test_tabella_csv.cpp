/*
 * Pins down the text form of a semicolon-separated table, first in memory and then on disk. Tables
 * of cases feed single rows, numbers and dates to the formatting functions and compare the exact
 * strings. The fixture tests then write whole tables below `cartella` and read the bytes back,
 * covering the name chosen, the content and the failure path.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/utf8_percorsi.h"
#include "reports/tabella_csv.h"
#include "tests/reports/cartella_prova.h"

namespace zomirel {
namespace {

namespace fs = std::filesystem;
using prova::leggi;
using report::data_csv;
using report::numero_csv;
using report::riga_csv;
using report::scrivi_tabella_csv;

struct CasoRiga {
    const char* nome;
    std::vector<std::string> campi;
    const char* atteso;
};

TEST(TabellaCsv, OgniCampoSiLeggeComeUnCampo) {
    // A separator, quote or line break puts the field in quotes, with inner quotes doubled. A
    // leading =, +, @, -, tab or carriage return gets an apostrophe, so a spreadsheet shows text
    // instead of running a formula, unless the field is a number: "-A1" changes, "-12,50" does
    // not. "\rx" needs both treatments.
    const CasoRiga casi[] = {
        {"semplici", {"a", "b c", "è"}, "a;b c;è\r\n"},
        {"vuoti", {"", "", ""}, ";;\r\n"},
        {"nessun campo", {}, "\r\n"},
        {"separatore", {"a;b", "c"}, "\"a;b\";c\r\n"},
        {"virgolette", {"il \"bello\""}, "\"il \"\"bello\"\"\"\r\n"},
        {"a capo", {"riga 1\nriga 2", "x\r\ny"}, "\"riga 1\nriga 2\";\"x\r\ny\"\r\n"},
        {"formula",
         {"=HYPERLINK(\"x\")", "+1+1", "@SUM(A1)", "-A1"},
         "\"'=HYPERLINK(\"\"x\"\")\";'+1+1;'@SUM(A1);'-A1\r\n"},
        {"controllo in testa", {"\tx", "\rx"}, "'\tx;\"'\rx\"\r\n"},
        {"numeri con segno restano numeri", {"-12,50", "+3", "-7.25"}, "-12,50;+3;-7.25\r\n"},
        {"segno in mezzo", {"a=b", "1-2"}, "a=b;1-2\r\n"},
    };
    for (const CasoRiga& caso : casi) {
        SCOPED_TRACE(caso.nome);
        EXPECT_EQ(riga_csv(caso.campi), caso.atteso);
    }
}

TEST(TabellaCsv, NumeriEDateAllItaliana) {
    // The dot becomes a comma only between digits and when it is the only one; other text comes
    // back unchanged.
    const std::pair<const char*, const char*> numeri[] = {
        {"1234.50", "1234,50"},
        {"-0.01", "-0,01"},
        {"12", "12"},
        {"0.12345678", "0,12345678"},
        {"", ""},
        {"1.2.3", "1.2.3"},
        {"abc", "abc"},
        {"1,50", "1,50"},
        {".5", ".5"},
        {"5.", "5."},
    };
    for (const auto& [xml, atteso] : numeri) EXPECT_EQ(numero_csv(xml), atteso) << xml;
    // "20240312xx" has the ten characters of a valid date, so length alone cannot decide the
    // reordering.
    const std::pair<const char*, const char*> date[] = {
        {"2024-03-12", "12/03/2024"},
        {"1999-12-31", "31/12/1999"},
        {"2024-3-12", "2024-3-12"},
        {"2024-03-12T10:00:00", "2024-03-12T10:00:00"},
        {"", ""},
        {"20240312xx", "20240312xx"},
    };
    for (const auto& [xml, atteso] : date) EXPECT_EQ(data_csv(xml), atteso) << xml;
}

class ScritturaCsv : public prova::CartellaProva {};

TEST_F(ScritturaCsv, BomIntestazioneERigheSenzaSostituireNulla) {
    const std::vector<std::string> intestazione{"File", "Importo"};
    const Esito<fs::path> primo = scrivi_tabella_csv(cartella, "tabella.csv", intestazione, {{"a.xml", "1,50"}});
    ASSERT_TRUE(primo.ok()) << primo.errore();
    EXPECT_EQ(primo.valore(), cartella / "tabella.csv");
    // The BOM is a separate literal because a hex escape takes every hex digit after it: joined,
    // \xBF would swallow the F of "File".
    EXPECT_EQ(leggi(primo.valore()),
              "\xEF\xBB\xBF"
              "File;Importo\r\na.xml;1,50\r\n");

    const Esito<fs::path> secondo = scrivi_tabella_csv(cartella, "tabella.csv", intestazione, {});
    ASSERT_TRUE(secondo.ok()) << secondo.errore();
    EXPECT_EQ(secondo.valore(), cartella / "tabella (1).csv");
    EXPECT_EQ(leggi(secondo.valore()),
              "\xEF\xBB\xBF"
              "File;Importo\r\n");
    // Read again after the second write, to show the first file kept its row.
    EXPECT_EQ(leggi(primo.valore()),
              "\xEF\xBB\xBF"
              "File;Importo\r\na.xml;1,50\r\n");
}

TEST_F(ScritturaCsv, UnaCartellaImpossibileDaCreareDaIlMotivo) {
    // A regular file takes the place of a parent folder, so "sotto" cannot be created.
    std::ofstream(cartella / "file") << "x";
    const Esito<fs::path> scritto = scrivi_tabella_csv(cartella / "file" / "sotto", "t.csv", {"a"}, {});
    ASSERT_FALSE(scritto.ok());
    // Linux names the folder asked for, Windows the file in its way.
    EXPECT_NE(scritto.errore().find(testo_percorso(cartella / "file")), std::string::npos) << scritto.errore();
    EXPECT_EQ(std::distance(fs::directory_iterator(cartella), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace zomirel
