// The main window: start-up, language and accent switching, dialog
// placement, the update badge and the error hook.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

#include "services/impostazioni_build.h"
#include "tests/ui/finestra_prova.h"
#include "ui/finestra/applicazione.h"
#include "ui/aspetto/tema.h"
#include "ui/widget/widget_etichette.h"
#include "ui/widget/widget_segmenti.h"

namespace zomirel::prova {
namespace {

std::string testo(const QLabel* etichetta) {
    return etichetta->text().toStdString();
}

std::string testo(const QPushButton* pulsante) {
    return pulsante->text().toStdString();
}

// The colour just inside the top of a palette button: its white ring when
// it is the chosen one, its fill otherwise.
QColor cima_del_bottone(QPushButton* bottone) {
    return bottone->grab().toImage().pixelColor(11, 1);
}

// Palette indexes whose button wears the white ring.
std::vector<int> bottoni_cerchiati(ZoMirelApp& app) {
    // The result is a list and not a single index, so that two rings at once, or none, show up as
    // a mismatch.
    std::vector<int> cerchiati;
    for (int indice = 0; indice < static_cast<int>(ACCENT_PALETTE.size()); ++indice) {
        if (cima_del_bottone(pulsante_accento(app, indice)) == QColor(Qt::white)) {
            cerchiati.push_back(indice);
        }
    }
    return cerchiati;
}

long long pixel_di_colore(const QImage& immagine, QColor cercato) {
    long long quanti = 0;
    for (int y = 0; y < immagine.height(); ++y) {
        for (int x = 0; x < immagine.width(); ++x) {
            const QColor c = immagine.pixelColor(x, y);
            // QColor::rgb reports every colour as opaque, so the alpha has to be tested by itself;
            // otherwise half-transparent edge pixels of the same hue would be counted. Each
            // comparison adds 0 or 1.
            quanti += c.alpha() == 255 && c.rgb() == cercato.rgb();
        }
    }
    return quanti;
}

// ---- start-up ----

class Avvio : public ConFinestra {};

TEST_F(Avvio, IlPrimoAvvioEInItalianoColPrimoAccentoERegistraInOrdine) {
    ZoMirelApp& app = finestra();

    // No preferences were written before the window was built, so the language, the accent and the
    // ring checked below are the defaults.
    EXPECT_FALSE(app._prefs_esisteva);
    EXPECT_EQ(app._lang, "it");
    EXPECT_EQ(widget_di<SelettoreSegmentato>(app, "selettore_segmentato")->get(), "IT");
    EXPECT_EQ(app._accent_idx, 0);
    EXPECT_EQ(app._accent, ACCENT_PALETTE[0].colore);
    EXPECT_EQ(bottoni_cerchiati(app), std::vector<int>{0});
    EXPECT_EQ(app.windowTitle(), "ZoMirel");
    EXPECT_EQ(app.size(), QSize(580, 760));
    EXPECT_EQ(app.minimumSize(), QSize(540, 700));
    EXPECT_TRUE(app.isVisible());

    // Nothing selected: the start and clear buttons wait, the card is idle.
    EXPECT_FALSE(widget_di<QPushButton>(app, "btn_go")->isEnabled());
    EXPECT_EQ(testo(widget_di<QPushButton>(app, "btn_go")), "Estrai tutto");
    EXPECT_FALSE(widget_di<QPushButton>(app, "btn_clear")->isEnabled());
    EXPECT_TRUE(widget_di<QLabel>(app, "lbl_idle")->isVisible());
    EXPECT_EQ(testo(widget_di<QLabel>(app, "lbl_idle")), "\u2014");
    EXPECT_FALSE(widget_di(app, "pf")->isVisible());
    EXPECT_FALSE(widget_di(app, "rf")->isVisible());
    EXPECT_FALSE(widget_di<QPushButton>(app, "btn_update")->isVisible());
    EXPECT_FALSE(widget_di<QPushButton>(app, "btn_rec")->isVisible());
    // The address has a value before any answer about updates arrives, so the badge has something
    // to open even when an announcement brings no address.
    EXPECT_EQ(app._update_url, SITE_URL);

    const std::vector<std::string> messaggi = messaggi_del_log();
    // At least two entries, not exactly two: the order of the first ones is what matters, and
    // stopping here keeps the indexing below within bounds.
    ASSERT_GE(messaggi.size(), 2u);
    EXPECT_EQ(messaggi[0], "Drag&Drop attivo: True");
    EXPECT_EQ(messaggi[1], "Avvio ZoMirel v1.6.4");
}

TEST_F(Avvio, IlControlloAggiornamentiChiedeDoveGliSiDiceESeFallisceNonMostraIlDistintivo) {
    OpzioniFinestra opzioni = opzioni_di_prova();
    // The address is copied before the options are moved into the window; reading it afterwards
    // would look at a moved-from object.
    const std::string indirizzo = opzioni.aggiornamenti.indirizzo;
    ZoMirelApp& app = finestra(std::move(opzioni));

    const std::string atteso = "Controllo aggiornamenti fallito (" + indirizzo + "): ";
    // The check fails some time after the window is built, so the log is read again on each try.
    // Only the start of the message is compared, because the reason after the colon depends on the
    // system.
    EXPECT_TRUE(attendi([&] {
        for (const std::string& messaggio : messaggi_del_log()) {
            if (messaggio.starts_with(atteso)) {
                return true;
            }
        }
        return false;
    }));
    QTest::qWait(50);  // the posted answer, two absent values, has run
    EXPECT_FALSE(widget_di<QPushButton>(app, "btn_update")->isVisible());
}

TEST_F(Avvio, SenzaRilascioIlTestoIndicaIBottoniENessunWidgetAccettaRilasci) {
    OpzioniFinestra opzioni = opzioni_di_prova();
    opzioni.dnd = false;
    ZoMirelApp& app = finestra(std::move(opzioni));

    EXPECT_EQ(testo(widget_di<QLabel>(app, "lbl_drop")), "Usa i pulsanti File o Cartella per selezionare");
    // The list mixes the window with plain widgets, and a braced list in a range loop needs one
    // element type, hence the cast.
    for (QWidget* bersaglio : {static_cast<QWidget*>(&app), widget_di(app, "dz"), widget_di(app, "lbl_drop"),
                               widget_di(app, "lbl_path"), widget_di(app, "sel_card")}) {
        EXPECT_FALSE(bersaglio->acceptDrops());
    }
    const std::vector<std::string> messaggi = messaggi_del_log();
    ASSERT_GE(messaggi.size(), 2u);
    EXPECT_EQ(messaggi[0], "Drag&Drop attivo: False");
    EXPECT_EQ(messaggi[1], "Avvio ZoMirel v1.6.4");

    // A language switch must choose again between the two wordings of this label: it has to keep
    // the one for a window without dropping, not return to the "drop here" text.
    app._on_lang("EN");
    EXPECT_EQ(testo(widget_di<QLabel>(app, "lbl_drop")), "Use the File or Folder buttons to select");
}

struct CasoPreferenze {
    const char* nome;
    // The raw text of the preferences file, which may be invalid on purpose. The fields after it
    // are what the window must end up with: the language code, the label of the chosen segment and
    // the palette index.
    const char* json;
    const char* lang;
    const char* selettore;
    int accento;
};

// GoogleTest finds this function through the type's namespace and uses it to describe the
// parameter; without it a failing case would be printed as raw bytes.
void PrintTo(const CasoPreferenze& caso, std::ostream* uscita) {
    *uscita << caso.json;
}

class PreferenzeAllAvvio : public ConFinestra, public ::testing::WithParamInterface<CasoPreferenze> {};

TEST_P(PreferenzeAllAvvio, LinguaEAccentoSeguonoIValoriSalvatiOIPredefiniti) {
    const CasoPreferenze& caso = GetParam();
    // The file has to be written before the window is built, because the window takes its language
    // and accent from it while starting.
    scrivi_preferenze(caso.json);
    ZoMirelApp& app = finestra();

    // A damaged file still counts as present: this flag is about the file's existence, not about
    // whether it could be read.
    EXPECT_TRUE(app._prefs_esisteva);
    EXPECT_EQ(app._lang, caso.lang);
    EXPECT_EQ(widget_di<SelettoreSegmentato>(app, "selettore_segmentato")->get().toStdString(), caso.selettore);
    EXPECT_EQ(app._accent_idx, caso.accento);
    EXPECT_EQ(app._accent, ACCENT_PALETTE[static_cast<std::size_t>(caso.accento)].colore);
    EXPECT_EQ(app._accent_h, ACCENT_PALETTE[static_cast<std::size_t>(caso.accento)].hover);
    EXPECT_EQ(bottoni_cerchiati(app), std::vector<int>{caso.accento});
    EXPECT_EQ(colore_testo(widget_di<QLabel>(app, "lbl_preview")), colore(app._accent));
}

// Each bad value falls back by itself. Index 5 is accepted, while 6 and -1 give 0; 2.5 is not cut
// to 2, and the text "3" is not converted. The language must match exactly, so a stored "EN" gives
// Italian although the selector's own label is "EN". The names become part of the test names, so
// they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Valori, PreferenzeAllAvvio,
    ::testing::Values(CasoPreferenze{"IngleseUltimoAccento", R"({"lang": "en", "accent": 5})", "en", "EN", 5},
                      CasoPreferenze{"ItalianoTerzoAccento", R"({"lang": "it", "accent": 2})", "it", "IT", 2},
                      CasoPreferenze{"LinguaSconosciutaOltreLaTavolozza", R"({"lang": "fr", "accent": 6})", "it", "IT",
                                     0},
                      CasoPreferenze{"MaiuscoleIndiceNegativo", R"({"lang": "EN", "accent": -1})", "it", "IT", 0},
                      CasoPreferenze{"IndiceFrazionario", R"({"accent": 2.5})", "it", "IT", 0},
                      CasoPreferenze{"IndiceComeTesto", R"({"accent": "3"})", "it", "IT", 0},
                      CasoPreferenze{"FileDanneggiato", R"(not json)", "it", "IT", 0}),
    [](const ::testing::TestParamInfo<CasoPreferenze>& info) { return std::string(info.param.nome); });

// ---- language ----

struct TestoDiWidget {
    const char* nome;
    // Reads the text at the moment of the call, so one row can be used again after each switch.
    std::function<std::string(ZoMirelApp&)> leggi;
    const char* italiano;
    const char* inglese;
};

std::vector<TestoDiWidget> testi_della_finestra() {
    const auto etichetta = [](const char* nome) {
        // The name is captured by value because the outer call has ended by the time the inner
        // function runs. The pointer itself stays valid, since the callers pass string literals.
        return [nome](ZoMirelApp& app) { return testo(widget_di<QLabel>(app, nome)); };
    };
    const auto bottone = [](const char* nome) {
        return [nome](ZoMirelApp& app) { return testo(widget_di<QPushButton>(app, nome)); };
    };
    return {
        {"lbl_sub", etichetta("lbl_sub"), "Estrai i tuoi file firmati in locale. I documenti non lasciano il PC.",
         "Extract your signed files locally. Documents never leave your PC."},
        {"lbl_step", etichetta("lbl_step"), "Seleziona o trascina file o cartella", "Select or drop files or a folder"},
        {"lbl_drop", etichetta("lbl_drop"), "Trascina qui file firmati o una cartella\u2026",
         "Drop signed files or a folder here\u2026"},
        {"lbl_brand", etichetta("lbl_brand"), "Sviluppato da: Tamvik \u2764\uFE0F",
         "Developed by: Tamvik \u2764\uFE0F"},
        {"lbl_terms", etichetta("lbl_terms"), "Termini d'uso", "Terms of Use"},
        {"lbl_sugg", etichetta("lbl_sugg"), "Suggerimenti", "Suggestions"},
        {"btn_file", bottone("btn_file"), "File", "File"},
        {"btn_dir", bottone("btn_dir"), "Cartella", "Folder"},
        {"btn_clear", bottone("btn_clear"), "Pulisci", "Clear"},
        {"btn_go", bottone("btn_go"), "Estrai tutto", "Extract all"},
        {"btn_cancel", bottone("btn_cancel"), "Annulla", "Cancel"},
    };
}

class Lingua : public ConFinestra {};

TEST_F(Lingua, IlCambioRinominaOgniWidgetEVieneSalvato) {
    ZoMirelApp& app = finestra();
    // Going there, back and there again shows that no text is stuck after its first change. Ending
    // on EN matters for the second half: the next window must differ from the Italian default.
    for (const char* valore : {"EN", "IT", "EN"}) {
        app._on_lang(valore);
        const bool inglese = std::string(valore) == "EN";
        EXPECT_EQ(app._lang, inglese ? "en" : "it");
        for (const TestoDiWidget& voce : testi_della_finestra()) {
            EXPECT_EQ(voce.leggi(app), inglese ? voce.inglese : voce.italiano) << voce.nome << " in " << valore;
        }
        // The file is read after every switch, so the choice must be saved at once and not when
        // the window closes.
        EXPECT_EQ(Preferenze(nlohmann::ordered_json::parse(leggi(PREFS_PATH()))).valore("lang"),
                  nlohmann::ordered_json(inglese ? "en" : "it"));
    }
    // Destroying the first window leaves the preferences file as the only place from which the
    // next one can learn the language.
    finestra_.reset();

    ZoMirelApp& di_nuovo = finestra();
    EXPECT_EQ(di_nuovo._lang, "en");
    EXPECT_EQ(widget_di<SelettoreSegmentato>(di_nuovo, "selettore_segmentato")->get(), "EN");
    EXPECT_EQ(testo(widget_di<QPushButton>(di_nuovo, "btn_go")), "Extract all");
}

TEST_F(Lingua, PremereIlSegmentoDellaLinguaFaIlCambio) {
    ZoMirelApp& app = finestra();
    // Segments are counted from 0, and number 1 is the EN one. The click takes the route of a
    // user's press, where the other tests call _on_lang directly.
    widget_di<SelettoreSegmentato>(app, "selettore_segmentato")->segmento(1)->click();
    EXPECT_EQ(app._lang, "en");
    EXPECT_EQ(widget_di<SelettoreSegmentato>(app, "selettore_segmentato")->get(), "EN");
    EXPECT_EQ(testo(widget_di<QPushButton>(app, "btn_dir")), "Folder");
}

TEST_F(Lingua, DuranteUnaCorsaIlBottoneDiAvvioDiceOccupatoERestaDisattivo) {
    ZoMirelApp& app = finestra();
    // The running state is set by hand, without starting an extraction, so the button has to be
    // disabled by hand too. The switch must then pick the busy text in the new language and leave
    // the button disabled.
    app._elaborando = true;
    widget_di<QPushButton>(app, "btn_go")->setEnabled(false);
    app._on_lang("EN");
    EXPECT_EQ(testo(widget_di<QPushButton>(app, "btn_go")), "Processing\u2026");
    EXPECT_FALSE(widget_di<QPushButton>(app, "btn_go")->isEnabled());
    app._on_lang("IT");
    EXPECT_EQ(testo(widget_di<QPushButton>(app, "btn_go")), "Elaborazione\u2026");
}

TEST_F(Lingua, LEtichettaDelPercorsoContaSoloPiuFile) {
    CartellaTemporanea albero;
    const auto a = albero.file("a.p7m"), b = albero.file("b.p7m"), c = albero.file("c.xml");
    ZoMirelApp& app = finestra();

    // All three files are counted, the XML one included: the label tells how many were chosen, not
    // how many are signed.
    app._set_files({a, b, c});
    EXPECT_EQ(widget_di<EtichettaAvvolta>(app, "lbl_path")->text().toStdString(), "3 file selezionati");
    app._on_lang("EN");
    EXPECT_EQ(widget_di<EtichettaAvvolta>(app, "lbl_path")->text().toStdString(), "3 files selected");

    app._set_files({a});
    app._on_lang("IT");
    // With a single file the label shows its path, which has no translation, so a language switch
    // must leave it alone. The same holds for the folder below.
    EXPECT_EQ(percorso_di(widget_di<EtichettaAvvolta>(app, "lbl_path")->text()), a);

    app._set_dir(albero.percorso());
    app._on_lang("EN");
    EXPECT_EQ(percorso_di(widget_di<EtichettaAvvolta>(app, "lbl_path")->text()), albero.percorso());
}

TEST_F(Lingua, IConteggiSiMostranoDiNuovoNellaNuovaLingua) {
    CartellaTemporanea albero;
    albero.file("a.p7m");
    albero.file("fattura.xml", FATTURA);
    ZoMirelApp& app = finestra();
    app._set_dir(albero.percorso());
    const QString italiano = QStringLiteral("Firmati 1   \u00B7   Fatture 1   \u00B7   Altri 0");
    // The counts arrive after _set_dir has returned, so the test waits for them. It stops here on
    // failure, because the next step is about what happens to counts already shown.
    ASSERT_TRUE(attendi([&] { return widget_di<QLabel>(app, "lbl_preview")->text() == italiano; }));

    app._on_lang("EN");
    // Kept until the new counts arrive, never reset to the waiting mark.
    EXPECT_EQ(widget_di<QLabel>(app, "lbl_preview")->text(), italiano);
    // The new text comes from a fresh answer in the other language, so it has to be waited for as
    // well.
    EXPECT_TRUE(attendi([&] {
        return widget_di<QLabel>(app, "lbl_preview")->text() ==
               QStringLiteral("Signed 1   \u00B7   Invoices 1   \u00B7   Others 0");
    }));
}

// ---- accent ----

class Accento : public ConFinestra {};

TEST_F(Accento, CambiarloRidisegnaLogoEIconaESpostaLAnello) {
    ZoMirelApp& app = finestra();
    // A pixmap's cache key changes when another pixmap takes its place. Taking both keys first
    // makes it possible to show that the labels received new images, not just that new rasters
    // were drawn.
    const qint64 logo_prima = widget_di<QLabel>(app, "lbl_logo")->pixmap().cacheKey();
    const qint64 icona_prima = widget_di<QLabel>(app, "lbl_dz_icon")->pixmap().cacheKey();

    app._set_accent(3);

    const QColor arancio = colore(ACCENT_PALETTE[3].colore);
    EXPECT_EQ(app._accent, ACCENT_PALETTE[3].colore);
    EXPECT_EQ(app._accent_h, ACCENT_PALETTE[3].hover);
    EXPECT_EQ(Preferenze(nlohmann::ordered_json::parse(leggi(PREFS_PATH()))).valore("accent"),
              nlohmann::ordered_json(3));
    // Two halves of one check: the new accent is present and no opaque pixel of the old one is
    // left.
    EXPECT_GT(pixel_di_colore(app._logo_ctk_img.raster, arancio), 0);
    EXPECT_EQ(pixel_di_colore(app._logo_ctk_img.raster, colore(ACCENT_PALETTE[0].colore)), 0);
    EXPECT_EQ(zona(app).icona().raster.pixelColor(68, 60), arancio);  // the arrow's shaft
    EXPECT_NE(widget_di<QLabel>(app, "lbl_logo")->pixmap().cacheKey(), logo_prima);
    EXPECT_NE(widget_di<QLabel>(app, "lbl_dz_icon")->pixmap().cacheKey(), icona_prima);
    EXPECT_EQ(bottoni_cerchiati(app), std::vector<int>{3});
    EXPECT_EQ(colore_testo(widget_di<QLabel>(app, "lbl_pct")), arancio);
    EXPECT_EQ(colore_testo(widget_di<QLabel>(app, "lbl_preview")), arancio);
    QPushButton* btn_go = widget_di<QPushButton>(app, "btn_go");
    // Two pixels below the top edge the sample meets the button's fill, above the line of text; a
    // sample at mid-height could hit a letter.
    EXPECT_EQ(btn_go->grab().toImage().pixelColor(btn_go->width() / 2, 2), arancio);
    EXPECT_EQ(widget_di<QPushButton>(app, "btn_file")->grab().toImage().pixelColor(48, 2), arancio);
}

TEST_F(Accento, IBottoniDellaTavolozzaFannoIlCambio) {
    ZoMirelApp& app = finestra();
    // The click goes through the button's own connection, so this also shows that the button at
    // position 4 stands for index 4.
    pulsante_accento(app, 4)->click();
    EXPECT_EQ(app._accent_idx, 4);
    EXPECT_EQ(bottoni_cerchiati(app), std::vector<int>{4});
    pulsante_accento(app, 4)->click();  // the chosen one again: the same index, saved again
    EXPECT_EQ(app._accent_idx, 4);
    EXPECT_EQ(bottoni_cerchiati(app), std::vector<int>{4});
}

// The dashed border's first dash on the top edge of the zone's raster.
QColor bordo_del_fondo(const ZoMirelApp& app) {
    // The top edge of the outline starts at x = 32 with a dash 16 long, so x = 34 lies in the dash
    // whatever the zone's width.
    return zona(app).sfondo().raster.pixelColor(34, 4);
}

TEST_F(Accento, SoloUnaZonaEvidenziataPrendeIlNuovoAccentoSulBordo) {
    ZoMirelApp& app = finestra();
    // The zone is put at rest explicitly, so that the key taken below belongs to a raster with the
    // resting border.
    app._aggiorna_dz(false);
    ASSERT_EQ(bordo_del_fondo(app), colore("#C3CDEE"));
    const qint64 a_riposo = zona(app).sfondo().raster.cacheKey();

    app._set_accent(1);
    // The border at rest does not use the accent, so a change of accent can keep the raster. An
    // equal cache key means the same image, not merely an equal one.
    EXPECT_EQ(zona(app).sfondo().raster.cacheKey(), a_riposo);  // not redrawn

    app._aggiorna_dz(true);
    // The raster kept above knew nothing of accent 1, so highlighting must draw with the accent
    // current at that moment.
    EXPECT_EQ(bordo_del_fondo(app), colore(ACCENT_PALETTE[1].colore));
    app._set_accent(5);
    // While the zone is highlighted the accent is visible on its border, so here a change must
    // redraw at once.
    EXPECT_EQ(bordo_del_fondo(app), colore(ACCENT_PALETTE[5].colore));
}

// ---- dialog placement ----

struct CasoDialogo {
    QPoint finestra;
    QSize dimensione;
    int w, h;
    QPoint atteso;
};

// Each coordinate is the window's position plus half the difference in size, and never less than
// 0. First row: 100 + (580 - 430) / 2 = 175 and 50 + (760 - 560) / 2 = 150. Second row: (540 -
// 560) / 2 = -10 is raised to 0, while y is (700 - 640) / 2 = 30. In the third row C++'s own
// division would cut -19 / 2 to -9 and give 91 instead of 90. In the last row both coordinates go
// negative and both become 0.
TEST(PosizioneDialogo, CentratoSullaFinestraMaiOltreLAngoloInAltoASinistra) {
    const CasoDialogo casi[] = {
        {{100, 50}, {580, 760}, 430, 560, {175, 150}},
        {{0, 0}, {540, 700}, 560, 640, {0, 30}},
        // (541 - 560) div 2 is -10, not -9: division rounds toward minus infinity.
        {{100, 100}, {541, 700}, 560, 640, {90, 130}},
        {{10, 10}, {400, 300}, 500, 600, {0, 0}},
    };
    for (const CasoDialogo& caso : casi) {
        EXPECT_EQ(posizione_dialogo(caso.finestra, caso.dimensione, caso.w, caso.h), caso.atteso)
            << caso.w << "x" << caso.h;
    }
}

class Dialogo : public ConFinestra {};

TEST_F(Dialogo, PostoDimensionatoEDipendenteDallaFinestra) {
    ZoMirelApp& app = finestra();
    // The geometry is fixed by hand so that the expected position is the first row of the table
    // above.
    app.move(100, 50);
    app.resize(580, 760);
    // The dialog is created without a parent, and _center_dialog gives it one. From then on the
    // window owns it and deletes it, so the test must not.
    auto* dialogo = new QWidget(nullptr, Qt::Dialog);

    app._center_dialog(dialogo, 430, 560);

    EXPECT_EQ(dialogo->pos(), QPoint(175, 150));
    EXPECT_EQ(dialogo->size(), QSize(430, 560));
    EXPECT_EQ(dialogo->parentWidget(), &app);
    // Giving a widget a parent can clear its window flags and turn it into a child drawn inside
    // the window; this check notices if the flags were lost on the way.
    EXPECT_TRUE(dialogo->isWindow());
}

// ---- start button ----

// The lightest grey in a button's image: white text gives 255, the
// toolkit's disabled grey 189, the accent fill alone far less.
int grigio_piu_chiaro(QWidget* pulsante) {
    const QImage immagine = pulsante->grab().toImage();
    int massimo = 0;
    for (int y = 0; y < immagine.height(); ++y) {
        for (int x = 0; x < immagine.width(); ++x) {
            const QColor c = immagine.pixelColor(x, y);
            // The smallest channel measures how much grey a pixel holds: a strong blue such as
            // #3D5CF5 counts for only 0x3D = 61, while white counts for 255. The largest of these
            // values over the image therefore belongs to the text and not to the fill.
            massimo = std::max(massimo, std::min({c.red(), c.green(), c.blue()}));
        }
    }
    return massimo;
}

TEST_F(Avvio, IlBottoneDiAvvioHaTestoGrigioFinCheNonCeNullaDaEstrarre) {
    const CartellaTemporanea albero;
    ZoMirelApp& app = finestra();
    ASSERT_FALSE(widget_di<QPushButton>(app, "btn_go")->isEnabled());
    const int spento = grigio_piu_chiaro(widget_di<QPushButton>(app, "btn_go"));
    // 0xBD is the 189 named above. The margin leaves room for thin strokes whose pixels are
    // blended with the fill.
    EXPECT_NEAR(spento, 0xBD, 8);
    // The folder is empty, yet choosing it is enough to enable the button: its state follows the
    // selection, not what the folder holds.
    app._set_dir(albero.percorso());
    ASSERT_TRUE(widget_di<QPushButton>(app, "btn_go")->isEnabled());
    EXPECT_GE(grigio_piu_chiaro(widget_di<QPushButton>(app, "btn_go")), 250);
}

// ---- update badge ----

struct CasoBadge {
    // Either value may be absent, and an empty text is treated like an absent one. The last field
    // is the address that must be kept for the click, also when the badge stays hidden.
    std::optional<std::string> versione, indirizzo;
    bool visibile;
    std::string testo, apre;
};

TEST_F(Avvio, IlDistintivoMostraUnaVersioneAnnunciataEApreIlSuoIndirizzo) {
    // A missing or empty address falls back to SITE_URL. Without a version the badge stays hidden
    // and the address that came along is ignored, as the last row shows. The row with 1.6.0 is
    // shown although the window logs itself as v1.6.4: _show_update displays the version it is
    // given and does not compare it.
    const CasoBadge casi[] = {
        {"1.7.0", "https://example.org/scarica", true, "\u2191 1.7.0", "https://example.org/scarica"},
        {"1.6.0", std::nullopt, true, "\u2191 1.6.0", std::string(SITE_URL)},
        {"2.0", "", true, "\u2191 2.0", std::string(SITE_URL)},
        {std::nullopt, std::nullopt, false, "", std::string(SITE_URL)},
        {"", "https://example.org/scarica", false, "", std::string(SITE_URL)},
    };
    for (const CasoBadge& caso : casi) {
        ZoMirelApp& app = finestra();
        app._show_update(caso.versione, caso.indirizzo);
        EXPECT_EQ(widget_di<QPushButton>(app, "btn_update")->isVisible(), caso.visibile) << caso.testo;
        EXPECT_EQ(testo(widget_di<QPushButton>(app, "btn_update")), caso.testo);
        EXPECT_EQ(app._update_url, caso.apre);
        if (caso.visibile) {
            // Clearing the record first makes the comparison strict: the click must open exactly
            // one address, so a second opening would fail as well.
            scrivania_finta.azzera();
            QTest::mouseClick(widget_di<QPushButton>(app, "btn_update"), Qt::LeftButton);
            EXPECT_EQ(scrivania_finta.indirizzi, std::vector<std::string>{caso.apre});
        }
    }
}

TEST_F(Avvio, IlDistintivoTieneISuoiColoriQualunqueSiaLAccento) {
    ZoMirelApp& app = finestra();
    app._show_update("1.7.0", std::nullopt);
    // The accent is changed while the badge is already visible, so a restyling that touched the
    // badge would show in the sampled pixel.
    app._set_accent(1);
    const QImage badge = widget_di<QPushButton>(app, "btn_update")->grab().toImage();
    EXPECT_EQ(badge.pixelColor(badge.width() / 2, 2), colore("#7B5CF5"));
}

// The frames whose fill their style gives by their name: a frame renamed
// would lose it and show the window's background instead.
TEST_F(Avvio, OgniCorniceHaIlFondoDelSuoStile) {
    ZoMirelApp& app = finestra();
    struct Cornice {
        const char* nome;
        std::string_view fondo;
    };
    // The expected fills are the light variants of the card colour and the colour of an unchosen
    // segment. The names are at once the lookup keys and what the style rules select by.
    for (const Cornice& cornice : {Cornice{"status_card", CARD.chiaro}, Cornice{"sel_card", CARD.chiaro},
                                   Cornice{"selettore_segmentato", SEGMENTO_NON_SCELTO}}) {
        QWidget* widget = widget_di(app, cornice.nome);
        // Halfway across, inside the border and above the children.
        EXPECT_EQ(widget->grab().toImage().pixelColor(widget->width() / 2, 2), colore(cornice.fondo)) << cornice.nome;
    }
}

// ---- error hook ----

TEST(GestoreErrori, UnErroreSfuggitoSiRegistraELEventoContaComeNonGestito) {
    // The log is emptied first, so the first message is the one from this test.
    svuota_home();
    // The return type must be written out: a body that only throws would be deduced as void. The
    // exception does not reach the test; it becomes a false result and a log entry.
    EXPECT_FALSE(consegna_protetta([]() -> bool { throw std::runtime_error("pulsante rotto"); }));
    const std::string registro = leggi(LOG_PATH());
    const std::vector<std::string> messaggi = messaggi_del_log();
    ASSERT_FALSE(messaggi.empty());
    EXPECT_TRUE(messaggi[0].starts_with("Errore UI: ")) << messaggi[0];
    EXPECT_NE(messaggi[0].find("pulsante rotto"), std::string::npos);
    // One entry: the trace's lines follow it, indented, without dates of their own.
    for (std::size_t i = 1; i < messaggi.size(); ++i) {
        EXPECT_TRUE(messaggi[i].starts_with("  ")) << messaggi[i];
    }

    // An action that succeeds passes its own result through and writes nothing: the log must be
    // identical, byte for byte, to the copy taken above.
    EXPECT_TRUE(consegna_protetta([] { return true; }));
    EXPECT_EQ(leggi(LOG_PATH()), registro);
}

// The line of the entry that names `funzione`; none when no line does.
std::optional<std::size_t> riga_di(const std::vector<std::string>& messaggi, const std::string& funzione) {
    for (std::size_t i = 0; i < messaggi.size(); ++i) {
        // The opening parenthesis ends the name, so a longer function name with the same beginning
        // does not match. The index is that of the whole list, where 0 is the heading, so the
        // innermost call is expected at 1.
        if (messaggi[i].starts_with("  " + funzione + "(")) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace

// A button's action three calls deep, the innermost failing. Not inlined,
// and each using what the next returns, so that every call keeps its frame.
[[gnu::noinline]] int uno() {
    throw std::runtime_error("il terzo livello ha ceduto");
}
[[gnu::noinline]] int due() {
    // Adding 1 after the call leaves work to do once it returns, so the compiler cannot turn it
    // into a jump that drops this frame.
    return uno() + 1;
}
[[gnu::noinline]] int tre() {
    return due() + 1;
}

namespace {

TEST(GestoreErrori, LaVoceNominaLeChiamateCheHannoPortatoAlLancioDallaPiuInterna) {
    svuota_home();
    QPushButton pulsante("Estrai");
    QObject::connect(&pulsante, &QPushButton::clicked, [] { tre(); });
    pulsante.show();
    // The test catches nothing itself: the exception has to be stopped while the click is being
    // delivered, or it would end this test as a failure.
    QTest::mouseClick(&pulsante, Qt::LeftButton);

    const std::vector<std::string> messaggi = messaggi_del_log();
    // The whole entry is joined into one text only to be printed with a failing check, since a
    // wrong trace is hard to judge from a single line.
    std::string voce;
    for (const std::string& messaggio : messaggi) {
        voce += messaggio + "\n";
    }
    // The heading and three calls are the least that can be right, and there may be more lines
    // after them for the callers further out.
    ASSERT_GT(messaggi.size(), 3u) << voce;
    EXPECT_EQ(messaggi[0], "Errore UI: std::runtime_error: il terzo livello ha ceduto") << voce;
    // The throw comes first, then the calls that led to it.
    EXPECT_EQ(riga_di(messaggi, "zomirel::prova::uno"), std::optional<std::size_t>(1)) << voce;
    // The positions are fixed, not just the order: no frame of the throwing or logging machinery
    // may come before uno, or between the three calls.
    EXPECT_EQ(riga_di(messaggi, "zomirel::prova::due"), std::optional<std::size_t>(2)) << voce;
    EXPECT_EQ(riga_di(messaggi, "zomirel::prova::tre"), std::optional<std::size_t>(3)) << voce;
    // The program's own calls with their source lines where the build
    // carries them, else with their place in the executable.
    if (ZOMIREL_RIGHE_NEL_TRACCIATO) {
        // Only the file and the colon are compared, not the number after it, so moving the
        // function within the file does not break the test.
        EXPECT_NE(messaggi[1].find("tests/ui/test_finestra.cpp:"), std::string::npos) << voce;
    } else {
        // Without source lines the entry gives the executable's name and an offset. The offset's
        // digits are left out of the comparison because they change from build to build.
        EXPECT_NE(messaggi[1].find("test_ui+0x"), std::string::npos) << voce;
    }
}

}  // namespace
}  // namespace zomirel::prova
