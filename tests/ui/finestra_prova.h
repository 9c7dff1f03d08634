#pragma once
// What the main window's tests share: a temporary home folder made before
// anything resolves it, so no test touches the user's own preferences or
// log; a window built for tests; the log.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "engine/piattaforma.h"
#include "services/home.h"
#include "services/log.h"
#include "tests/support/cartella_temporanea.h"
#include "tests/support/file_prova.h"
#include "tests/support/home_temporanea.h"
#include "tests/support/porta_chiusa.h"
#include "services/preferenze.h"
#include "ui/finestra/finestra.h"
#include "ui/finestra/zona_trascinamento.h"
#include "ui/aspetto/stile.h"
#include "ui/contenuti/testi.h"

// Readable values in the failure messages.
inline void PrintTo(const QColor& colore, std::ostream* uscita) {
    *uscita << colore.name(QColor::HexArgb).toStdString();
}
inline void PrintTo(const QPoint& punto, std::ostream* uscita) {
    *uscita << "(" << punto.x() << ", " << punto.y() << ")";
}
inline void PrintTo(const QSize& dimensione, std::ostream* uscita) {
    *uscita << dimensione.width() << "x" << dimensione.height();
}

namespace zomirel::prova {

inline const HomeTemporanea home_temporanea;

// Removes the preferences file and the log, for a clean start.
inline void svuota_home() {
    svuota(home_temporanea);
}

// The messages of the log, split at the platform's line end, without their dates.
inline std::vector<std::string> messaggi_del_log() {
    const std::string testo = leggi(LOG_PATH());
    std::vector<std::string> messaggi;
    for (std::size_t inizio = 0; inizio < testo.size();) {
        const std::size_t fine = std::min(testo.find(FINE_RIGA, inizio), testo.size());
        const std::string riga = testo.substr(inizio, fine - inizio);
        inizio = fine + FINE_RIGA.size();
        const auto fine_data = riga.starts_with('[') ? riga.find("] ") : std::string::npos;
        messaggi.push_back(fine_data == std::string::npos ? riga : riga.substr(fine_data + 2));
    }
    return messaggi;
}

inline long long quante_volte(const std::vector<std::string>& messaggi, const std::string& messaggio) {
    return std::count(messaggi.begin(), messaggi.end(), messaggio);
}

// A label's text colour as it is painted.
inline QColor colore_testo(QLabel* etichetta) {
    etichetta->ensurePolished();
    return etichetta->palette().color(QPalette::WindowText);
}

// What the window handed to the desktop, as the tests' fake desktop records
// it. The worker thread reaches it too, hence the lock.
struct ChiamateScrivania {
    std::mutex blocco;
    std::vector<std::filesystem::path> aperti;
    std::vector<std::string> indirizzi;
    std::vector<std::thread::id> fili_indirizzi;  // the thread of each address handed over
    std::vector<std::pair<std::string, std::string>> notifiche;
    int suoni = 0;

