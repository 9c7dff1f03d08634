// The extraction run through the window: start, progress, cancel, the
// output-folder rule, the finishing actions, the result and error views,
// their buttons, and closing the window during a run.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QLabel>
#include <QRegularExpression>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <gtest/gtest.h>

#include "engine/utf8_percorsi.h"
#include "tests/support/der.h"
#include "tests/support/fatture_prova.h"
#include "tests/support/fixtures.h"
#include "tests/support/posta_prova.h"
#include "tests/support/sistema_prova.h"
#include "tests/ui/finestra_prova.h"
#include "ui/aspetto/tema.h"
#include "ui/finestra/vista_risultato.h"

namespace zomirel::prova {
namespace {

namespace sfs = std::filesystem;

std::string testo(const QLabel* etichetta) {
    return etichetta->text().toStdString();
}
std::string testo(const QPushButton* pulsante) {
    return pulsante->text().toStdString();
}

// One signed envelope, made once: signing is the slow part of a tree.
const std::string& busta_piccola() {
    // The bytes are copied into a string because that is the form in which the trees' files are
    // written. Each tree shares this one envelope, so the document inside it is the same
    // everywhere.
    static const std::string busta = [] {
        const Byte der = firma(bytes("documento firmato"));
        return std::string(der.begin(), der.end());
    }();
    return busta;
}

// The DER length octets of `n`.
Byte lunghezza_der(std::uint64_t n) {
    // Below 128 the length is its own single octet, zero included; the loop further down would
    // produce no digits for zero.
    if (n < 0x80) return {static_cast<std::uint8_t>(n)};
    Byte cifre;
    // Digits are taken from the low end and inserted at the front, which gives big-endian order
    // without leading zeros.
    for (; n > 0; n >>= 8) cifre.insert(cifre.begin(), static_cast<std::uint8_t>(n & 0xFF));
    // The first octet counts the digits that follow, with its top bit set. For 300 the digits are
    // 01 2C and the result is 82 01 2C; for 64 MiB it is 84 04 00 00 00.
    cifre.insert(cifre.begin(), static_cast<std::uint8_t>(0x80 | cifre.size()));
    return cifre;
}

// Only the tag and the length, without the content, so that a large document can be written after
// it in pieces. Tag 0x04 with 64 MiB gives six bytes: 04 84 04 00 00 00.
Byte testata(std::uint8_t tag, std::uint64_t n) {
    Byte uscita{tag};
    const Byte lunghezza = lunghezza_der(n);
    uscita.insert(uscita.end(), lunghezza.begin(), lunghezza.end());
    return uscita;
}

// A SignedData envelope whose document is `dimensione` bytes, written in
// pieces: the same structure as der.h's signed_data, whose trailing signer
// infos it reuses, with the lengths worked out for the large document.
void scrivi_busta_grande(const sfs::path& file, std::uint64_t dimensione) {
    // A marker stands in for the document in a small envelope, so that what follows the document
    // can be cut out of it. It has to be text that does not turn up earlier in the envelope, since
    // the first match is taken.
    const Byte segno = bytes("SEGNO");
    const Byte piccola = signed_data(ottetti(segno), {}, signer_info_seriale({0x01}));
    // The 5 is the length of the marker, which puts the iterator on the first byte after the
    // document. Changing the marker means changing this number.
    const auto dopo_segno = std::search(piccola.begin(), piccola.end(), segno.begin(), segno.end()) + 5;
    const Byte coda(dopo_segno, piccola.end());
    const Byte oid_dati = oid("1.2.840.113549.1.7.1");
    const Byte oid_firmati = oid("1.2.840.113549.1.7.2");
    const Byte versione = intero(1);
    const Byte algoritmi = set({});
    // Lengths are worked out from the innermost element outwards, because each header counts the
    // headers nested inside it. With 64 MiB this header takes 6 bytes, so ottetti_tutto is
    // 67108870, and that sum is the length which the next header outwards states.
    const Byte ottetti_testa = testata(0x04, dimensione);
    const std::uint64_t ottetti_tutto = ottetti_testa.size() + dimensione;
    const Byte esplicito_testa = testata(0xA0, ottetti_tutto);
    const std::uint64_t incapsulato = oid_dati.size() + esplicito_testa.size() + ottetti_tutto;
    const Byte incapsulato_testa = testata(0x30, incapsulato);
    const std::uint64_t corpo =
        versione.size() + algoritmi.size() + incapsulato_testa.size() + incapsulato + coda.size();
    const Byte corpo_testa = testata(0x30, corpo);
    const Byte contenuto_testa = testata(0xA0, corpo_testa.size() + corpo);
    const Byte busta_testa = testata(0x30, oid_firmati.size() + contenuto_testa.size() + corpo_testa.size() + corpo);
    // The order here has to match the sums above: a part that is moved, added or left out makes
    // the stated lengths wrong, and the envelope can no longer be read.
    const Byte prima = unisci({busta_testa, oid_firmati, contenuto_testa, corpo_testa, versione, algoritmi,
                               incapsulato_testa, oid_dati, esplicito_testa, ottetti_testa});
    std::ofstream uscita(file, std::ios::binary | std::ios::trunc);
    uscita.write(reinterpret_cast<const char*>(prima.data()), static_cast<std::streamsize>(prima.size()));
    // One mebibyte is written over and over, so memory use does not grow with the document. The
    // last piece is cut to what remains when the size is no multiple of it.
    const std::string blocco(1 << 20, 'z');
    for (std::uint64_t resta = dimensione; resta > 0;) {
        const std::uint64_t n = std::min<std::uint64_t>(resta, blocco.size());
        uscita.write(blocco.data(), static_cast<std::streamsize>(n));
        resta -= n;
    }
    uscita.write(reinterpret_cast<const char*>(coda.data()), static_cast<std::streamsize>(coda.size()));
    // A fatal assertion leaves only the function it stands in: the test is marked as failed, but
    // goes on after the call.
    ASSERT_TRUE(uscita.good());
}

// Searches at any depth and keeps the order of the widget tree. The tests rely on that order in
// the result's button row, where front() opens the output and back() makes the PDF report.
std::vector<QPushButton*> pulsanti_di(QWidget* contenitore) {
    const QList<QPushButton*> trovati = contenitore->findChildren<QPushButton*>();
    return {trovati.begin(), trovati.end()};
}

// Turns buttons into their captions, so that a whole row is compared in one assertion and a
// failure prints all of them.
std::vector<std::string> testi_di(const std::vector<QPushButton*>& pulsanti) {
    std::vector<std::string> testi;
    for (const QPushButton* pulsante : pulsanti) testi.push_back(testo(pulsante));
    return testi;
}

// The documents list's rows, top to bottom.
std::vector<RigaDocumento*> righe_documenti(ZoMirelApp& app) {
    // The scroll area holds no widget until a list has been shown, which counts as no rows here.
    if (widget_di<QScrollArea>(app, "docs_list")->widget() == nullptr) return {};
    const QList<RigaDocumento*> righe =
        widget_di<QScrollArea>(app, "docs_list")->widget()->findChildren<RigaDocumento*>();
    return {righe.begin(), righe.end()};
}

// The line below the rows, when there is one.
std::optional<std::string> riga_altri(ZoMirelApp& app) {
    if (widget_di<QScrollArea>(app, "docs_list")->widget() == nullptr) return std::nullopt;
    // Takes the first label found at any depth, so this works as long as the rows hold no QLabel
    // of their own.
    const QLabel* etichetta = widget_di<QScrollArea>(app, "docs_list")->widget()->findChild<QLabel*>();
    if (etichetta == nullptr) return std::nullopt;
    return testo(etichetta);
}

// The fill of a row's button, inside its rounded corner.
QColor fondo_pulsante(QWidget* pulsante, QRect area) {
    // Eight pixels in from the left, at half height, the point is past the rounding and still
    // before the caption. The row's own area is passed in because only part of a row is its
    // button.
    return pulsante->grab().toImage().pixelColor(area.left() + 8, area.center().y());
}

// The fixture for whole runs. It adds a blocking start to ConFinestra and gives out copies of what
// the fake desktop recorded.
class Corsa : public ConFinestra {
protected:
    // Starts a run and waits for its end step.
    void esegui(ZoMirelApp& app) {
        // The wait also ends at once when no run started, as after a cancelled folder picker, so a
        // test must check for itself that there is a result. A run longer than the five seconds of
        // attendi fails here, without stopping the calling test.
        app._go();
        ASSERT_TRUE(attendi([&] { return !app._elaborando; }));
    }

