// The extraction run started from the window, against the command-line
// tool on the same tree in the same process of measurement:
//   misura_finestra SORGENTE ZOMIREL_ESTRAI [RIPETIZIONI]
// Each repetition runs the tool (a child process: wall time, and peak
// memory from GNU time) and then the window (from _go until the result view is shown),
// alternating, after one warm-up of each; every run writes to a fresh
// output folder, removed afterwards. It also times the longest gap between
// two turns of the window's event loop during its runs, and the result view
// rebuilt for the held result (300 document rows). Prints medians.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include "ui/finestra/finestra.h"

extern char** environ;

namespace {

namespace sfs = std::filesystem;
using Orologio = std::chrono::steady_clock;

double secondi(Orologio::duration durata) {
    return std::chrono::duration<double>(durata).count();
}

double mediana(std::vector<double> valori) {
    std::sort(valori.begin(), valori.end());
    const std::size_t n = valori.size();
    return n % 2 ? valori[n / 2] : (valori[n / 2 - 1] + valori[n / 2]) / 2;
}

struct Misura {
    double secondi = 0;
    long rss_kib = 0;
};

// The tool over `sorgente` into `uscita`, as its own process under GNU time:
// a child spawned from this process would report this process's peak memory
// as its own, since the peak survives exec.
Misura esegui_cli(const std::string& cli, const sfs::path& sorgente, const sfs::path& uscita,
                  const sfs::path& file_rss) {
    std::vector<std::string> argomenti{"/usr/bin/time",   "-f", "%M",    "-o",
                                       file_rss.string(), cli,  "--out", uscita.string(),
                                       sorgente.string()};
    std::vector<char*> argv;
    for (std::string& a : argomenti) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t azioni;
    posix_spawn_file_actions_init(&azioni);
    posix_spawn_file_actions_addopen(&azioni, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto inizio = Orologio::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &azioni, nullptr, argv.data(), environ) != 0) {
        std::cerr << "impossibile avviare /usr/bin/time\n";
        std::exit(1);
    }
    int stato = 0;
    waitpid(pid, &stato, 0);
    const auto fine = Orologio::now();
    posix_spawn_file_actions_destroy(&azioni);
    if (!WIFEXITED(stato) || WEXITSTATUS(stato) != 0) {
        std::cerr << "lo strumento non è riuscito (" << stato << ")\n";
        std::exit(1);
    }
    long rss_kib = 0;
    std::ifstream(file_rss) >> rss_kib;
    return {secondi(fine - inizio), rss_kib};
}

struct MisuraFinestra {
    double secondi = 0;
    double pausa_massima = 0;  // longest gap between two turns of the loop
};

// One run from the start button's action to the result view, with a zero
// timer that fires once per turn of the event loop.
MisuraFinestra esegui_finestra(zomirel::ZoMirelApp& app) {
    MisuraFinestra misura;
    const QWidget* vista_risultato = app.findChild<QWidget*>(QStringLiteral("rf"));
    QEventLoop ciclo;
    QTimer giro;
    giro.setInterval(0);
    auto ultimo = Orologio::now();
    QObject::connect(&giro, &QTimer::timeout, [&] {
        const auto ora = Orologio::now();
        misura.pausa_massima = std::max(misura.pausa_massima, secondi(ora - ultimo));
        ultimo = ora;
        if (app._result && vista_risultato->isVisible()) ciclo.quit();
    });
    const auto inizio = Orologio::now();
    app._go();
    ultimo = Orologio::now();
    giro.start();
    ciclo.exec();
    misura.secondi = secondi(Orologio::now() - inizio);
    giro.stop();
    // The end step, posted right after the result view.
    while (app._elaborando) QApplication::processEvents();
    return misura;
}

long rss_massimo_kib() {
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return uso.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "uso: misura_finestra SORGENTE ZOMIREL_ESTRAI [RIPETIZIONI]\n";
        return 2;
    }
    const sfs::path sorgente = sfs::absolute(argv[1]);
    const std::string cli = argv[2];
    const int ripetizioni = argc > 3 ? std::atoi(argv[3]) : 5;
    // A home of its own, before anything reads the preferences or the log.
    char modello[] = "/tmp/zomirel-bench-finestra.XXXXXX";
    const sfs::path lavoro = mkdtemp(modello);
    setenv("HOME", lavoro.c_str(), 1);
    std::ofstream(lavoro / ".zomirel.json")
        << R"({"eula_accepted": true, "out_mode": "chiedi", "suono": false, "notifica": false})";
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication applicazione(argc, argv);

    sfs::path uscita;
    zomirel::OpzioniFinestra opzioni;
    opzioni.aggiornamenti.indirizzo = "https://127.0.0.1:9/zomirel-version.json";
    opzioni.selettori.cartella_uscita = [&](QWidget*, const QString&) { return QString::fromStdString(uscita); };
    opzioni.scrivania = {.apri = [](const sfs::path&) {},
                         .apri_indirizzo = [](const std::string&) {},
                         .notifica = [](const std::string&, const std::string&) {},
                         .suono = [] {}};
    zomirel::ZoMirelApp app(std::move(opzioni));
    app._set_dir(sorgente);

    std::vector<double> tempi_cli, tempi_finestra, pause, viste;
    long rss_cli = 0;
    for (int giro = 0; giro <= ripetizioni; ++giro) {
        uscita = lavoro / "uscita";
        sfs::remove_all(uscita);
        sync();
        const Misura m_cli = esegui_cli(cli, sorgente, uscita, lavoro / "rss");
        sfs::remove_all(uscita);
        sync();
        const MisuraFinestra m_finestra = esegui_finestra(app);
        const auto inizio_vista = Orologio::now();
        app._show_result(*app._result);
        const double vista = secondi(Orologio::now() - inizio_vista);
        sfs::remove_all(uscita);
        if (giro == 0) continue;  // warm-up
        tempi_cli.push_back(m_cli.secondi);
        tempi_finestra.push_back(m_finestra.secondi);
        pause.push_back(m_finestra.pausa_massima);
        viste.push_back(vista);
        rss_cli = std::max(rss_cli, m_cli.rss_kib);
    }
    std::printf("file: %zu, ripetizioni: %d (mediane)\n", app._result->righe.size(), ripetizioni);
    std::printf("strumento a riga di comando      %8.3f s\n", mediana(tempi_cli));
    std::printf("finestra, da _go al risultato    %8.3f s   rapporto %.2f (obiettivo <= 1.3)\n",
                mediana(tempi_finestra), mediana(tempi_finestra) / mediana(tempi_cli));
    std::printf("pausa massima del ciclo eventi   %8.1f ms  (peggiore %.1f ms; obiettivo < 50)\n",
                1000 * mediana(pause), 1000 * *std::max_element(pause.begin(), pause.end()));
    std::printf("vista del risultato (300 righe)  %8.1f ms  (obiettivo < 100)\n", 1000 * mediana(viste));
    std::printf("RSS massimo: finestra %.1f MiB, strumento %.1f MiB, differenza %.1f MiB (obiettivo <= 40)\n",
                rss_massimo_kib() / 1024.0, rss_cli / 1024.0, (rss_massimo_kib() - rss_cli) / 1024.0);
    sfs::remove_all(lavoro);
    return 0;
}