    void azzera() {
        std::lock_guard<std::mutex> chiave(blocco);
        aperti.clear();
        indirizzi.clear();
        fili_indirizzi.clear();
        notifiche.clear();
        suoni = 0;
    }
};
inline ChiamateScrivania scrivania_finta;

inline Scrivania scrivania_di_prova() {
    return {
        .apri =
            [](const std::filesystem::path& percorso) {
                std::lock_guard<std::mutex> chiave(scrivania_finta.blocco);
                scrivania_finta.aperti.push_back(percorso);
            },
        .apri_indirizzo =
            [](const std::string& indirizzo) {
                std::lock_guard<std::mutex> chiave(scrivania_finta.blocco);
                scrivania_finta.indirizzi.push_back(indirizzo);
                scrivania_finta.fili_indirizzi.push_back(std::this_thread::get_id());
            },
        .notifica =
            [](const std::string& titolo, const std::string& messaggio) {
                std::lock_guard<std::mutex> chiave(scrivania_finta.blocco);
                scrivania_finta.notifiche.emplace_back(titolo, messaggio);
            },
        .suono =
            [] {
                std::lock_guard<std::mutex> chiave(scrivania_finta.blocco);
                ++scrivania_finta.suoni;
            },
    };
}

// Options that keep a window off the network, out of real dialogs and away
// from the desktop: the update check knocks on a closed loopback port, the
// pickers answer "cancelled", the hand-offs are recorded in scrivania_finta.
// No terms or what's-new step follows the start (the tests of that step
// turn it on), and ending the program fails the test.
inline OpzioniFinestra opzioni_di_prova() {
    OpzioniFinestra opzioni;
    opzioni.aggiornamenti.indirizzo = "https://127.0.0.1:" + std::to_string(porta_chiusa()) + "/zomirel-version.json";
    opzioni.aggiornamenti.attesa_connessione = std::chrono::milliseconds(2000);
    opzioni.selettori.file = [](QWidget*, const QString&, const std::vector<FiltroFile>&) { return QStringList(); };
    opzioni.selettori.cartella = [](QWidget*) { return QString(); };
    opzioni.selettori.cartella_uscita = [](QWidget*, const QString&) { return QString(); };
    opzioni.scrivania = scrivania_di_prova();
    opzioni.termini_e_novita = false;
    opzioni.termina = [] { ADD_FAILURE() << "the window ended the program"; };
    return opzioni;
}

// Processes events until `condizione` holds; false after five seconds.
inline bool attendi(const std::function<bool()>& condizione) {
    return QTest::qWaitFor(condizione, 5000);
}

// The preferences file as saved; null when there is none.
inline nlohmann::ordered_json preferenze_salvate() {
    if (!std::filesystem::exists(PREFS_PATH())) {
        return nullptr;
    }
    return nlohmann::ordered_json::parse(leggi(PREFS_PATH()));
}

// The window's widget that the layout named `nome` (after the member that
// holds it), as a `W`; the test fails when there is none.
template <typename W = QWidget>
W* widget_di(const QWidget& finestra, const QString& nome) {
    W* trovato = finestra.findChild<W*>(nome);
    if (trovato == nullptr) {
        ADD_FAILURE() << "the window has no widget " << nome.toStdString();
    }
    return trovato;
}

// The drop zone.
inline ZonaTrascinamento& zona(const QWidget& finestra) {
    return *widget_di<ZonaTrascinamento>(finestra, QStringLiteral("dz"));
}

// The palette button at `indice`.
inline QPushButton* pulsante_accento(const QWidget& finestra, int indice) {
    return widget_di<QPushButton>(finestra, QStringLiteral("accento_%1").arg(indice));
}

// The window's open dialog of kind `D`, or null; a closed one is gone by
// the time events have been processed.
template <typename D>
D* dialogo_aperto(ZoMirelApp& app) {
    for (D* dialogo : app.findChildren<D*>()) {
        if (dialogo->isVisible()) {
            return dialogo;
        }
    }
    return nullptr;
}

// An electronic invoice as the analysis recognises one: an ".xml" whose
// first bytes name FatturaElettronica.
inline constexpr std::string_view FATTURA =
    "<?xml version=\"1.0\"?><p:FatturaElettronica versione=\"FPR12\"></p:FatturaElettronica>";

// Each test starts from an empty home folder, optionally with a
// preferences file, and builds its window with `finestra()`.
class ConFinestra : public ::testing::Test {
protected:
    void SetUp() override {
        svuota_home();
        scrivania_finta.azzera();
    }

    void scrivi_preferenze(std::string_view json) { scrivi(PREFS_PATH(), json); }

    // The window, once its update check has failed on the closed port, so
    // that its log line comes before whatever the test logs.
    ZoMirelApp& finestra(OpzioniFinestra opzioni = opzioni_di_prova()) {
        finestra_.reset();
        const long long prima = controlli_falliti();
        finestra_ = std::make_unique<ZoMirelApp>(std::move(opzioni));
        EXPECT_TRUE(attendi([&] { return controlli_falliti() > prima; }));
        return *finestra_;
    }

    static long long controlli_falliti() {
        const std::vector<std::string> messaggi = messaggi_del_log();
        return std::count_if(messaggi.begin(), messaggi.end(), [](const std::string& messaggio) {
            return messaggio.starts_with("Controllo aggiornamenti fallito (https://127.0.0.1:");
        });
    }

    std::unique_ptr<ZoMirelApp> finestra_;
};

}  // namespace zomirel::prova