    // The copy is made while the lock is held, since the worker thread may be adding entries. A
    // test that holds the lock itself must read the lists directly: a second lock from the same
    // thread would hang.
    std::vector<std::pair<std::string, std::string>> notifiche() {
        std::lock_guard<std::mutex> chiave(scrivania_finta.blocco);
        return scrivania_finta.notifiche;
    }
    std::vector<sfs::path> aperti() {
        std::lock_guard<std::mutex> chiave(scrivania_finta.blocco);
        return scrivania_finta.aperti;
    }
    int suoni() {
        std::lock_guard<std::mutex> chiave(scrivania_finta.blocco);
        return scrivania_finta.suoni;
    }
};

// ---- a whole run ----

struct CasoAlbero {
    bool copia_altri;
    const char* altri;     // the overflow line, "" when none
    bool fattura_copiata;  // the plain invoice is among the rows
};

TEST_F(Corsa, EstraeLAlberoEMostraAvanzamentoRisultatoDocumentiEReport) {
    // Both cases extract 301 documents: the 300 small ones and the signed invoice. Copying adds
    // the plain invoice, which makes 302. The list shows 300, so its last line speaks of 2 others
    // in the first case and of 1 in the second.
    const CasoAlbero casi[] = {
        {true, "\u2026 e altri 2 documenti (Apri estratti)", true},
        {false, "\u2026 e altri 1 documenti (Apri estratti)", false},
    };
    for (const CasoAlbero& caso : casi) {
        SCOPED_TRACE(caso.copia_altri ? "copying the others" : "skipping the others");
        // The framework calls SetUp once per test, not per case. Without this call the log lines,
        // sounds and notifications of the first case would be counted again in the second.
        SetUp();
        CartellaTemporanea albero;
        // The root's files come before the subfolders' in the walk.
        albero.file("fattura.xml", FATTURA);
        albero.file("firmata.xml.p7m", [] {
            const Byte der = firma(bytes(std::string(FATTURA)));
            return std::string(der.begin(), der.end());
        }());
        // The name promises an envelope and the content is none: this is the one error that each
        // case expects.
        albero.file("rotto.pdf.p7m", "non una busta");
        // Spread over seven subfolders, so that the run also has to walk below the root.
        for (int i = 0; i < 300; ++i) {
            albero.file("c" + std::to_string(i % 7) + "/doc" + std::to_string(i) + ".txt.p7m", busta_piccola());
        }
        // The first form leaves the copy switch out on purpose: copying is expected to be the
        // default.
        scrivi_preferenze(caso.copia_altri ? R"({"eula_accepted": true})"
                                           : R"({"eula_accepted": true, "copia_altri": false})");
        ZoMirelApp& app = finestra();
        app._set_dir(albero.percorso());
        // Connected before the start, so that no step is missed. The values are compared later as
        // a whole sequence, not only by the last one.
        std::vector<int> valori;
        QObject::connect(widget_di<QProgressBar>(app, "prog"), &QProgressBar::valueChanged,
                         [&](int valore) { valori.push_back(valore); });

        app._go();
        // At once, before any post: locked, busy, progress view reset.
        EXPECT_TRUE(app._elaborando);
        EXPECT_FALSE(widget_di<QPushButton>(app, "btn_file")->isEnabled());
        EXPECT_FALSE(widget_di<QPushButton>(app, "btn_dir")->isEnabled());
        EXPECT_FALSE(widget_di<QPushButton>(app, "btn_clear")->isEnabled());
        EXPECT_FALSE(widget_di<QPushButton>(app, "btn_go")->isEnabled());
        EXPECT_EQ(testo(widget_di<QPushButton>(app, "btn_go")), "Elaborazione\u2026");
        // isVisibleTo asks whether the widget would show if the window did, so the answer does not
        // depend on the window being on screen.
        EXPECT_TRUE(widget_di(app, "pf")->isVisibleTo(&app));
        EXPECT_FALSE(widget_di(app, "rf")->isVisibleTo(&app));
        EXPECT_EQ(testo(widget_di<QLabel>(app, "lbl_pct")), "0%");
        EXPECT_TRUE(widget_di<QPushButton>(app, "btn_cancel")->isEnabled());
        ASSERT_TRUE(attendi([&] { return !app._elaborando; }));

        ASSERT_TRUE(app._result.has_value());
        const RisultatoEstrazione& risultato = *app._result;
        // Three files in the root and 300 below it. The plain invoice counts as a step even when
        // it is not copied.
        const std::size_t file = 303;
        std::vector<int> attesi;
        // The bar runs to 1000 and fractions are cut off: file 1 gives 3, file 152 gives 501, file
        // 303 gives 1000. Steps of about 3.3 never repeat a value, so the signal, which is sent
        // only on a change, comes once for each file.
        for (std::size_t i = 1; i <= file; ++i) attesi.push_back(static_cast<int>(1000.0 * i / file));
        EXPECT_EQ(valori, attesi);
        EXPECT_EQ(testo(widget_di<QLabel>(app, "lbl_pct")), "100%");
        // The name left in the progress view is that of the last row, without its folder.
        EXPECT_EQ(widget_di<QLabel>(app, "lbl_fn")->text(),
                  qs_percorso(sfs::path(risultato.righe.back().rel).filename()));

        const std::string copiati = caso.copia_altri ? "1" : "0";
        // A single error is enough to turn the whole label to the error colour, even beside 301
        // successes.
        EXPECT_EQ(testo(widget_di<QLabel>(app, "lbl_res")),
                  "\u2713  301 estratti   \u29C9  " + copiati + " copiati\n\u26A0  1 con errori (vedi report)");
        EXPECT_EQ(colore_testo(widget_di<QLabel>(app, "lbl_res")), colore(ERR_C));
        EXPECT_TRUE(widget_di(app, "rf")->isVisibleTo(&app));
        EXPECT_FALSE(widget_di(app, "pf")->isVisibleTo(&app));
        EXPECT_TRUE(widget_di<QPushButton>(app, "btn_go")->isEnabled());
        EXPECT_EQ(testo(widget_di<QPushButton>(app, "btn_go")), "Estrai tutto");
        EXPECT_TRUE(widget_di<QPushButton>(app, "btn_file")->isEnabled());
        EXPECT_TRUE(widget_di<QPushButton>(app, "btn_clear")->isEnabled());

        const std::vector<QPushButton*> bottoni = pulsanti_di(widget_di(app, "btn_row"));
        EXPECT_EQ(testi_di(bottoni),
                  (std::vector<std::string>{"Apri estratti", "Apri originali", "Report", "Report PDF"}));
        std::vector<int> larghezze;
        for (const QPushButton* bottone : bottoni) larghezze.push_back(bottone->width());
        EXPECT_EQ(larghezze, (std::vector<int>{112, 84, 74, 96}));

        // The first 300 documents in row order, invoices with a preview.
        std::vector<sfs::path> mostrati;
        std::vector<std::string> nomi_attesi;
        for (const RigaRisultato& riga : risultato.righe) {
            // Only these two states have a document to show, and only for them is out_path read.
            // The cap of 300 repeats the limit of the list.
            if ((riga.stato == Stato::ESTRATTO || riga.stato == Stato::COPIATO) && mostrati.size() < 300) {
                mostrati.emplace_back(*riga.out_path);
                nomi_attesi.push_back(mostrati.back().filename().string());
            }
        }
        const std::vector<RigaDocumento*> righe = righe_documenti(app);
        std::vector<std::string> nomi;
        for (const RigaDocumento* riga : righe) {
            nomi.push_back(riga->nome().toStdString());
            // The signed invoice is looked up under its extracted name: firmata.xml.p7m has become
            // firmata.xml.
            const bool fattura = nomi.back() == "fattura.xml" || nomi.back() == "firmata.xml";
            EXPECT_EQ(riga->text().toStdString(), fattura ? "Anteprima" : "Apri") << nomi.back();
            EXPECT_EQ(riga->area_pulsante().width(), fattura ? 92 : 68) << nomi.back();
        }
        // Compared as a sequence, so this fixes the order of the rows as well as which documents
        // they stand for.
        EXPECT_EQ(nomi, nomi_attesi);
        EXPECT_EQ(std::count(nomi.begin(), nomi.end(), "fattura.xml"), caso.fattura_copiata ? 1 : 0);
        EXPECT_EQ(std::count(nomi.begin(), nomi.end(), "firmata.xml"), 1);
        EXPECT_EQ(std::count(nomi.begin(), nomi.end(), "rotto.pdf"), 0);
        EXPECT_EQ(riga_altri(app), caso.altri);
        EXPECT_TRUE(widget_di<QScrollArea>(app, "docs_list")->isVisibleTo(&app));

        // Tabbing: start button, the four buttons, then the rows.
        QWidget* dopo = widget_di<QPushButton>(app, "btn_go");
        for (QPushButton* bottone : bottoni) {
            dopo = dopo->nextInFocusChain();
            EXPECT_EQ(dopo, bottone);
        }
        for (RigaDocumento* riga : righe) {
            dopo = dopo->nextInFocusChain();
            // Fatal, because one widget out of place would shift all the later rows and report
            // each of them.
            ASSERT_EQ(dopo, riga) << riga->nome().toStdString();
        }

        const std::vector<std::string> log = messaggi_del_log();
        EXPECT_EQ(quante_volte(log, "Estrazione avviata: modo=dir out=accanto"), 1);
        EXPECT_EQ(quante_volte(log, "Estrazione OK: estratti=301 copiati=" + copiati + " errori=1 annullato=False"), 1);
        EXPECT_EQ(suoni(), 1);
        EXPECT_EQ(notifiche(), (std::vector<std::pair<std::string, std::string>>{{"ZoMirel", "301 estratti"}}));
        // Opening the output by itself is off unless the preferences turn it on, so the desktop
        // has received no path before the clicks below.
        EXPECT_TRUE(aperti().empty());

        // The buttons open through the desktop; the reports are written anew.
        const sfs::path uscita = risultato.percorso_uscita;
        for (QPushButton* bottone : bottoni) bottone->click();
        // The last row is one of the small text documents, because the root's files come first. It
        // has to be: an invoice would go to the browser as a preview and not appear among the
        // opened paths.
        righe.back()->click();
        EXPECT_EQ(aperti(), (std::vector<sfs::path>{uscita, albero.percorso(), uscita / "ZoMirel_report.txt",
                                                    uscita / "ZoMirel_report.pdf", mostrati.back()}));
        // The reports are read from disk: the text one must name the file that failed, the other
        // must at least begin as a PDF does.
        EXPECT_TRUE(leggi(uscita / "ZoMirel_report.txt").find("rotto.pdf.p7m") != std::string::npos);
        EXPECT_TRUE(leggi(uscita / "ZoMirel_report.pdf").starts_with("%PDF"));
    }
}

// The page is made on a thread of its own, so the window answers meanwhile;
// the row's button shows that it is busy until then.
TEST_F(Corsa, IlBottoneAnteprimaRendeLaFatturaELaPassaAlBrowser) {
    CartellaTemporanea albero;
    albero.file("IT01_FPR01.xml", FATTURA);
    scrivi_preferenze(R"({"eula_accepted": true})");
    ZoMirelApp& app = finestra();
    app._set_dir(albero.percorso());
    esegui(app);

    const std::vector<RigaDocumento*> righe = righe_documenti(app);
    ASSERT_EQ(righe.size(), 1u);
    ASSERT_EQ(righe[0]->text(), QStringLiteral("Anteprima"));
    // The click returns before the page is handed over; the checks that follow look at the button
    // in the meantime.
    righe[0]->click();
    // Its end is posted to this thread, which has not run it yet.
    EXPECT_FALSE(righe[0]->isEnabled());
    EXPECT_EQ(righe[0]->text(), QStringLiteral("Anteprima\u2026"));
    ASSERT_TRUE(attendi([&] { return righe[0]->isEnabled(); }));
    EXPECT_EQ(righe[0]->text(), QStringLiteral("Anteprima"));

    // The page is named after the invoice and goes to the system's temporary folder, outside the
    // test's own tree. That is why the test removes it at the end.
    const sfs::path anteprima = sfs::temp_directory_path() / "ZoMirel_IT01_FPR01.html";
    // Several lists are read under this one lock. The accessor aperti() must not be used from here
    // on, since it would take the same mutex again.
    std::lock_guard<std::mutex> chiave(scrivania_finta.blocco);
    EXPECT_EQ(scrivania_finta.indirizzi,
              std::vector<std::string>{QUrl::fromLocalFile(qs_percorso(anteprima)).toString().toStdString()});
    EXPECT_EQ(scrivania_finta.fili_indirizzi.size(), 1u);
    // The address must have been handed over from a thread other than the one the window runs on.
    EXPECT_NE(scrivania_finta.fili_indirizzi.front(), std::this_thread::get_id());
    EXPECT_TRUE(scrivania_finta.aperti.empty());
    sfs::remove(anteprima);
}

// The two invoice switches reach the batch: the attachments go beside the
// invoice, the ledger into the output root, listed first with an open
// button; off (the default), neither is written.
TEST_F(Corsa, GliInterruttoriDelleFattureScrivonoAllegatiERegistro) {
    const struct {
        const char* nome;
        const char* preferenze;
        bool allegati, registro;
    } casi[] = {
        {"off", R"({"eula_accepted": true})", false, false},
        {"attachments", R"({"eula_accepted": true, "estrai_allegati": true})", true, false},
        {"ledger", R"({"eula_accepted": true, "registro_fatture": true})", false, true},
    };
    // The home folder is not emptied between these cases. Each one writes the preferences file
    // whole, and the desktop's record is cleared just before the click that is counted.
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        CartellaTemporanea albero;
        // One invoice with a single attachment, so either switch has exactly one thing to add.
        albero.file("IT01_FPR01.xml", fattura_xml({CorpoProva{.allegati = {{"copia.pdf", "%PDF"}}}}));
        scrivi_preferenze(caso.preferenze);
        ZoMirelApp& app = finestra();
        app._set_dir(albero.percorso());
        esegui(app);
        const sfs::path uscita = app._result->percorso_uscita;
        // Each path is checked in all three cases, so a switch that also triggered the other's
        // output would be noticed.
        EXPECT_EQ(sfs::exists(uscita / "IT01_FPR01 - allegati/copia.pdf"), caso.allegati);
        EXPECT_EQ(sfs::exists(uscita / "ZoMirel_fatture.csv"), caso.registro);
        // The rows and counts are those of the batch alone.
        EXPECT_EQ(app._result->righe.size(), 1u);
        EXPECT_EQ(app._result->copiati, 1u);

        const std::vector<RigaDocumento*> righe = righe_documenti(app);
        // The ledger adds a row at the head of the list, not a result row: two rows are shown
        // while the result still holds one. The invoice is therefore last in every case.
        ASSERT_EQ(righe.size(), caso.registro ? 2u : 1u);
        EXPECT_EQ(righe.back()->text(), QStringLiteral("Anteprima"));
        if (caso.registro) {
            EXPECT_EQ(righe[0]->nome(), QStringLiteral("ZoMirel_fatture.csv"));
            EXPECT_EQ(righe[0]->text(), QStringLiteral("Apri"));
            scrivania_finta.azzera();
            righe[0]->click();
            EXPECT_EQ(aperti(), std::vector<sfs::path>{uscita / "ZoMirel_fatture.csv"});
            // Kept when the view is drawn again.
            app._on_lang("EN");
            // The rows are fetched again because the language change draws the view anew, and the
            // pointers taken before it may no longer be valid.
            EXPECT_EQ(righe_documenti(app).front()->text(), QStringLiteral("Open"));
        }
    }
}

TEST_F(Corsa, UnReportPdfCheNonSiScriveLasciaIlPostoAlReportDiTesto) {
    CartellaTemporanea albero;
    albero.file("a.txt.p7m", busta_piccola());
    scrivi_preferenze(R"({"eula_accepted": true})");
    ZoMirelApp& app = finestra();
    app._set_dir(albero.percorso());
    esegui(app);
    const sfs::path uscita = app._result->percorso_uscita;
    scrivania_finta.azzera();
    // Emptying the log keeps the lines of the run out of the count below, which is meant for the
    // click alone.
    sfs::resize_file(LOG_PATH(), 0);

    {
        // A disk that takes 1 KiB per file: the PDF (about 1.3 KiB) cannot
        // be written, the text report and the log line (a few hundred bytes) can.
        LimiteDeiFile limite(1024);
        // Where the limit cannot be set the PDF would simply be written, so the test is skipped
        // instead of failing.
        if (!limite.attivo()) {
            GTEST_SKIP() << "il sistema non limita la dimensione dei file di un processo";
        }
        // The last button of the row is the PDF report. It is pressed inside the block, so that
        // the limit is gone before the results are read.
        pulsanti_di(widget_di(app, "btn_row")).back()->click();
    }

    // One path only: the text report is opened in place of the PDF, not in addition to it.
    EXPECT_EQ(aperti(), std::vector<sfs::path>{uscita / "ZoMirel_report.txt"});
    EXPECT_TRUE(sfs::is_regular_file(uscita / "ZoMirel_report.txt"));
    const std::vector<std::string> log = messaggi_del_log();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& m) { return m.starts_with("Report PDF fallito: "); }),
              1);
}

