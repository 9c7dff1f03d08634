// The selection: pickers, drops on the window, the clear button, the
// analysis line and its stale answers, and the drop zone's redraws.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include "tests/ui/finestra_prova.h"
#include "ui/aspetto/tema.h"
#include "ui/widget/widget_etichette.h"

namespace zomirel::prova {
namespace {

using Percorsi = std::vector<std::filesystem::path>;

// Builds what a file manager offers: a list of local file URLs. The paths need not exist, which
// the tests with missing files rely on. The caller must keep the result alive while the events are
// sent, because they hold just a pointer to it.
std::unique_ptr<QMimeData> dati_di(const Percorsi& percorsi) {
    auto dati = std::make_unique<QMimeData>();
    QList<QUrl> indirizzi;
    for (const auto& percorso : percorsi) {
        indirizzi << QUrl::fromLocalFile(qs_percorso(percorso));
    }
    dati->setUrls(indirizzi);
    return dati;
}

// A drag that enters the drop zone and is released there, as a file
// manager offers it with Shift held: copy or move, move proposed.
struct Trascinamento {
    // The proposed action is kept apart from the final one, so a test can tell what the source
    // suggested from what the zone answered. Without a release the last three fields keep these
    // values.
    bool entrata_accettata = false;
    bool rilascio_accettato = false;
    Qt::DropAction proposta = Qt::IgnoreAction;
    Qt::DropAction azione_rilascio = Qt::IgnoreAction;
};

// Sends the events straight to "dz", so the zone has handled them when the function returns. With
// rilascia false the drag stays over the zone, which is how the tests look at the highlighted
// state. The release is sent even if the entry was refused.
Trascinamento trascina(ZoMirelApp& app, const QMimeData& dati, bool rilascia = true) {
    Trascinamento esito;
    const Qt::DropActions offerte = Qt::CopyAction | Qt::MoveAction;
    // Shift with both actions on offer makes Qt propose a move.
    QDragEnterEvent entrata(QPoint(20, 20), offerte, &dati, Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(widget_di<QFrame>(app, "dz"), &entrata);
    esito.entrata_accettata = entrata.isAccepted();
    if (rilascia) {
        QDropEvent rilascio(QPointF(20, 20), offerte, &dati, Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(widget_di<QFrame>(app, "dz"), &rilascio);
        // Read after delivery without harm: the proposed action stays as Qt set it, while
        // dropAction() reflects what the handler chose.
        esito.proposta = rilascio.proposedAction();
        esito.rilascio_accettato = rilascio.isAccepted();
        esito.azione_rilascio = rilascio.dropAction();
    }
    return esito;
}

// The flag, the text and its colour must agree, so a zone that changed just one of them counts
// neither as highlighted nor as at rest.
bool zona_evidenziata(const ZoMirelApp& app) {
    return zona(app).evidenziata() && widget_di<QLabel>(app, "lbl_drop")->text() == qs(testo(app._lang, "drop_now")) &&
           colore_testo(widget_di<QLabel>(app, "lbl_drop")) == colore(app._accent);
}

bool zona_a_riposo(const ZoMirelApp& app) {
    return !zona(app).evidenziata() && widget_di<QLabel>(app, "lbl_drop")->text() == qs(testo(app._lang, "drop")) &&
           colore_testo(widget_di<QLabel>(app, "lbl_drop")) == colore(MUTED.chiaro);
}

// The text of the analysis line from the moment of a selection until its count arrives. Tests
// compare against it to tell a pending count from a shown one.
const QString IN_ATTESA = QStringLiteral("\u2026");

// The first dash of the top edge in the zone's background raster.
QColor bordo_accento(const ZoMirelApp& app) {
    // The coordinates are raster pixels, not widget ones. At a scale of 1.5 the raster has three
    // pixels for each logical one, so this point lies near the top left corner of the zone.
    return zona(app).sfondo().raster.pixelColor(34, 4);
}

// ---- drops ----

class Rilascio : public ConFinestra {};

// With mode at nullopt, scelti is empty and the path label has to be empty too.
struct CasoRilascio {
    const char* nome;
    std::vector<std::string> rilasciati;  // relative to the tree; "-" entries do not exist
    std::optional<std::string> mode;
    std::vector<std::string> scelti;  // the folder, or the files in order
    const char* etichetta;            // "" for the path itself
};

// A folder wins over files even when files come first: uno.p7m, A, due.p7m, B selects A alone.
// With no folder, the existing files are kept in drop order and missing ones are skipped, so three
// dropped paths with one missing give the label "2 file selezionati".
TEST_F(Rilascio, PrendeLaPrimaCartellaOOgniFileNellOrdineDelRilascio) {
    const CasoRilascio casi[] = {
        {"folder with files", {"uno.p7m", "A", "due.p7m", "B"}, "dir", {"A"}, ""},
        {"two folders", {"B", "A"}, "dir", {"B"}, ""},
        {"files with blanks",
         {"con spazi 1.p7m", "-manca.p7m", "con spazi {2}.xml"},
         "files",
         {"con spazi 1.p7m", "con spazi {2}.xml"},
         "2 file selezionati"},
        {"one file with blanks", {"con spazi 1.p7m"}, "files", {"con spazi 1.p7m"}, ""},
        {"only missing paths", {"-manca", "-manca.p7m"}, std::nullopt, {}, ""},
    };
    for (const CasoRilascio& caso : casi) {
        SCOPED_TRACE(caso.nome);
        CartellaTemporanea albero;
        albero.cartella("A/sotto");
        albero.cartella("B");
        albero.file("uno.p7m");
        albero.file("due.p7m");
        albero.file("con spazi 1.p7m");
        albero.file("con spazi {2}.xml", FATTURA);
        Percorsi rilasciati;
        for (const std::string& voce : caso.rilasciati) {
            // The dash is a mark of the table and is cut off: "-manca.p7m" becomes manca.p7m in
            // the tree, a file that is not created.
            rilasciati.push_back(albero / (voce.starts_with('-') ? voce.substr(1) : voce));
        }
        ZoMirelApp& app = finestra();

        const auto dati = dati_di(rilasciati);
        const Trascinamento esito = trascina(app, *dati);

        // Holds for the row of missing paths as well: the zone accepts the drag because it carries
        // URLs, and whether they exist matters at the release.
        EXPECT_TRUE(esito.entrata_accettata);
        EXPECT_TRUE(zona_a_riposo(app));
        EXPECT_EQ(app._mode, caso.mode);
        Percorsi attesi;
        for (const std::string& rel : caso.scelti) {
            attesi.push_back(albero / rel);
        }
        // The two kinds of selection exclude each other, so the one not in use must be empty.
        if (caso.mode == "dir") {
            EXPECT_EQ(app._sel_dir, attesi.front());
            EXPECT_TRUE(app._sel_files.empty());
        } else {
            EXPECT_FALSE(app._sel_dir.has_value());
            EXPECT_EQ(app._sel_files, attesi);
        }
        EXPECT_EQ(widget_di<QPushButton>(app, "btn_go")->isEnabled(), caso.mode.has_value());
        if (std::string(caso.etichetta).empty()) {
            EXPECT_EQ(percorso_di(widget_di<EtichettaAvvolta>(app, "lbl_path")->text()),
                      attesi.empty() ? std::filesystem::path() : attesi.front());
        } else {
            EXPECT_EQ(widget_di<EtichettaAvvolta>(app, "lbl_path")->text().toStdString(), caso.etichetta);
        }
    }
}

// A drop with nothing usable in it is ignored as a whole. The zone still has to leave its
// highlighted state, or it would stay lit with no drag over it.
TEST_F(Rilascio, NienteCheEsistaLasciaLaSceltaPrecedente) {
    CartellaTemporanea albero;
    const auto prima = albero.file("prima.p7m");
    ZoMirelApp& app = finestra();
    app._set_files({prima});
    const auto dati = dati_di({albero / "sparita", albero / "sparito.p7m"});
    trascina(app, *dati);
    EXPECT_TRUE(zona_a_riposo(app));
    EXPECT_EQ(app._mode, "files");
    EXPECT_EQ(app._sel_files, Percorsi{prima});
    EXPECT_EQ(percorso_di(widget_di<EtichettaAvvolta>(app, "lbl_path")->text()), prima);
}

TEST_F(Rilascio, SiRispondeComeCopiaCosiLOrigineTieneISuoiFile) {
    CartellaTemporanea albero;
    ZoMirelApp& app = finestra();
    const auto dati = dati_di({albero.file("a.p7m")});
    const Trascinamento esito = trascina(app, *dati);
    // Without a proposed move the test would prove nothing, since a copy could simply be Qt's own
    // proposal. Answering with a move would tell the source that it may delete its files.
    ASSERT_EQ(esito.proposta, Qt::MoveAction);
    EXPECT_TRUE(esito.rilascio_accettato);
    EXPECT_EQ(esito.azione_rilascio, Qt::CopyAction);
}

TEST_F(Rilascio, UnTrascinamentoIlluminaLaZonaFinCheNonEsce) {
    CartellaTemporanea albero;
    ZoMirelApp& app = finestra();
    const auto dati = dati_di({albero.file("a.p7m")});

    // Entered but not released: the zone lights up and nothing is selected yet.
    trascina(app, *dati, false);
    EXPECT_TRUE(zona_evidenziata(app));
    EXPECT_EQ(zona(app).sfondo().raster.pixelColor(100, 100), QColor(Qt::white));  // the inner fill

    // Leaving must undo the text, the colours and the fill. The same pixel is sampled before and
    // after, so the background is known to have been redrawn and not just the label.
    QDragLeaveEvent uscita;
    QApplication::sendEvent(widget_di<QFrame>(app, "dz"), &uscita);
    EXPECT_TRUE(zona_a_riposo(app));
    EXPECT_EQ(zona(app).sfondo().raster.pixelColor(100, 100), colore("#F4F7FF"));
    EXPECT_FALSE(app._mode.has_value());
}

TEST_F(Rilascio, LaZonaIlluminataTieneLAccentoCorrenteSuiConteggi) {
    CartellaTemporanea albero;
    ZoMirelApp& app = finestra();
    // The accent is changed before the drag because highlighting and resting both recolour the
    // zone. The count label must come out of each with the chosen accent and not with a default
    // one.
    app._set_accent(3);
    app._set_files({albero.file("a.p7m")});
    const auto dati = dati_di({albero.file("b.p7m")});
    trascina(app, *dati, false);
    EXPECT_EQ(colore_testo(widget_di<QLabel>(app, "lbl_preview")), colore(ACCENT_PALETTE[3].colore));
    trascina(app, *dati);
    EXPECT_EQ(colore_testo(widget_di<QLabel>(app, "lbl_preview")), colore(ACCENT_PALETTE[3].colore));
}

TEST_F(Rilascio, CioCheNonSonoFileNonSiPrende) {
    ZoMirelApp& app = finestra();
    QMimeData testo_trascinato;
    // The text looks like a path on purpose. What the zone takes is decided by the kind of data,
    // so text without URLs is refused, and the release sent after it selects nothing either.
    testo_trascinato.setText(QStringLiteral("/tmp"));
    const Trascinamento esito = trascina(app, testo_trascinato);
    EXPECT_FALSE(esito.entrata_accettata);
    EXPECT_FALSE(zona(app).evidenziata());
    EXPECT_FALSE(app._mode.has_value());
}

TEST_F(Rilascio, DuranteUnaCorsaLaZonaSiIlluminaMaLaSceltaResta) {
    CartellaTemporanea albero;
    const auto prima = albero.cartella("prima");
    ZoMirelApp& app = finestra();
    app._set_dir(prima);
    // Set by hand to stand for a run in progress, so no real extraction has to be timed. The
    // dropped folder exists and would otherwise be selected, so the unchanged selection is due to
    // this flag.
    app._elaborando = true;

    const auto dati = dati_di({albero.cartella("dopo"), albero.file("a.p7m")});
    trascina(app, *dati, false);
    EXPECT_TRUE(zona_evidenziata(app));
    trascina(app, *dati);

    EXPECT_TRUE(zona_a_riposo(app));
    EXPECT_EQ(app._mode, "dir");
    EXPECT_EQ(app._sel_dir, prima);
}

// ---- pickers ----

class Scelte : public ConFinestra {};

TEST_F(Scelte, IlSelettoreDiFileScegliCioCheRestituisceNelSuoOrdine) {
    CartellaTemporanea albero;
    // Deliberately out of alphabetical order, so sorting the picker's answer would be noticed.
    const Percorsi scelti{albero.file("d.p7m"), albero.file("a.tsd"), albero.file("c.xml"), albero.file("b.txt")};
    QString titolo;
    std::vector<FiltroFile> filtri;
    OpzioniFinestra opzioni = opzioni_di_prova();
    // Stands in for the system dialog: it records the title and filters it is given, then answers
    // at once with the four paths.
    opzioni.selettori.file = [&](QWidget*, const QString& t, const std::vector<FiltroFile>& f) {
        titolo = t;
        filtri = f;
        QStringList risposta;
        for (const auto& percorso : scelti) {
            risposta << qs_percorso(percorso);
        }
        return risposta;
    };
    ZoMirelApp& app = finestra(std::move(opzioni));

    widget_di<QPushButton>(app, "btn_file")->click();

    EXPECT_EQ(titolo, QStringLiteral("Scegli uno o più file (.p7m .m7m .tsd .xml)"));
    // An assertion, because the filters are indexed below. The first filter is the union of the
    // signed files and the invoices; the last one is for everything else.
    ASSERT_EQ(filtri.size(), 4u);
    EXPECT_EQ(filtri[0].nome, QStringLiteral("Firme, marche e fatture (.p7m .m7m .tsd .xml)"));
    EXPECT_EQ(filtri[0].modelli, (QStringList{"*.p7m", "*.m7m", "*.tsd", "*.xml"}));
    EXPECT_EQ(filtri[1].nome, QStringLiteral("File firmati (.p7m .m7m .tsd)"));
    EXPECT_EQ(filtri[1].modelli, (QStringList{"*.p7m", "*.m7m", "*.tsd"}));
    EXPECT_EQ(filtri[2].nome, QStringLiteral("Fatture XML (.xml)"));
    EXPECT_EQ(filtri[2].modelli, QStringList{"*.xml"});
    EXPECT_EQ(filtri[3].nome, QStringLiteral("Tutti i file"));
    EXPECT_EQ(app._mode, "files");
    EXPECT_EQ(app._sel_files, scelti);
    EXPECT_EQ(widget_di<EtichettaAvvolta>(app, "lbl_path")->text(), QStringLiteral("4 file selezionati"));
    app._on_lang("EN");
    EXPECT_EQ(widget_di<EtichettaAvvolta>(app, "lbl_path")->text(), QStringLiteral("4 files selected"));
    // The count arrives through the event loop, hence the wait. The two signed files are d.p7m and
    // a.tsd. c.xml counts among the others because it was made without invoice content: the .xml
    // ending alone doesn't make an invoice.
    EXPECT_TRUE(attendi([&] {
        return widget_di<QLabel>(app, "lbl_preview")->text() ==
               QStringLiteral("Signed 2   \u00B7   Invoices 0   \u00B7   Others 2");
    }));
}

TEST_F(Scelte, IlSelettoreDiCartellaScegliLaSuaCartella) {
    CartellaTemporanea albero;
    OpzioniFinestra opzioni = opzioni_di_prova();
    // The path passes through a QString and back, so the selection must come out equal to the
    // original filesystem path.
    opzioni.selettori.cartella = [&](QWidget*) { return qs_percorso(albero.percorso()); };
    ZoMirelApp& app = finestra(std::move(opzioni));
    widget_di<QPushButton>(app, "btn_dir")->click();
    EXPECT_EQ(app._mode, "dir");
    EXPECT_EQ(app._sel_dir, albero.percorso());
    EXPECT_EQ(percorso_di(widget_di<EtichettaAvvolta>(app, "lbl_path")->text()), albero.percorso());
}

TEST_F(Scelte, ISelettoriAnnullatiLascianoLaSceltaComEra) {
    CartellaTemporanea albero;
    const auto prima = albero.file("a.p7m");
    ZoMirelApp& app = finestra();  // its pickers answer "cancelled"
    // Files are selected beforehand so that a cancelled folder picker has something to spoil: it
    // must change neither the mode nor the list.
    app._set_files({prima});
    widget_di<QPushButton>(app, "btn_file")->click();
    widget_di<QPushButton>(app, "btn_dir")->click();
    EXPECT_EQ(app._mode, "files");
    EXPECT_EQ(app._sel_files, Percorsi{prima});
}

// ---- clear button and idle card ----

class Pulisci : public ConFinestra {};

TEST_F(Pulisci, PulisciSvuotaLaSceltaERegistraUnaVolta) {
    CartellaTemporanea albero;
    ZoMirelApp& app = finestra();
    // The window may have logged lines of its own while starting, so the log is measured against
    // this count and not against zero.
    const std::size_t righe_iniziali = messaggi_del_log().size();
    EXPECT_FALSE(widget_di<QPushButton>(app, "btn_clear")->isEnabled());

    app._set_dir(albero.percorso());
    EXPECT_TRUE(widget_di<QPushButton>(app, "btn_clear")->isEnabled());
    EXPECT_TRUE(widget_di<QPushButton>(app, "btn_go")->isEnabled());
    // Certain to be the pending text, since no count can be delivered before the event loop turns.
    EXPECT_EQ(widget_di<QLabel>(app, "lbl_preview")->text(), IN_ATTESA);
    // The count is awaited before clearing, so that the empty label further down shows that a
    // finished answer is wiped as well. The folder is empty, hence the text for nothing
    // recognized.
    ASSERT_TRUE(attendi([&] { return widget_di<QLabel>(app, "lbl_preview")->text() != IN_ATTESA; }));
    EXPECT_EQ(widget_di<QLabel>(app, "lbl_preview")->text(), QStringLiteral("nessun file riconosciuto"));

    app._pulisci();

    EXPECT_FALSE(app._mode.has_value());
    EXPECT_FALSE(app._sel_dir.has_value());
    EXPECT_TRUE(app._sel_files.empty());
    EXPECT_TRUE(widget_di<EtichettaAvvolta>(app, "lbl_path")->text().isEmpty());
    EXPECT_TRUE(widget_di<QLabel>(app, "lbl_preview")->text().isEmpty());
    EXPECT_TRUE(zona_a_riposo(app));
    EXPECT_FALSE(widget_di<QPushButton>(app, "btn_go")->isEnabled());
    EXPECT_EQ(widget_di<QPushButton>(app, "btn_go")->text(), QStringLiteral("Estrai tutto"));
    EXPECT_FALSE(widget_di<QPushButton>(app, "btn_clear")->isEnabled());
    const std::vector<std::string> messaggi = messaggi_del_log();
    EXPECT_EQ(quante_volte(messaggi, "Pulisci: stato azzerato."), 1);
    EXPECT_EQ(messaggi.size(), righe_iniziali + 1);  // selecting logged nothing
}

TEST_F(Pulisci, AncheSoloUnRisultatoMostratoEQualcosaDaPulire) {
    ZoMirelApp& app = finestra();
    // Setting the field directly notifies nobody, so the button has to be refreshed by hand on the
    // next line. With nothing selected, the result alone must enable it.
    app._result = RisultatoEstrazione{};
    app._aggiorna_pulisci();
    EXPECT_TRUE(widget_di<QPushButton>(app, "btn_clear")->isEnabled());
}

TEST_F(Pulisci, UnaNuovaSceltaRiportaLaSchedaDiStatoAInAttesa) {
    CartellaTemporanea albero;
    ZoMirelApp& app = finestra();
    app._result = RisultatoEstrazione{};
    app._clear_status();
    // Shown by hand as if a run had ended, so that finding it hidden later is a real change and
    // not its state at the start.
    widget_di(app, "rf")->show();

    app._set_files({albero.file("a.p7m")});

    // A result belongs to the selection it came from. Choosing again drops it, hides "rf" and "pf"
    // and brings the idle label back.
    EXPECT_FALSE(app._result.has_value());
    EXPECT_FALSE(widget_di(app, "rf")->isVisible());
    EXPECT_FALSE(widget_di(app, "pf")->isVisible());
    EXPECT_TRUE(widget_di<QLabel>(app, "lbl_idle")->isVisible());
}

// ---- analysis ----

TEST(TestoAnalisi, ConteggiInEntrambeLeLingueEIlCasoVuoto) {
    // A count of zero is still printed while another is above zero, as in "Altri 0". When the
    // whole count is zero a sentence takes the place of the three numbers.
    const ConteggioTipi tre_uno_zero{.firmati = 3, .fatture = 1, .altri = 0, .totale = 4};
    const ConteggioTipi nulla{};
    EXPECT_EQ(testo_analisi("it", tre_uno_zero), "Firmati 3   \u00B7   Fatture 1   \u00B7   Altri 0");
    EXPECT_EQ(testo_analisi("en", tre_uno_zero), "Signed 3   \u00B7   Invoices 1   \u00B7   Others 0");
    EXPECT_EQ(testo_analisi("it", nulla), "nessun file riconosciuto");
    EXPECT_EQ(testo_analisi("en", nulla), "no recognized files");
}

class Analisi : public ConFinestra {};

// Three signed files: a.p7m, c.tsd and b.pdf.p7m.p7m, which counts once despite its double ending.
// Subfolders are included, but the two files in ZoMirel_Estratti are not, or the signed would be 4
// and the others 2.
TEST_F(Analisi, UnaCartellaSiContaSenzaLaCartellaDiUscita) {
    CartellaTemporanea albero;
    albero.file("a.p7m");
    albero.file("sotto/b.pdf.p7m.p7m");
    albero.file("sotto/c.tsd");
    albero.file("fattura.xml", FATTURA);
    albero.file("nota.txt");
    albero.file("ZoMirel_Estratti/gia.pdf");
    albero.file("ZoMirel_Estratti/gia.p7m");
    ZoMirelApp& app = finestra();

    app._set_dir(albero.percorso());
    EXPECT_EQ(widget_di<QLabel>(app, "lbl_preview")->text(), IN_ATTESA);
    EXPECT_TRUE(attendi([&] {
        return widget_di<QLabel>(app, "lbl_preview")->text() ==
               QStringLiteral("Firmati 3   \u00B7   Fatture 1   \u00B7   Altri 1");
    }));
}

TEST_F(Analisi, SoloFileDiUscitaVuolDireNienteDiRiconosciuto) {
    CartellaTemporanea albero;
    // The output folder is left out of the count, so a tree that holds nothing else must read like
    // an empty one and not as one other file.
    albero.file("ZoMirel_Estratti/gia.pdf");
    ZoMirelApp& app = finestra();
    app._set_dir(albero.percorso());
    EXPECT_TRUE(attendi([&] {
        return widget_di<QLabel>(app, "lbl_preview")->text() == QStringLiteral("nessun file riconosciuto");
    }));
}

TEST_F(Analisi, VinceLUltimaSceltaQualunqueRispostaArriviPerUltima) {
    CartellaTemporanea albero;
    // Many files in A make its count slow next to the single file in B, so its answer tends to
    // arrive after B has been selected and shown.
    for (int i = 0; i < 400; ++i) {
        albero.file("A/f" + std::to_string(i) + ".p7m");
    }
    albero.file("B/una.xml", FATTURA);
    ZoMirelApp& app = finestra();

    // No answer can be shown before both selections are made: answers run
    // on this thread's event loop. A's larger count most likely ends last.
    app._set_dir(albero / "A");
    app._set_dir(albero / "B");
    const QString di_b = QStringLiteral("Firmati 0   \u00B7   Fatture 1   \u00B7   Altri 0");
    ASSERT_TRUE(attendi([&] { return widget_di<QLabel>(app, "lbl_preview")->text() == di_b; }));
    QTest::qWait(300);  // A's answer, whenever it ends, has been dropped
    EXPECT_EQ(widget_di<QLabel>(app, "lbl_preview")->text(), di_b);
}

// Pairs an answer, labelled with the selection it was counted for, with whether the window should
// show it while {a, b} is selected.
struct CasoRisposta {
    const char* nome;
    Selezione risposta;
    bool mostrata;
};

// Calls _mostra_analisi directly, so stale answers are tested without depending on timing. The
// selection is compared in full, order included: {b, a} holds the same files as {a, b} and is
// still refused.
TEST_F(Analisi, UnaRispostaSiMostraSoloPerLaSceltaAncoraCorrente) {
    const std::filesystem::path a = "/tmp/a.p7m", b = "/tmp/b.p7m", cartella = "/tmp";
    const ConteggioTipi conteggio{.firmati = 2, .totale = 2};
    const CasoRisposta casi[] = {
        {"same files, same order", {"files", std::nullopt, {a, b}}, true},
        {"same files, other order", {"files", std::nullopt, {b, a}}, false},
        {"fewer files", {"files", std::nullopt, {a}}, false},
        {"a folder", {"dir", cartella, {}}, false},
    };
    ZoMirelApp& app = finestra();
    for (const CasoRisposta& caso : casi) {
        // Selecting again puts the label back to pending before each row. Otherwise the count
        // shown by the first row would still be there and the refused answers would look accepted.
        app._set_files({a, b});
        app._mostra_analisi(caso.risposta, conteggio);
        EXPECT_EQ(widget_di<QLabel>(app, "lbl_preview")->text() != IN_ATTESA, caso.mostrata) << caso.nome;
    }

    app._pulisci();
    // The same answer that was accepted in the first row. Once the selection is cleared it matches
    // nothing, so the label must stay empty.
    app._mostra_analisi({"files", std::nullopt, {a, b}}, conteggio);
    EXPECT_TRUE(widget_di<QLabel>(app, "lbl_preview")->text().isEmpty());
}

TEST_F(Analisi, PulireMentreUnConteggioCorreLasciaVuotaLEtichetta) {
    CartellaTemporanea albero;
    for (int i = 0; i < 200; ++i) {
        albero.file("f" + std::to_string(i) + ".p7m");
    }
    ZoMirelApp& app = finestra();
    app._set_dir(albero.percorso());
    // Called before the event loop has turned, so the count for the folder can't have been shown
    // yet.
    app._pulisci();
    // Lets the loop run so that a late answer has the chance to arrive. It must not refill the
    // label after the clear.
    QTest::qWait(300);
    EXPECT_TRUE(widget_di<QLabel>(app, "lbl_preview")->text().isEmpty());
}

// ---- drop zone redraws ----

class ZonaDiRilascio : public ConFinestra {
protected:
    // Waits until the redraw timer is idle and an image exists, so a test can take the raster's
    // key as its starting point without a late layout redraw changing it. The check is an EXPECT
    // because ASSERT can't be used in a function that returns a value.
    ZoMirelApp& finestra_a_150() {
        OpzioniFinestra opzioni = opzioni_di_prova();
        opzioni.fattore_scala = 1.5;
        ZoMirelApp& app = finestra(std::move(opzioni));
        // Whatever the first layout scheduled has been drawn.
        EXPECT_TRUE(attendi([&] { return !zona(app).ridisegno()->isActive() && !zona(app).sfondo().raster.isNull(); }));
        return app;
    }
};

TEST_F(ZonaDiRilascio, LoSfondoCopreLaZonaFisicaAlDoppioDellaRisoluzione) {
    ZoMirelApp& app = finestra_a_150();
    widget_di<QFrame>(app, "dz")->resize(200, 80);  // 300 x 120 physical pixels
    // Draws at once instead of waiting for the timer started by resizes. The raster is twice the
    // physical size, 2 x 300 by 2 x 120, while the pixmap still has to measure 200 x 80 in logical
    // units to fit the zone.
    app._aggiorna_dz(true);

    EXPECT_EQ(zona(app).sfondo().raster.size(), QSize(600, 240));
    EXPECT_EQ(zona(app).sfondo().mostrata, QSize(200, 80));
    EXPECT_EQ(widget_di<QLabel>(app, "_dz_bg_lbl")->pixmap().deviceIndependentSize(), QSizeF(200, 80));
    EXPECT_EQ(widget_di<QLabel>(app, "_dz_bg_lbl")->geometry(), widget_di<QFrame>(app, "dz")->rect());
    EXPECT_EQ(bordo_accento(app), colore(app._accent));
}

TEST_F(ZonaDiRilascio, UnaZonaSottoIQuarantaPixelTieneLaSuaImmagine) {
    ZoMirelApp& app = finestra_a_150();
    // The cache key identifies the image's content, so an equal key later means that the same
    // picture was kept.
    const qint64 prima = zona(app).sfondo().raster.cacheKey();
    // 26 x 1.5 = 39, just under the limit of 40. The height, 120 physical pixels, is above it, so
    // one short side is enough to skip the drawing.
    widget_di<QFrame>(app, "dz")->resize(26, 80);  // 39 physical pixels wide
    app._aggiorna_dz(true);
    EXPECT_EQ(zona(app).sfondo().raster.cacheKey(), prima);
    EXPECT_TRUE(zona(app).evidenziata());  // the flag is kept for the next redraw
}

TEST_F(ZonaDiRilascio, UnaRafficaDiRidimensionamentiRidisegnaUnaVoltaDopoLaPausa) {
    ZoMirelApp& app = finestra_a_150();
    const qint64 prima = zona(app).sfondo().raster.cacheKey();
    // The event loop does not turn between these resizes, so the timer can't fire in the middle of
    // the burst and the old image is still there after the third.
    for (int larghezza : {300, 310, 320}) {
        widget_di<QFrame>(app, "dz")->resize(larghezza, 100);
        EXPECT_TRUE(zona(app).ridisegno()->isActive());
    }
    EXPECT_TRUE(zona(app).ridisegno()->isSingleShot());
    EXPECT_EQ(zona(app).ridisegno()->interval(), 60);
    EXPECT_EQ(zona(app).sfondo().raster.cacheKey(), prima);  // not yet
    ASSERT_TRUE(attendi([&] { return zona(app).sfondo().raster.cacheKey() != prima; }));
    // The size is read back from the widget, since the layout may have set another one during the
    // wait. If it stayed at 320 x 100, the physical size would be 480 x 150 and the raster 960 x
    // 300.
    const QSize fisica(static_cast<int>(std::lround(widget_di<QFrame>(app, "dz")->width() * 1.5)),
                       static_cast<int>(std::lround(widget_di<QFrame>(app, "dz")->height() * 1.5)));
    EXPECT_EQ(zona(app).sfondo().raster.size(), fisica * 2);
}

}  // namespace
}  // namespace zomirel::prova
