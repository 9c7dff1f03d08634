// What's new: version tuples, the entries a user has not seen, the
// dialog's height, and the check that runs at start.
#include <string>
#include <vector>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

#include "tests/ui/finestra_prova.h"
#include "ui/dialoghi/dialogo_novita.h"
#include "ui/contenuti/novita.h"

namespace zomirel::prova {
namespace {

using Tupla = std::vector<long long>;

// One bad piece spoils the whole version: "1.6b" gives {0}, not {1, 6}, and "1.6." does too
// because of the empty piece after its last dot. Leading zeros are dropped, so "01.002" equals
// "1.2".
TEST(VerTuple, LeggeIPezziDecimaliEOgniAltraCosaComeZero) {
    const std::pair<const char*, Tupla> casi[] = {
        {"1.6.4", {1, 6, 4}}, {"1.10", {1, 10}}, {"2", {2}},   {"01.002", {1, 2}}, {"", {0}},     {"1..4", {0}},
        {"1.6.", {0}},        {".1", {0}},       {"abc", {0}}, {"1.6b", {0}},      {"1. 6", {0}}, {"v1.6", {0}},
    };
    for (const auto& [testo, attesa] : casi) {
        EXPECT_EQ(_ver_tuple(testo), attesa) << testo;
    }
}

// Pieces compare as numbers, so 1.9 comes before 1.10. Tuples are not padded with zeros: "1.6" is
// a prefix of "1.6.0" and therefore lower, not equal.
TEST(VerTuple, LOrdineEPerElementiEUnPrefissoEIlMinore) {
    const std::pair<const char*, const char*> minore_maggiore[] = {
        {"1.6", "1.6.0"}, {"1.9", "1.10"}, {"1.6.4", "1.7"}, {"0", "0.0"}, {"abc", "0.1"}, {"1.6.3", "1.6.4"},
    };
    for (const auto& [minore, maggiore] : minore_maggiore) {
        EXPECT_LT(_ver_tuple(minore), _ver_tuple(maggiore)) << minore << " < " << maggiore;
    }
    // An unreadable version becomes {0}, the same as "0", so it sorts below every real release.
    EXPECT_EQ(_ver_tuple("abc"), _ver_tuple("0"));
}

// Reduces entries to their version strings, which compare directly with a list of literals and
// keep the order under test.
std::vector<std::string> versioni(const std::vector<VoceNovita>& voci) {
    std::vector<std::string> nomi;
    for (const VoceNovita& voce : voci) {
        nomi.push_back(voce.versione);
    }
    return nomi;
}

// The bullet only fills the entry; the tests that use this helper look at versions alone.
VoceNovita voce(const std::string& versione) {
    return {versione, {{"it", {"novità " + versione}}}};
}

// `vista` is the version last seen, `corrente` the running one, and `attese` the entries expected
// between them, in display order.
struct CasoNovita {
    std::string vista, corrente;
    std::vector<std::string> attese;
};

TEST(NovitaDaMostrare, DallaPiuVecchiaFinoAllaVersioneInEsecuzione) {
    // Out of order, one newer than any running version, two equal tuples.
    const std::vector<VoceNovita> changelog{voce("1.6.4"), voce("2.0"), voce("1.6.3"), voce("1.6.3.0"), voce("1.6.03")};
    const CasoNovita casi[] = {
        {"1.6.3", "1.6.4", {"1.6.3.0", "1.6.4"}},
        {"1.6.2", "1.6.4", {"1.6.3", "1.6.03", "1.6.3.0", "1.6.4"}},
        {"", "1.6.4", {"1.6.4"}},
        {"", "1.6", {}},
        {"1.6.4", "1.6.4", {}},
        {"1.7.0", "1.6.4", {}},
        {"nessuna", "1.6.4", {"1.6.3", "1.6.03", "1.6.3.0", "1.6.4"}},
        {"1.6.4", "3.0", {"2.0"}},
    };
    for (const CasoNovita& caso : casi) {
        EXPECT_EQ(versioni(_novita_da_mostrare(caso.vista, caso.corrente, changelog)), caso.attese)
            << "vista " << caso.vista << ", corrente " << caso.corrente;
    }
}

TEST(Changelog, LeDueVersioniConISuoiPunti) {
    // Asserted because the lines below index both entries. The bullet counts of the start check
    // further down also rest on this list, so a new release means updating them together.
    ASSERT_EQ(versioni(CHANGELOG()), (std::vector<std::string>{"1.6.3", "1.6.4"}));
    EXPECT_EQ(CHANGELOG()[0].puntini.at("it").size(), 5u);
    EXPECT_EQ(CHANGELOG()[0].puntini.at("en").size(), 5u);
    EXPECT_EQ(CHANGELOG()[0].puntini.at("en")[3],
              "The update check now downloads the new version with one click, without going through the sales page.");
    EXPECT_EQ(CHANGELOG()[0].puntini.at("it")[4],
              "Queste novità: da oggi le vedi qui, una volta sola, dopo ogni aggiornamento.");
    EXPECT_EQ(CHANGELOG()[1].puntini.at("it"),
              std::vector<std::string>{
                  "Corretto un problema che impediva la corretta visualizzazione di questa finestra di novità."});
    EXPECT_EQ(CHANGELOG()[1].puntini.at("en"),
              std::vector<std::string>{
                  "Fixed an issue that prevented this what's-new window from displaying correctly."});
}

TEST(PuntiniIn, LaLinguaOppureLItalianoONiente) {
    const std::vector<VoceNovita> voci{
        {"1", {{"it", {"uno"}}, {"en", {"one"}}}},
        {"2", {{"it", {"due", "tre"}}}},
        {"3", {}},
    };
    // The fallback to Italian is decided entry by entry: asked for "en", the first entry gives
    // "one" and the second, which has no English, gives "due" and "tre". The third has no bullets
    // and adds nothing.
    EXPECT_EQ(puntini_in(voci, "en"), (std::vector<std::string>{"one", "due", "tre"}));
    EXPECT_EQ(puntini_in(voci, "it"), (std::vector<std::string>{"uno", "due", "tre"}));
}

// ---- the check at start ----

// Whether the dialog shows every bullet whole without scrolling, and no scroll bar.
bool tutto_in_vista(DialogoNovita* dialogo) {
    // Pending layout and show events must run first, or the positions and the scroll bar's state
    // read below would be out of date.
    QCoreApplication::processEvents();
    auto* scorrimento = dialogo->findChild<QScrollArea*>();
    if (scorrimento->verticalScrollBar()->isVisible()) {
        return false;
    }
    // The viewport and the labels are both mapped into the dialog's coordinates, because their
    // rectangles can only be compared in a common frame.
    const QRect vista(scorrimento->viewport()->mapTo(dialogo, QPoint(0, 0)), scorrimento->viewport()->size());
    // Bullets are told from other labels by this object name. If the dialog changed it, the loop
    // would find nothing and the function would answer true.
    for (QLabel* etichetta : dialogo->findChildren<QLabel*>(QStringLiteral("testo_puntino"))) {
        const QRect area(etichetta->mapTo(dialogo, QPoint(0, 0)), etichetta->size());
        // Lying inside the viewport is not enough: a label squeezed below its size hint would fit
        // there with its text cut off.
        if (!vista.contains(area) || etichetta->height() < etichetta->sizeHint().height()) {
            return false;
        }
    }
    return true;
}

// The texts come in the order of the object tree, which the language test compares with the
// changelog's order.
std::vector<std::string> testi_dei_puntini(DialogoNovita* dialogo) {
    std::vector<std::string> testi;
    for (QLabel* etichetta : dialogo->findChildren<QLabel*>(QStringLiteral("testo_puntino"))) {
        testi.push_back(etichetta->text().toStdString());
    }
    return testi;
}

// `puntini` is the number of bullets expected, with 0 meaning that no dialog opens. `salvato` is
// separate, since the seen version can be rewritten with nothing to show. `nome` becomes part of
// the test's name, so it must be unique and made of letters, digits or underscores.
struct CasoControllo {
    const char* nome;
    const char* json;
    std::size_t puntini;
    bool salvato;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CasoControllo.
void PrintTo(const CasoControllo& caso, std::ostream* uscita) {
    *uscita << caso.nome;
}

class ControlloNovita : public ConFinestra, public ::testing::WithParamInterface<CasoControllo> {};

TEST_P(ControlloNovita, MostraCioCheNonSiEVistoESegnaLaVersioneInEsecuzione) {
    const CasoControllo& caso = GetParam();
    // The file must be in place before the check runs, since the check compares the saved version
    // with the running one.
    scrivi_preferenze(caso.json);
    ZoMirelApp& app = finestra();

    app._mostra_novita_se_serve();

    if (caso.salvato) {
        EXPECT_EQ(preferenze_salvate().value("versione_vista", ""), "1.6.4");
    } else {
        // When nothing is due for saving, the file must keep its exact text, not just equal
        // values.
        EXPECT_EQ(leggi(PREFS_PATH()), caso.json);
    }
    DialogoNovita* dialogo = dialogo_aperto<DialogoNovita>(app);
    // Compares two booleans, so it fails both when a dialog is absent and when one opens without
    // need.
    ASSERT_EQ(dialogo != nullptr, caso.puntini > 0);
    if (dialogo != nullptr) {
        EXPECT_EQ(testi_dei_puntini(dialogo).size(), caso.puntini);
        EXPECT_EQ(dialogo->size(), QSize(480, dialogo->altezza()));
        EXPECT_TRUE(tutto_in_vista(dialogo));
        EXPECT_EQ(dialogo->windowTitle(), QStringLiteral("Novit\u00E0 di ZoMirel 1.6.4"));
        // Unlike the settings dialog, this one must not hold the input when it opens at start.
        EXPECT_FALSE(ha_input(dialogo));
    }
}

// The counts come from the real changelog, with five bullets for 1.6.3 and one for 1.6.4. From
// 1.6.2 both entries are new, 5 + 1 = 6; "abc" reads as {0} and gives the same six. With no
// version saved, only the running version's bullet appears. After 1.7.0 nothing is shown, yet the
// saved version goes back to 1.6.4.
INSTANTIATE_TEST_SUITE_P(
    Casi, ControlloNovita,
    ::testing::Values(CasoControllo{"DallUltimaVersione", R"({"versione_vista": "1.6.3"})", 1, true},
                      CasoControllo{"DaDueVersioniPrima", R"({"versione_vista": "1.6.2"})", 6, true},
                      CasoControllo{"AncoraNienteVisto", R"({"lang": "it"})", 1, true},
                      CasoControllo{"GiaVisto", R"({"versione_vista": "1.6.4"})", 0, false},
                      CasoControllo{"PrimaGiravaUnProgrammaPiuNuovo", R"({"versione_vista": "1.7.0"})", 0, true},
                      CasoControllo{"IlVistoNonEUnaVersione", R"({"versione_vista": "abc"})", 6, true}),
    [](const ::testing::TestParamInfo<CasoControllo>& info) { return std::string(info.param.nome); });

class DialogoDelleNovita : public ConFinestra {};

TEST_F(DialogoDelleNovita, PrimaIPuntiPiuVecchiNellaLinguaESiChiude) {
    scrivi_preferenze(R"({"lang": "en", "versione_vista": "1.6.2"})");
    ZoMirelApp& app = finestra();
    app._mostra_novita_se_serve();

    DialogoNovita* dialogo = dialogo_aperto<DialogoNovita>(app);
    ASSERT_NE(dialogo, nullptr);
    // A copy of the five older bullets, to which the single newer one is added: the dialog must
    // show 1.6.3 before 1.6.4.
    std::vector<std::string> attesi = CHANGELOG()[0].puntini.at("en");
    attesi.push_back(CHANGELOG()[1].puntini.at("en")[0]);
    EXPECT_EQ(testi_dei_puntini(dialogo), attesi);
    EXPECT_EQ(dialogo->windowTitle(), QStringLiteral("What's new in ZoMirel 1.6.4"));
    EXPECT_EQ(dialogo->btn_ok->text(), QStringLiteral("Got it"));
    EXPECT_EQ(dialogo->parentWidget(), &app);

    QPointer<DialogoNovita> aperto(dialogo);
    dialogo->btn_ok->click();
    EXPECT_TRUE(attendi([&] { return aperto.isNull(); }));
}

TEST_F(DialogoDelleNovita, LAltezzaSegueIPuntiACapoFinoA560PoiScorre) {
    ZoMirelApp& app = finestra();
    const std::string corto = "Una riga.";
    std::string quattro_righe;
    // The words "parola0" to "parola29" with their spaces make 260 characters, long enough to wrap
    // onto at least four lines at the dialog's width.
    for (int i = 0; i < 30; ++i) quattro_righe += "parola" + std::to_string(i) + " ";
    struct Caso {
        const char* nome;
        std::vector<std::string> puntini;
        bool scorre;
    };
    // The order counts: the short single bullet comes first because its height is the baseline for
    // the four-line case.
    const Caso casi[] = {
        {"uno corto", {corto}, false},
        {"uno su quattro righe", {quattro_righe}, false},
        {"sei corti", std::vector<std::string>(6, corto), false},
        {"quaranta", std::vector<std::string>(40, corto), true},
    };
    int altezza_corto = 0;
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.nome);
        // Entries are passed in directly, so the layout is tested apart from the version filter
        // and the real changelog.
        app._show_changelog({VoceNovita{"1.6.4", {{"it", caso.puntini}}}});
        DialogoNovita* dialogo = dialogo_aperto<DialogoNovita>(app);
        ASSERT_NE(dialogo, nullptr);
        EXPECT_EQ(dialogo->width(), 480);
        EXPECT_EQ(tutto_in_vista(dialogo), !caso.scorre);
        if (caso.scorre) {
            // Thin, as every scroll bar of the window.
            EXPECT_EQ(dialogo->findChild<QScrollArea*>()->verticalScrollBar()->width(), 8);
        }
        // Short content takes the height the dialog works out for itself, while the forty bullets
        // stop at 560 and scroll.
        EXPECT_EQ(dialogo->height(), caso.scorre ? 560 : dialogo->altezza());
        EXPECT_LE(dialogo->height(), 560);
        for (QLabel* etichetta : dialogo->findChildren<QLabel*>(QStringLiteral("testo_puntino"))) {
            // A one-line bullet takes one line, a long one as many as it wraps to.
            const int riga = etichetta->fontMetrics().height();
            // The length tells the two texts apart: "Una riga." has 9 characters, the long one
            // 260.
            if (etichetta->text().size() < 20) {
                EXPECT_EQ(etichetta->height(), riga);
            } else {
                EXPECT_GE(etichetta->height(), 4 * riga);
            }
        }
        if (caso.puntini.size() == 1 && caso.puntini[0] == corto) {
            altezza_corto = dialogo->height();
        } else if (caso.puntini.size() == 1) {
            // The label grows by at least three lines, from one to four. Asking for two leaves
            // some slack in the dialog's total height.
            EXPECT_GE(dialogo->height(), altezza_corto + 2 * dialogo->fontMetrics().height());
        }
        // Closed and flushed so that the next round's lookup does not meet this dialog again.
        dialogo->close();
        QCoreApplication::processEvents();
    }
}

TEST_F(DialogoDelleNovita, DodiciPuntiSuDueRigheRestanoA560) {
    ZoMirelApp& app = finestra();
    const std::string due_righe = CHANGELOG()[0].puntini.at("it")[3];
    // The local `voce` hides the helper function of the same name, so the entry is built by hand,
    // with one real bullet repeated twelve times.
    VoceNovita voce{"1.6.4", {{"it", std::vector<std::string>(12, due_righe)}}};
    app._show_changelog({voce});

    DialogoNovita* dialogo = dialogo_aperto<DialogoNovita>(app);
    ASSERT_NE(dialogo, nullptr);
    EXPECT_EQ(testi_dei_puntini(dialogo).size(), 12u);
    // Twelve bullets are far fewer than the forty used above, but their longer text must reach the
    // same limit without pushing the dialog past it.
    EXPECT_EQ(dialogo->size(), QSize(480, 560));
    EXPECT_EQ(dialogo->btn_ok->text(), QStringLiteral("Ho capito"));
}

}  // namespace
}  // namespace zomirel::prova