TEST_F(Corsa, UnaCartellaVuotaDaConteggiAZeroENessunElenco) {
    CartellaTemporanea albero;
    scrivi_preferenze(R"({"eula_accepted": true})");
    ZoMirelApp& app = finestra();
    app._set_dir(albero.percorso());
    esegui(app);

    EXPECT_EQ(testo(widget_di<QLabel>(app, "lbl_res")),
              "\u2713  0 estratti   \u29C9  0 copiati\n\u2022  nessun errore");
    EXPECT_EQ(colore_testo(widget_di<QLabel>(app, "lbl_res")), colore(OK_C));
    // No file means no progress step, so the bar stays where the start put it, although the run
    // did finish.
    EXPECT_EQ(widget_di<QProgressBar>(app, "prog")->value(), 0);
    EXPECT_FALSE(widget_di<QScrollArea>(app, "docs_list")->isVisibleTo(&app));
    // An empty run still counts as finished and is announced, unlike a cancelled one.
    EXPECT_EQ(notifiche(), (std::vector<std::pair<std::string, std::string>>{{"ZoMirel", "0 estratti"}}));
}

// The switch of mail messages reaches the batch: with it, the attachments
// of a message land beside it and its line in ZoMirel_pec.csv, logged;
// without it (the default), the message is only copied.
TEST_F(Corsa, LInterruttoreDellaPostaScriveAllegatiERegistro) {
    // Off comes first, then on, each from an emptied home, so that the log searched at the end
    // belongs to the current case.
    for (const bool acceso : {false, true}) {
        SCOPED_TRACE(acceso);
        SetUp();
        CartellaTemporanea albero;
        // The certified message wraps another message, and that one carries a signed attachment.
        // Getting at the document takes three steps: the outer message, the inner one and the
        // signature.
        albero.file("pec.eml", prova::busta_pec({.daticert = prova::daticert(),
                                                 .postacert = prova::messaggio(
                                                     {.allegati = {{"atto.pdf.p7m", firma(bytes("%PDF atto"))}}})}));
        scrivi_preferenze(acceso ? R"({"eula_accepted": true, "estrai_pec": true})" : R"({"eula_accepted": true})");
        ZoMirelApp& app = finestra();
        app._set_dir(albero.percorso());
        esegui(app);

        const std::filesystem::path uscita = albero / "ZoMirel_Estratti";
        // The label is the same with the switch on or off: documents taken from a message are not
        // added to the counts.
        EXPECT_EQ(testo(widget_di<QLabel>(app, "lbl_res")),
                  "\u2713  0 estratti   \u29C9  1 copiati\n\u2022  nessun errore");
        // The attachment arrives without its .p7m ending, so it was opened and not just saved. Its
        // folder carries the date, the time and the subject of the message.
        EXPECT_EQ(std::filesystem::exists(uscita / "2024-03-12 10.15 - Contratto di fornitura/atto.pdf"), acceso);
        EXPECT_EQ(std::filesystem::exists(uscita / "ZoMirel_pec.csv"), acceso);
        // Comparing with acceso checks both directions: the line is there with the switch on and
        // absent with it off.
        EXPECT_EQ(leggi(LOG_PATH()).find("Registro PEC: " + testo_percorso(uscita / "ZoMirel_pec.csv")) !=
                      std::string::npos,
                  acceso);
    }
}

