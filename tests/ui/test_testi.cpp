// The text table: complete in both languages, exact characters, {n}, and
// the start-up language rule.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/contenuti/testi.h"

namespace zomirel {
namespace {

// The full list of keys the table may hold. A key added to or removed from the table has to be
// changed here too. The order does not matter, since the test compares sets.
const std::vector<std::string> CHIAVI = {
    "sub",
    "step",
    "drop",
    "drop_now",
    "nodnd",
    "recenti",
    "rec_title",
    "rec_clear",
    "rec_empty",
    "an_firmati",
    "an_fatture",
    "an_altri",
    "an_vuoto",
    "pick_file",
    "pick_dir",
    "pulisci",
    "sel_files",
    "apri",
    "anteprima",
    "anteprima_busy",
    "go",
    "busy",
    "ext",
    "cop",
    "err",
    "ok",
    "firme_alterate",
    "firma_alterata",
    "int_integra",
    "int_alterata",
    "int_non_verificabile",
    "int_altre_n",
    "open_",
    "src",
    "rep",
    "rep_pdf",
    "cancel",
    "annullato",
    "altri_n",
    "foot",
    "terms",
    "sugg",
    "eula_title",
    "eula_btn",
    "set_title",
    "set_out",
    "set_out_accanto",
    "set_out_fissa",
    "set_out_chiedi",
    "set_scegli",
    "set_nessuna",
    "set_fine",
    "set_suono",
    "set_notifica",
    "set_apri_auto",
    "set_dx",
    "set_subito",
    "set_contenuto",
    "set_copia",
    "set_integrita",
    "set_pec",
    "set_firme_separate",
    "set_allegati",
    "set_registro",
    "chiudi",
    "out_scegli_title",
};

TEST(Testi, OgniChiaveInEntrambeLeLingueENessunAltra) {
    // Together with the two at() calls below, which throw on a missing language, a size of 2 means
    // the table holds exactly "it" and "en".
    ASSERT_EQ(T().size(), 2u);
    const std::set<std::string> attese(CHIAVI.begin(), CHIAVI.end());
    for (const std::string lang : {"it", "en"}) {
        SCOPED_TRACE(lang);
        std::set<std::string> presenti;
        for (const auto& [chiave, testo_chiave] : T().at(lang)) {
            EXPECT_FALSE(testo_chiave.empty()) << chiave;
            presenti.insert(chiave);
        }
        // Set equality works both ways: it catches a key missing from one language and a key that
        // is not in the list.
        EXPECT_EQ(presenti, attese);
    }
}

TEST(Testi, ICaratteriSpecialiSonoQuelliVeri) {
    const std::string ellissi = "\u2026";
    struct Caso {
        const char* lang;
        const char* chiave;
        std::string atteso;
    };
    // Special characters are written as escapes, so lookalikes cannot slip in unnoticed. In the
    // `foot` texts the heart is followed by U+FE0F, the selector that asks for its emoji form; a
    // text without it does not match.
    const Caso casi[] = {
        {"it", "drop", "Trascina qui file firmati o una cartella" + ellissi},
        {"en", "drop", "Drop signed files or a folder here" + ellissi},
        {"it", "recenti", "Recenti" + ellissi},
        {"en", "busy", "Processing" + ellissi},
        {"it", "altri_n", ellissi + " e altri {n} documenti (Apri estratti)"},
        {"en", "set_scegli", "Browse" + ellissi},
        {"it", "set_subito", "Estrai subito, senza premere \u00ABEstrai tutto\u00BB"},
        {"en", "set_subito", "Extract immediately, without pressing \u00ABExtract all\u00BB"},
        {"it", "eula_title", "Termini d'uso \u2014 ZoMirel"},
        {"en", "eula_title", "Terms of Use \u2014 ZoMirel"},
        {"it", "foot", "Sviluppato da: Tamvik \u2764\uFE0F"},
        {"en", "foot", "Developed by: Tamvik \u2764\uFE0F"},
    };
    for (const Caso& caso : casi) {
        EXPECT_EQ(testo(caso.lang, caso.chiave), caso.atteso) << caso.lang << " " << caso.chiave;
    }
    // No text stands in for the ellipsis with three full stops.
    for (const auto& [lang, testi] : T()) {
        // Goes through the whole table in both languages, not just the cases above, so a new text
        // is covered as soon as it is added.
        for (const auto& [chiave, testo_chiave] : testi) {
            EXPECT_EQ(testo_chiave.find("..."), std::string::npos) << lang << " " << chiave;
        }
    }
}

// An unknown key and an unknown language both throw std::out_of_range. Returning an empty text,
// the key itself or another language's text would hide a typing mistake from the caller.
TEST(Testi, LaRicercaNonHaRipiego) {
    EXPECT_EQ(testo("en", "go"), "Extract all");
    EXPECT_EQ(testo("it", "go"), "Estrai tutto");
    EXPECT_THROW(testo("it", "chiave_inesistente"), std::out_of_range);
    EXPECT_THROW(testo("de", "go"), std::out_of_range);
}

TEST(Testi, IlConteggioSostituisceOgniSegnaposto) {
    EXPECT_EQ(con_numero(testo("it", "sel_files"), 2), "2 file selezionati");
    EXPECT_EQ(con_numero(testo("en", "sel_files"), 4), "4 files selected");
    // The number goes in as plain digits, with no thousands separator: 1250, not 1,250.
    EXPECT_EQ(con_numero(testo("en", "altri_n"), 1250), "\u2026 and 1250 more documents (Open output)");
    // Both placeholders are replaced, not just the first, and zero is written like any other
    // number.
    EXPECT_EQ(con_numero("{n}/{n}", 0), "0/0");
    // Without its closing brace this is not a placeholder, so the text comes back unchanged.
    EXPECT_EQ(con_numero("{n", 7), "{n");
    EXPECT_EQ(con_numero("", 7), "");
}

}  // namespace
}  // namespace zomirel