// The setting reaches the batch, and the view shows its answers: with it,
// each document row a mark before its name, with the answers as its tooltip
// and accessible description, and the label a line for the altered ones;
// without it (the default), none of this.
TEST_F(Corsa, ISegniDIntegritaSonoSulleRigheGiuste) {
    const Byte documento = bytes("documento firmato");
    const auto testo_di = [](const Byte& der) { return std::string(der.begin(), der.end()); };
    // Three envelopes for three answers: this one no longer matches its document, the next carries
    // no certificate to check against, and the last is intact but has a signer whose name looks
    // like markup.
    const std::string alterato = testo_di(firma_alterata(documento));
    const std::string anonimo = testo_di(firma(documento, {.senza_certificati = true}));
    // A name from a certificate is no markup for the tooltip.
    const std::string marcato = testo_di(firma(documento, {.firmatari = {certificato({.cn = "<b>Eva</b>"})}}));
    const struct {
        const char* nome;
        const char* preferenze;
        std::map<std::string, std::string> segni;  // by document
        const char* ultima_riga;
    } casi[] = {
        {"off by default",
         R"({"eula_accepted": true})",
         {{"intatto.txt", ""}, {"alterato.txt", ""}, {"anonimo.txt", ""}, {"nota.txt", ""}, {"markup.txt", ""}},
         "\u2022  nessun errore"},
        {"on",
         R"({"eula_accepted": true, "verifica_integrita": true})",
         {{"intatto.txt", "\u2713"},
          {"alterato.txt", "\u26A0"},
          {"anonimo.txt", "?"},
          {"nota.txt", ""},
          {"markup.txt", "\u2713"}},
         "\u26A0  1 firma alterata"},
        {"on, in English",
         R"({"eula_accepted": true, "verifica_integrita": true, "lang": "en"})",
         {{"intatto.txt", "\u2713"},
          {"alterato.txt", "\u26A0"},
          {"anonimo.txt", "?"},
          {"nota.txt", ""},
          {"markup.txt", "\u2713"}},
         "\u26A0  1 altered signature"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        SetUp();
        CartellaTemporanea albero;
        albero.file("intatto.txt.p7m", busta_piccola());
        albero.file("alterato.txt.p7m", alterato);
        albero.file("anonimo.txt.p7m", anonimo);
        albero.file("nota.txt", "non firmato");
        albero.file("markup.txt.p7m", marcato);
        scrivi_preferenze(caso.preferenze);
        ZoMirelApp& app = finestra();
        app._set_dir(albero.percorso());
        esegui(app);

        // Collected by name, since this test is about which mark belongs to which document and not
        // about the order of the rows.
        std::map<std::string, std::string> segni;
        std::map<std::string, RigaDocumento*> per_nome;
        for (RigaDocumento* riga : righe_documenti(app)) {
            segni[riga->nome().toStdString()] = riga->segno().simbolo.toStdString();
            per_nome[riga->nome().toStdString()] = riga;
        }
        EXPECT_EQ(segni, caso.segni);
        // With the check every name leaves the mark's room, also without a mark, so that the names line up.
        const bool con_verifica = !caso.segni.at("intatto.txt").empty();
        for (const auto& [nome, riga] : per_nome) EXPECT_EQ(riga->segno().posto, con_verifica) << nome;
        const std::string etichetta = testo(widget_di<QLabel>(app, "lbl_res"));
        // Takes the text after the last line break. Without a break rfind returns npos, and adding
        // one wraps to zero, so the whole label would be compared.
        EXPECT_EQ(etichetta.substr(etichetta.rfind('\n') + 1), caso.ultima_riga);
        // The altered signature alone gives the error colour. The document that cannot be checked
        // adds no line of its own and would not change it.
        EXPECT_EQ(colore_testo(widget_di<QLabel>(app, "lbl_res")),
                  colore(caso.segni.at("alterato.txt").empty() ? OK_C : ERR_C));
        if (caso.segni.at("intatto.txt").empty()) {
            // With the check off the rows must be free of traces for screen readers and tooltips
            // too, not only of visible marks.
            for (const auto& [nome, riga] : per_nome) {
                EXPECT_TRUE(riga->toolTip().isEmpty()) << nome;
                EXPECT_TRUE(riga->accessibleDescription().isEmpty()) << nome;
            }
            continue;
        }
        // Searches the raw preferences for "en". It works because no other key or value in these
        // cases contains those two letters in a row; a new preference that does would switch the
        // expected texts to English.
        const bool inglese = std::string(caso.preferenze).find("en") != std::string::npos;
        // Only the heading follows the window's language. The line for each signature is in
        // Italian in both, which is why it stands outside the choice.
        const std::map<std::string, std::string> descrizioni{
            {"intatto.txt",
             std::string(inglese ? "Signatures intact" : "Firme integre") + "\nfirma di Mario Rossi, busta 1: integra"},
            {"alterato.txt", std::string(inglese ? "Warning: altered signature" : "Attenzione: firma alterata") +
                                 "\nfirma di Mario Rossi, busta 1: alterata (l'impronta indicata nella firma non "
                                 "corrisponde al documento)"},
            {"anonimo.txt", std::string(inglese ? "Integrity cannot be checked" : "Integrit\u00E0 non verificabile") +
                                "\nfirma di Sconosciuto, busta 1: non verificabile (certificato assente)"},
            {"nota.txt", ""},
            {"markup.txt",
             std::string(inglese ? "Signatures intact" : "Firme integre") + "\nfirma di <b>Eva</b>, busta 1: integra"},
        };
        for (const auto& [nome, attesa] : descrizioni) {
            SCOPED_TRACE(nome);
            RigaDocumento* riga = per_nome.at(nome);
            EXPECT_EQ(riga->accessibleDescription().toStdString(), attesa);
            QString suggerimento = riga->toolTip();
            // The plain copied file has no signature: its row keeps the room for a mark, but has
            // nothing to explain.
            if (attesa.empty()) {
                EXPECT_TRUE(suggerimento.isEmpty());
                continue;
            }
            if (nome == "markup.txt") {
                // Checked on its own, besides the full comparison below, so that the escaped name
                // is stated literally and not only computed with the same Qt function.
                EXPECT_TRUE(suggerimento.contains(QStringLiteral("&lt;b&gt;Eva&lt;/b&gt;")));
            }
            // One paragraph, its lines kept, the text escaped.
            EXPECT_TRUE(suggerimento.startsWith(QStringLiteral("<p style='white-space:pre'>")))
                << suggerimento.toStdString();
            // Takes off the opening tag at the start and the closing one at the end. What is left
            // must be the accessible description, escaped and with its line breaks turned into
            // <br>, so the two texts cannot drift apart.
            suggerimento.remove(QRegularExpression(QStringLiteral("^<p[^>]*>|</p>$")));
            EXPECT_EQ(suggerimento.toStdString(),
                      qs(attesa).toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")).toStdString());
        }
    }
}

// ---- the summary label of any result ----

TEST_F(Corsa, TestoEColoreDelRiepilogo) {
    struct Caso {
        const char* lang;
        bool annullato;
        std::size_t estratti, copiati, errori;
        const char* atteso;
        std::string_view colore;
    };
    // The third case shows that being cancelled does not change the colour: with no errors it
    // keeps the normal one. Errors alone decide, as the last case confirms with a run both
    // cancelled and failing.
    const Caso casi[] = {
        {"IT", false, 3, 1, 0, "\u2713  3 estratti   \u29C9  1 copiati\n\u2022  nessun errore", OK_C},
        {"EN", false, 3, 1, 2, "\u2713  3 extracted   \u29C9  1 copied\n\u26A0  2 with errors (see report)", ERR_C},
        {"IT", true, 0, 0, 0,
         "\u25CC  Estrazione annullata\n\u2713  0 estratti   \u29C9  0 copiati\n\u2022  nessun errore", OK_C},
        {"EN", true, 1, 0, 1,
         "\u25CC  Extraction cancelled\n\u2713  1 extracted   \u29C9  0 copied\n\u26A0  1 with errors (see report)",
         ERR_C},
    };
    // One window serves all the cases, as no run is started: made-up results go straight to the
    // view. That also checks that each one fully replaces the text and colour of the one before.
    ZoMirelApp& app = finestra();
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.atteso);
        app._on_lang(caso.lang);
        RisultatoEstrazione risultato;
        risultato.annullato = caso.annullato;
        risultato.estratti = caso.estratti;
        risultato.copiati = caso.copiati;
        risultato.errori = caso.errori;
        app._show_result(risultato);
        EXPECT_EQ(testo(widget_di<QLabel>(app, "lbl_res")), caso.atteso);
        EXPECT_EQ(colore_testo(widget_di<QLabel>(app, "lbl_res")), colore(caso.colore));
    }
}

// ---- cancelling ----

TEST_F(Corsa, AnnullarePrimaDelPrimoFileFinisceSenzaRigheESenzaAzioniFinali) {
    CartellaTemporanea albero;
    // Listed before the flag is first tested: long enough for the cancel to come first.
    for (int i = 0; i < 2000; ++i) albero.file("c" + std::to_string(i % 40) + "/d" + std::to_string(i) + ".p7m", "x");
    // Opening the output by itself is turned on here, so that the empty list of opened paths at
    // the end shows that a cancelled run skips this step.
    scrivi_preferenze(R"({"eula_accepted": true, "apri_auto": true})");
    ZoMirelApp& app = finestra();
    app._set_dir(albero.percorso());
    app._go();
    // Called right after the start, with no events processed in between, so no progress step can
    // have reached the window yet.
    app._annulla();
    EXPECT_FALSE(widget_di<QPushButton>(app, "btn_cancel")->isEnabled());
    EXPECT_EQ(testo(widget_di<QLabel>(app, "lbl_fn")), "Estrazione annullata");
    ASSERT_TRUE(attendi([&] { return !app._elaborando; }));

    // Being cancelled is an outcome, not a failure: there is a result, although it has no rows.
    ASSERT_TRUE(app._result.has_value());
    EXPECT_TRUE(app._result->annullato);
    EXPECT_TRUE(app._result->righe.empty());
    EXPECT_TRUE(testo(widget_di<QLabel>(app, "lbl_res")).starts_with("\u25CC  Estrazione annullata\n"));
    EXPECT_EQ(suoni(), 0);
    EXPECT_TRUE(notifiche().empty());
    EXPECT_TRUE(aperti().empty());
    EXPECT_EQ(quante_volte(messaggi_del_log(), "Estrazione OK: estratti=0 copiati=0 errori=0 annullato=True"), 1);
}

TEST_F(Corsa, AnnullareDuranteUnFileFinisceQuelFileENonNeIniziaAltri) {
    constexpr std::uint64_t DIMENSIONE = 64u << 20;
    CartellaTemporanea albero;
    // The order matters: a small file whose step triggers the cancel, two large ones that give it
    // time to arrive, and a last one that must not be started.
    const sfs::path primo = albero.file("primo.txt.p7m", busta_piccola());
    const sfs::path grande1 = albero / "grande1.bin.p7m";
    const sfs::path grande2 = albero / "grande2.bin.p7m";
    scrivi_busta_grande(grande1, DIMENSIONE);
    scrivi_busta_grande(grande2, DIMENSIONE);
    const sfs::path dopo = albero.file("dopo.txt.p7m", busta_piccola());
    scrivi_preferenze(R"({"eula_accepted": true})");
    ZoMirelApp& app = finestra();
    // Chosen as single files, which hands the run this explicit order instead of that of a folder
    // walk.
    app._set_files({primo, grande1, grande2, dopo});
    // The first file's progress step arrives while a large one is written.
    QObject::connect(widget_di<QProgressBar>(app, "prog"), &QProgressBar::valueChanged, [&] { app._annulla(); });
    esegui(app);

    ASSERT_TRUE(app._result.has_value());
    EXPECT_TRUE(app._result->annullato);
    const std::size_t fatti = app._result->righe.size();
    // Two when the cancel is noticed after the first large file, three when the step was handled
    // only while the second was being written. Both are right, so the checks below work with
    // either number.
    ASSERT_TRUE(fatti == 2 || fatti == 3) << fatti;
    const sfs::path uscita = app._result->percorso_uscita;
    for (std::size_t i = 1; i < fatti; ++i) {
        // The full size shows that the file in progress when the cancel came was finished and not
        // cut short.
        EXPECT_EQ(sfs::file_size(uscita / ("grande" + std::to_string(i) + ".bin")), DIMENSIONE);
    }
    EXPECT_FALSE(sfs::exists(uscita / "dopo.txt"));
    // Documents finished before the cancel stay listed and can still be opened.
    EXPECT_EQ(righe_documenti(app).size(), fatti);
    EXPECT_TRUE(testo(widget_di<QLabel>(app, "lbl_res"))
                    .starts_with("\u25CC  Estrazione annullata\n\u2713  " + std::to_string(fatti) + " estratti"));
    EXPECT_TRUE(notifiche().empty());
}

// ---- the output folder ----

TEST_F(Corsa, LaCartellaDiUscitaSegueLaModalitaDiUscita) {
    struct Caso {
        const char* nome;
        const char* out_mode;
        const char* out_dir;   // "@" stands for an existing folder, "!" for a vanished one
        const char* risposta;  // the picker's answer: "" cancels, "@" the chosen folder
        int domande;           // times the picker opens
        bool parte;
        const char* uscita;   // "@" the chosen or saved folder, "=" beside the source
        const char* salvata;  // out_dir afterwards; "@" the chosen folder
    };
    // The modes differ in what they remember: a fixed folder that is missing is asked for once and
    // saved, while the answer to "ask" serves for that run only. An unknown mode behaves like the
    // one beside the source, without asking.
    const Caso casi[] = {
        {"fixed and saved", "fissa", "@", "", 0, true, "@", "@"},
        {"fixed but vanished", "fissa", "!", "@", 1, true, "@", "@"},
        {"fixed, none saved, picker cancelled", "fissa", "", "", 1, false, "", ""},
        {"ask, chosen", "chiedi", "", "@", 1, true, "@", ""},
        {"ask, cancelled", "chiedi", "", "", 1, false, "", ""},
        {"beside", "accanto", "", "@", 0, true, "=", ""},
        {"unknown mode", "altrove", "", "@", 0, true, "=", ""},
    };
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.nome);
        SetUp();
        CartellaTemporanea albero;
        const sfs::path sorgente = albero.cartella("sorgente");
        albero.file("sorgente/a.txt.p7m", busta_piccola());
        const sfs::path scelta = albero.cartella("scelta");
        // Turns the table's signs into paths of this case's own tree, which do not exist when the
        // table is written. Other text, the empty one included, passes unchanged.
        const auto sostituisci = [&](const std::string& valore) {
            if (valore == "@") return scelta.string();
            if (valore == "!") return (albero / "sparita").string();
            return valore;
        };
        nlohmann::json preferenze{{"eula_accepted", true}, {"out_mode", caso.out_mode}};
        // With nothing saved the key is left out altogether instead of being written empty.
        if (*caso.out_dir) preferenze["out_dir"] = sostituisci(caso.out_dir);
        scrivi_preferenze(preferenze.dump());
        std::vector<QString> titoli;
        OpzioniFinestra opzioni = opzioni_di_prova();
        // Each opening is recorded with its title, so that one comparison below checks both the
        // number of questions and their wording.
        opzioni.selettori.cartella_uscita = [&](QWidget*, const QString& titolo) {
            titoli.push_back(titolo);
            return qs(sostituisci(caso.risposta));
        };
        ZoMirelApp& app = finestra(std::move(opzioni));
        app._set_dir(sorgente);
        esegui(app);

        EXPECT_EQ(titoli, std::vector<QString>(caso.domande, QStringLiteral("Scegli la cartella per i file estratti")));
        // A cancelled picker leaves no result, which is how a run that did not start differs from
        // one that found nothing.
        EXPECT_EQ(app._result.has_value(), caso.parte);
        const std::vector<std::string> log = messaggi_del_log();
        const bool avviata = std::any_of(log.begin(), log.end(),
                                         [](const std::string& m) { return m.starts_with("Estrazione avviata"); });
        EXPECT_EQ(avviata, caso.parte);
        if (caso.parte) {
            const bool accanto = std::string(caso.uscita) == "=";
            // A chosen folder is used as it is. Only the place beside the source gets a subfolder
            // of its own.
            EXPECT_EQ(sfs::path(app._result->percorso_uscita), accanto ? sorgente / "ZoMirel_Estratti" : scelta);
            EXPECT_EQ(quante_volte(log, "Estrazione avviata: modo=dir out=" +
                                            (accanto ? std::string("accanto") : scelta.string())),
                      1);
        } else {
            // After a refusal the window is back in its idle view, not in an empty progress view.
            EXPECT_FALSE(widget_di(app, "pf")->isVisibleTo(&app));
            EXPECT_TRUE(widget_di<QLabel>(app, "lbl_idle")->isVisibleTo(&app));
        }
        EXPECT_TRUE(widget_di<QPushButton>(app, "btn_go")->isEnabled());
        EXPECT_EQ(testo(widget_di<QPushButton>(app, "btn_go")), "Estrai tutto");
        EXPECT_EQ(pref_testo(app._prefs, "out_dir"), sostituisci(caso.salvata));
        // The file is parsed again, because the value in memory alone would not show that it was
        // saved.
        EXPECT_EQ(pref_testo(Preferenze(nlohmann::ordered_json::parse(leggi(PREFS_PATH()))), "out_dir"),
                  sostituisci(caso.salvata));
    }
}

// ---- a batch that fails as a whole ----

TEST_F(Corsa, UnaRadiceDiUscitaCheNonSiCreaMostraLErroreESblocca) {
    CartellaTemporanea albero;
    albero.file("sorgente/a.txt.p7m", busta_piccola());
    // The parent of this folder is a regular file, so creating it fails whatever rights the user
    // has.
    const sfs::path sotto_un_file = albero.file("un_file") / "uscita";
    scrivi_preferenze(R"({"eula_accepted": true, "out_mode": "chiedi"})");
    OpzioniFinestra opzioni = opzioni_di_prova();
    opzioni.selettori.cartella_uscita = [&](QWidget*, const QString&) { return qs_percorso(sotto_un_file); };
    ZoMirelApp& app = finestra(std::move(opzioni));
    app._set_dir(albero / "sorgente");
    // Twice on the same window: the second round shows that a failure leaves it able to start
    // again and to fail in the same way.
    for (int volta = 0; volta < 2; ++volta) {
        SCOPED_TRACE(volta);
        esegui(app);
        std::string messaggio;
        for (const std::string& riga : messaggi_del_log()) {
            // The log still holds the first round's line, so the loop keeps the last match. The 19
            // is the length of the prefix.
            if (riga.starts_with("ERRORE estrazione: ")) messaggio = riga.substr(19);
        }
        ASSERT_FALSE(messaggio.empty());
        // Kept as a function because the same view has to be found again after the language and
        // the accent have changed. The message itself is not translated.
        const auto vista_errore = [&] {
            EXPECT_EQ(testo(widget_di<QLabel>(app, "lbl_res")), "\u26A0  " + messaggio);
            EXPECT_EQ(colore_testo(widget_di<QLabel>(app, "lbl_res")), colore(ERR_C));
            EXPECT_TRUE(pulsanti_di(widget_di(app, "btn_row")).empty());
            EXPECT_FALSE(widget_di<QScrollArea>(app, "docs_list")->isVisibleTo(&app));
            EXPECT_TRUE(widget_di(app, "rf")->isVisibleTo(&app));
        };
        vista_errore();
        EXPECT_FALSE(app._result.has_value());
        EXPECT_TRUE(widget_di<QPushButton>(app, "btn_go")->isEnabled());
        EXPECT_EQ(testo(widget_di<QPushButton>(app, "btn_go")), "Estrai tutto");
        EXPECT_TRUE(widget_di<QPushButton>(app, "btn_file")->isEnabled());
        EXPECT_TRUE(widget_di<QPushButton>(app, "btn_dir")->isEnabled());
        EXPECT_TRUE(widget_di<QPushButton>(app, "btn_clear")->isEnabled());
        EXPECT_EQ(suoni(), 0);
        // Language and accent leave the error view as it is.
        app._on_lang("EN");
        app._set_accent(3);
        vista_errore();
        EXPECT_EQ(testo(widget_di<QPushButton>(app, "btn_go")), "Extract all");
        // Back to Italian, since the next round expects the Italian caption of the start button.
        app._on_lang("IT");
    }
}

// ---- finishing actions and re-rendering ----

TEST_F(Corsa, LeImpostazioniCambiateDuranteLaCorsaDecidonoLeAzioniFinali) {
    CartellaTemporanea albero;
    // A document of 64 MiB keeps the run busy while the settings below are changed.
    scrivi_busta_grande(albero / "grande.bin.p7m", 64u << 20);
    scrivi_preferenze(R"({"eula_accepted": true, "suono": true, "notifica": true, "apri_auto": false})");
    ZoMirelApp& app = finestra();
    app._set_dir(albero.percorso());
    app._go();
    // These values contradict the file written above, so the outcome tells whether they are read
    // at the start or at the end of the run.
    app._prefs.imposta("suono", false);
    app._prefs.imposta("apri_auto", true);
    app._on_lang("EN");
    // The progress view stays; the start button reads busy in English.
    EXPECT_TRUE(widget_di(app, "pf")->isVisibleTo(&app));
    EXPECT_FALSE(widget_di(app, "rf")->isVisibleTo(&app));
    EXPECT_FALSE(widget_di<QPushButton>(app, "btn_go")->isEnabled());
    // The button is translated without being released: the language change must keep the state of
    // the run.
    EXPECT_EQ(testo(widget_di<QPushButton>(app, "btn_go")), "Processing\u2026");
    ASSERT_TRUE(attendi([&] { return !app._elaborando; }));

    ASSERT_TRUE(app._result.has_value());
    EXPECT_EQ(suoni(), 0);
    // The notification comes in the language chosen during the run, like the other finishing
    // actions, which follow the new values.
    EXPECT_EQ(notifiche(), (std::vector<std::pair<std::string, std::string>>{{"ZoMirel", "1 extracted"}}));
    EXPECT_EQ(aperti(), std::vector<sfs::path>{app._result->percorso_uscita});
}

TEST_F(Corsa, LinguaEAccentoRicostruisconoLaVistaDelRisultato) {
    CartellaTemporanea albero;
    albero.file("fattura.xml", FATTURA);
    albero.file("a.txt.p7m", busta_piccola());
    scrivi_preferenze(R"({"eula_accepted": true})");
    ZoMirelApp& app = finestra();
    app._set_dir(albero.percorso());
    esegui(app);

    app._on_lang("EN");
    EXPECT_EQ(testo(widget_di<QLabel>(app, "lbl_res")), "\u2713  1 extracted   \u29C9  1 copied\n\u2022  no errors");
    EXPECT_EQ(testi_di(pulsanti_di(widget_di(app, "btn_row"))),
              (std::vector<std::string>{"Open output", "Open source", "Report", "PDF report"}));
    std::vector<std::string> azioni;
    for (const RigaDocumento* riga : righe_documenti(app)) azioni.push_back(riga->text().toStdString());
    // Sorted because the order of the two rows is not what this test is about.
    std::sort(azioni.begin(), azioni.end());
    EXPECT_EQ(azioni, (std::vector<std::string>{"Open", "Preview"}));

    // Primary and preview buttons wear the new accent.
    app._set_accent(3);
    const QColor accento = colore(ACCENT_PALETTE[3].colore);
    // Fetched after the accent change, so that the colours are read from the buttons now in the
    // row.
    QPushButton* primario = pulsanti_di(widget_di(app, "btn_row")).front();
    EXPECT_EQ(fondo_pulsante(primario, primario->rect()), accento);
    for (RigaDocumento* riga : righe_documenti(app)) {
        // Compares two truths, so it works both ways: a preview button must have the accent, and
        // an open button must not.
        EXPECT_EQ(fondo_pulsante(riga, riga->area_pulsante()) == accento, riga->text() == QStringLiteral("Preview"))
            << riga->nome().toStdString();
    }
}

// Every row of the list at its own height, however many there are.
void righe_intere(ZoMirelApp& app) {
    // Heights are settled only when the pending layout events have run; read earlier, they could
    // be those of an unfinished layout.
    QApplication::processEvents();
    const std::vector<RigaDocumento*> righe = righe_documenti(app);
    // Eight copied notes and one extracted document. The count is fatal, because an empty list
    // would pass the loop without checking anything.
    ASSERT_EQ(righe.size(), 9u);
    for (const RigaDocumento* riga : righe) {
        EXPECT_EQ(riga->height(), riga->sizeHint().height()) << riga->nome().toStdString();
    }
}

TEST_F(Corsa, UnElencoRicostruitoTieneLeRigheInteroEScorre) {
    CartellaTemporanea albero;
    for (int i = 0; i < 8; ++i) {
        albero.file("nota" + std::to_string(i) + ".txt");
    }
    albero.file("a.txt.p7m", busta_piccola());
    scrivi_preferenze(R"({"eula_accepted": true})");
    ZoMirelApp& app = finestra();
    app._set_dir(albero.percorso());
    esegui(app);
    righe_intere(app);
    // A change of language and one of accent each rebuild the list, and the heights are measured
    // again after both.
    app._on_lang("EN");
    righe_intere(app);
    app._set_accent(2);
    righe_intere(app);
}

// ---- closing during a run ----

TEST_F(Corsa, ChiudereDuranteUnaCorsaAttendeIlDocumentoInScrittura) {
    // Large enough for the window to be closed while the document is still being written.
    constexpr std::uint64_t DIMENSIONE = 300u << 20;
    CartellaTemporanea albero;
    const sfs::path grande = albero / "grande.bin.p7m";
    scrivi_busta_grande(grande, DIMENSIONE);
    const sfs::path dopo = albero.file("dopo.txt.p7m", busta_piccola());
    // The fixed output folder exists and is empty beforehand, so the first entry in it shows that
    // writing has begun.
    const sfs::path uscita = albero.cartella("uscita");
    scrivi_preferenze(
        nlohmann::json{{"eula_accepted", true}, {"out_mode", "fissa"}, {"out_dir", testo_percorso(uscita)}}.dump());
    ZoMirelApp& app = finestra();
    app._set_files({grande, dopo});
    app._go();
    // A document is written under a temporary name until it is whole.
    ASSERT_TRUE(attendi([&] { return !sfs::is_empty(uscita); }));

    app.close();
    // Closing is put off, not refused: the window stays until the document is complete and then
    // goes by itself, with no second request.
    EXPECT_TRUE(app.isVisible());
    ASSERT_TRUE(attendi([&] { return !app.isVisible(); }));
    // The moment the window is gone the program may end: what is there is whole.
    std::vector<sfs::path> scritti;
    for (const auto& voce : sfs::directory_iterator(uscita)) scritti.push_back(voce.path().filename());
    // The exact list excludes both a leftover temporary name and the second document, which must
    // not be started once closing was asked for.
    EXPECT_EQ(scritti, std::vector<sfs::path>{"grande.bin"});
    EXPECT_EQ(sfs::file_size(uscita / "grande.bin"), DIMENSIONE);
    EXPECT_FALSE(app._elaborando);
    // Closing counts as cancelling, and the finished document is still reported in the log.
    EXPECT_EQ(quante_volte(messaggi_del_log(), "Estrazione OK: estratti=1 copiati=0 errori=0 annullato=True"), 1);
}

}  // namespace
}  // namespace zomirel::prova

namespace zomirel::prova {
namespace {

// The widget as the window paints it, over what lies behind it.
QImage come_dipinto(ZoMirelApp& app, QWidget* widget) {
    // The picture is taken of the window and cut to the widget, because a picture of the widget
    // alone would lack the drop zone that shows through a transparent button.
    return app.grab(QRect(widget->mapTo(&app, QPoint(0, 0)), widget->size())).toImage();
}

// The darkest lightness of the image: its text's, where there is text.
int piu_scuro(const QImage& immagine) {
    // Starts at the highest lightness, so an empty image would give 255 and pass the checks that
    // ask for nothing dark.
    int minima = 255;
    for (int y = 0; y < immagine.height(); ++y) {
        for (int x = 0; x < immagine.width(); ++x) {
            minima = std::min(minima, immagine.pixelColor(x, y).lightness());
        }
    }
    return minima;
}

TEST_F(Corsa, IComandiDiSceltaBloccatiSembranoDisattiviEPoiTornanoComeErano) {
    const CartellaTemporanea albero;
    scrivi_preferenze(R"({"recenti": ["/tmp"]})");
    ZoMirelApp& app = finestra();
    app._set_dir(albero.percorso());
    QCoreApplication::processEvents();
    // Taken while the controls are free, for comparison after they are released. The point lies
    // near the left edge, inside the border and clear of the caption.
    const QColor file_libero = come_dipinto(app, widget_di<QPushButton>(app, "btn_file")).pixelColor(5, 17);

    // Called directly and without a run, so the looks are checked in a state that does not change
    // meanwhile.
    app._blocca_controlli(true);
    for (QPushButton* pulsante : {widget_di<QPushButton>(app, "btn_file"), widget_di<QPushButton>(app, "btn_dir"),
                                  widget_di<QPushButton>(app, "btn_clear"), widget_di<QPushButton>(app, "btn_rec")}) {
        SCOPED_TRACE(pulsante->text().toStdString());
        ASSERT_FALSE(pulsante->isEnabled());
        const QImage immagine = come_dipinto(app, pulsante);
        // Inside the border: the drop zone's own fill shows through.
        EXPECT_EQ(immagine.pixelColor(5, immagine.height() / 2), colore(CARD2.chiaro));
        // The outermost column is the border, which must remain when the fill is gone.
        EXPECT_EQ(immagine.pixelColor(0, immagine.height() / 2), colore(CARD_B.chiaro));
        // A caption in its normal, darker colour would fall below this bound. The 8 leaves some
        // room for how the text is drawn.
        EXPECT_GE(piu_scuro(immagine), colore(MUTED.chiaro).lightness() - 8);
    }

    app._blocca_controlli(false);
    EXPECT_EQ(file_libero, colore(app._accent));
    // Releasing must bring back the filled look exactly, not only make the button usable again.
    EXPECT_EQ(come_dipinto(app, widget_di<QPushButton>(app, "btn_file")).pixelColor(5, 17), file_libero);
    EXPECT_EQ(come_dipinto(app, widget_di<QPushButton>(app, "btn_clear")).pixelColor(5, 17), colore(SOFT.chiaro));
}

}  // namespace
}  // namespace zomirel::prova

namespace zomirel::prova {
namespace {

TEST_F(Corsa, OgniBottoneDelRisultatoLasciaSpazioAttornoAlTestoInEntrambeLeLingue) {
    ZoMirelApp& app = finestra();
    for (const char* lingua : {"IT", "EN"}) {
        app._on_lang(lingua);
        // An empty result is enough, since the four buttons appear whatever was found.
        app._show_result(RisultatoEstrazione{});
        const QList<QPushButton*> pulsanti = widget_di(app, "btn_row")->findChildren<QPushButton*>();
        ASSERT_EQ(pulsanti.size(), 4);
        for (QPushButton* pulsante : pulsanti) {
            const int testo = pulsante->fontMetrics().horizontalAdvance(pulsante->text());
            // At least six pixels on either side of a centred caption. A button 74 wide therefore
            // has room for 62 of text, which a longer translation must not exceed.
            EXPECT_GE(pulsante->width() - testo, 2 * 6) << pulsante->text().toStdString() << " " << pulsante->width();
        }
    }
}

TEST_F(Corsa, LElencoDeiDocumentiScorreConUnaBarraSottileArrotondataSenzaFrecce) {
    // The paths need not exist: showing the list does not require opening the documents. Forty
    // rows are more than the list can show at once, which brings up its scroll bar.
    RisultatoEstrazione risultato;
    for (int i = 0; i < 40; ++i) {
        RigaRisultato riga;
        riga.stato = Stato::COPIATO;
        riga.out_path = "/tmp/d" + std::to_string(i) + ".txt";
        risultato.righe.push_back(riga);
    }
    ZoMirelApp& app = finestra();
    app._show_result(risultato);
    QCoreApplication::processEvents();
    QScrollBar* barra = widget_di<QScrollArea>(app, "docs_list")->verticalScrollBar();
    // Fatal, because the width and the colours of a hidden bar would say nothing about how it
    // looks.
    ASSERT_TRUE(barra->isVisible());
    EXPECT_EQ(barra->width(), 8);
    // No arrows: nothing in it darker than the muted text.
    EXPECT_GE(piu_scuro(come_dipinto(app, barra)), colore(MUTED.chiaro).lightness() - 8);
}

}  // namespace
}  // namespace zomirel::prova
