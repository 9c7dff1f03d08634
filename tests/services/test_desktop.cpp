/*
 * Checks desktop notifications and address opening with a private D-Bus daemon and a Qt
 * application shared by the whole process. AmbienteDesktop starts the bus, exports its address and
 * then creates the application, in that order, so that Qt finds the private bus. Notification
 * tests register a recording service on it, call _notifica from a worker thread while the main
 * thread delivers events, and inspect the recorded messages. The address test replaces Qt's URL
 * handlers instead and needs no service.
 */
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QObject>
#include <QUrl>

#include <gtest/gtest.h>

#include "services/desktop.h"
#include "services/home.h"
#include "services/log.h"
#include "tests/services/supporto.h"

// POSIX leaves this declaration to the program; posix_spawnp below uses it to pass the environment
// on to the daemon.
extern char** environ;

namespace zomirel {
namespace {

using namespace std::chrono_literals;

// A message bus of the test's own: dbus-daemon with a configuration that
// lets everyone send, receive and own names, and activates no service.
class BusPrivato {
public:
    // Returns once the daemon has printed its address, so clients can connect straight away. If
    // the daemon ends without printing one, indirizzo_ stays empty and the environment's SetUp
    // reports it.
    explicit BusPrivato(const std::filesystem::path& cartella) {
        const std::filesystem::path configurazione = cartella / "bus.conf";
        prova::scrivi(configurazione,
                      "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                      " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                      "<busconfig><type>session</type><listen>unix:dir=" +
                          cartella.string() +
                          "</listen>"
                          "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                          "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n");
        int tubo[2];
        // O_CLOEXEC keeps both pipe ends from leaking into the daemon. The copy that dup2 makes on
        // its standard output does not carry the flag, so that one stays open.
        if (pipe2(tubo, O_CLOEXEC) != 0) {
            std::abort();
        }
        posix_spawn_file_actions_t azioni;
        posix_spawn_file_actions_init(&azioni);
        posix_spawn_file_actions_adddup2(&azioni, tubo[1], STDOUT_FILENO);
        // argv needs writable character pointers and points into these strings, which therefore
        // have to outlive the spawn call.
        std::string argomenti[] = {"dbus-daemon", "--config-file=" + configurazione.string(), "--nofork", "--nopidfile",
                                   "--print-address=1"};
        char* argv[] = {argomenti[0].data(), argomenti[1].data(), argomenti[2].data(),
                        argomenti[3].data(), argomenti[4].data(), nullptr};
        const int errore = posix_spawnp(&pid_, "dbus-daemon", &azioni, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&azioni);
        // While this process held a write end, the read below could not see end of file, and a
        // daemon that died early would hang the tests.
        close(tubo[1]);
        if (errore != 0) {
            std::abort();
        }
        // Reads one byte at a time up to the line break, which is left out of the address.
        for (char c = 0; read(tubo[0], &c, 1) == 1 && c != '\n';) {
            indirizzo_ += c;
        }
        close(tubo[0]);
    }
    ~BusPrivato() {
        kill(pid_, SIGTERM);
        // Waiting collects the exit status, so no zombie is left and the daemon is gone when the
        // destructor returns.
        waitpid(pid_, nullptr, 0);
    }
    BusPrivato(const BusPrivato&) = delete;
    BusPrivato& operator=(const BusPrivato&) = delete;

    const std::string& indirizzo() const { return indirizzo_; }

private:
    pid_t pid_ = 0;
    std::string indirizzo_;
};

// The private bus and the application, made once per process before
// anything opens the session bus.
class AmbienteDesktop : public ::testing::Environment {
public:
    void SetUp() override {
        bus_ = std::make_unique<BusPrivato>(cartella_home());
        ASSERT_FALSE(bus_->indirizzo().empty());
        // The bus address is replaced even when one is set, which keeps notifications off the
        // user's desktop. The next two variables, with a final 0, only fill in missing values; the
        // offscreen platform needs no display.
        setenv("DBUS_SESSION_BUS_ADDRESS", bus_->indirizzo().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("XDG_RUNTIME_DIR", cartella_home().c_str(), 0);
        // QGuiApplication keeps a reference to argc and uses argv for its whole life, so these
        // must be static like the application.
        static int argc = 1;
        static char nome[] = "test_services_desktop";
        static char* argv[] = {nome, nullptr};
        static QGuiApplication applicazione(argc, argv);
    }
    void TearDown() override { bus_.reset(); }

    static const std::string& indirizzo() { return bus_->indirizzo(); }

private:
    // Static so that fixtures can reach the address without an instance; it is valid only between
    // SetUp and TearDown.
    static inline std::unique_ptr<BusPrivato> bus_;
};

// GoogleTest takes ownership of the object. Registration happens during static initialisation
// because it must precede the running of the tests.
const auto* const ambiente = ::testing::AddGlobalTestEnvironment(new AmbienteDesktop);

// Stands in for the desktop's notification daemon and records each call.
class ServizioNotifiche : public QDBusVirtualObject {
public:
    explicit ServizioNotifiche(bool risponde) : risponde_(risponde) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& messaggio, const QDBusConnection& connessione) override {
        {
            // The lock covers only the append and is released before the reply goes out. ricevuti
            // takes the same lock and returns a copy, so callers can read it without holding
            // anything.
            const std::lock_guard blocco(blocco_);
            ricevuti_.push_back(messaggio);
        }
        if (risponde_) {
            // The unsigned literal gives the reply the D-Bus type that Notify returns, a 32-bit
            // unsigned identifier.
            connessione.send(messaggio.createReply(QVariant::fromValue(7u)));
        }
        // True marks the message as handled even when no reply was sent. With false, Qt would
        // answer with an error and the caller would not be left waiting, which is what the silent
        // service is for.
        return true;
    }

    std::vector<QDBusMessage> ricevuti() const {
        const std::lock_guard blocco(blocco_);
        return ricevuti_;
    }

private:
    const bool risponde_;
    mutable std::mutex blocco_;
    std::vector<QDBusMessage> ricevuti_;
};

// Runs `lavoro` on a thread of its own, as the extraction worker would,
// while this thread delivers Qt's events. Returns how long it took.
std::chrono::steady_clock::duration dal_thread_di_lavoro(const std::function<void()>& lavoro) {
    const auto inizio = std::chrono::steady_clock::now();
    std::atomic<bool> finito = false;
    std::thread filo([&] {
        lavoro();
        finito = true;
    });
    // The recording service lives on this thread, so its messages are delivered only while events
    // are processed. A plain join would leave _notifica without an answer.
    while (!finito) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(1ms);
    }
    filo.join();
    return std::chrono::steady_clock::now() - inizio;
}

class Notifica_ : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::remove(LOG_PATH()); }

    void TearDown() override {
        // The name and the object are withdrawn while servizio_ still exists, since the fixture's
        // members are destroyed after TearDown. Tests that started no service have nothing to
        // withdraw.
        if (servizio_) {
            QDBusConnection connessione(NOME_CONNESSIONE);
            connessione.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
            connessione.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
            QDBusConnection::disconnectFromBus(NOME_CONNESSIONE);
        }
    }

    void avvia_servizio(bool risponde) {
        servizio_ = std::make_unique<ServizioNotifiche>(risponde);
        // A connection with its own name makes the service a separate client of the bus instead of
        // sharing Qt's session connection.
        QDBusConnection connessione =
            QDBusConnection::connectToBus(QString::fromStdString(AmbienteDesktop::indirizzo()), NOME_CONNESSIONE);
        ASSERT_TRUE(connessione.isConnected());
        ASSERT_TRUE(connessione.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"),
                                                      servizio_.get()));
        // The name is claimed last, so that whoever finds the service on the bus also finds its
        // object ready.
        ASSERT_TRUE(connessione.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }

    static inline const QString NOME_CONNESSIONE = QStringLiteral("servizio-notifiche-di-prova");
    std::unique_ptr<ServizioNotifiche> servizio_;
};

TEST_F(Notifica_, ChiamaNotifyConNomeDelProgrammaTitoloMessaggioECinqueSecondi) {
    avvia_servizio(true);
    dal_thread_di_lavoro([] { _notifica("ZoMirel", "12 estratti \xe2\x80\x94 Citt\xc3\xa0"); });

    const std::vector<QDBusMessage> ricevuti = servizio_->ricevuti();
    ASSERT_EQ(ricevuti.size(), 1u);
    const QDBusMessage& chiamata = ricevuti[0];
    EXPECT_EQ(chiamata.interface(), "org.freedesktop.Notifications");
    EXPECT_EQ(chiamata.path(), "/org/freedesktop/Notifications");
    EXPECT_EQ(chiamata.member(), "Notify");
    // Read as string, unsigned, three strings, string array, dictionary and signed integer, this
    // makes the eight arguments counted below.
    EXPECT_EQ(chiamata.signature(), "susssasa{sv}i");
    const QList<QVariant> argomenti = chiamata.arguments();
    ASSERT_EQ(argomenti.size(), 8);
    EXPECT_EQ(argomenti[0].toString(), "ZoMirel");
    // Zero asks for a new notification instead of replacing one already shown.
    EXPECT_EQ(argomenti[1].toUInt(), 0u);
    EXPECT_EQ(argomenti[3].toString(), "ZoMirel");
    EXPECT_EQ(argomenti[4].toString(), QString::fromUtf8("12 estratti \xe2\x80\x94 Citt\xc3\xa0"));
    EXPECT_TRUE(qdbus_cast<QStringList>(argomenti[5]).isEmpty());
    // The timeout is in milliseconds, so 5000 is five seconds.
    EXPECT_EQ(argomenti[7].toInt(), 5000);
    EXPECT_FALSE(std::filesystem::exists(LOG_PATH()));
}

TEST_F(Notifica_, SenzaServizioDiNotificaNonSuccedeNiente) {
    // Nobody owns the notification name here and the bus activates no service, so the call cannot
    // succeed; it must end soon and leave no log entry.
    const auto durata = dal_thread_di_lavoro([] { _notifica("ZoMirel", "3 estratti"); });
    EXPECT_LT(durata, 10s);
    EXPECT_FALSE(std::filesystem::exists(LOG_PATH()));
}

// D-Bus waits 25 s for an answer by default; the end of a run must not.
TEST_F(Notifica_, UnServizioCheNonRispondeNonTrattieneIlLavoro) {
    avvia_servizio(false);
    const auto durata = dal_thread_di_lavoro([] { _notifica("ZoMirel", "3 estratti"); });
    // The recorded call proves that the notification was sent, so the short duration comes from
    // giving up on the answer and not from skipping the call.
    EXPECT_EQ(servizio_->ricevuti().size(), 1u);
    EXPECT_LT(durata, 10s);
    EXPECT_FALSE(std::filesystem::exists(LOG_PATH()));
}

// Takes the addresses that QDesktopServices would hand to the browser.
class RaccoglitoreIndirizzi : public QObject {
    Q_OBJECT

public slots:
    void apri(const QUrl& url) { ricevuti.push_back(url); }

public:
    std::vector<QUrl> ricevuti;
};

TEST(ApriIndirizzo, LIndirizzoArrivaAlDesktopComeScritto) {
    RaccoglitoreIndirizzi raccoglitore;
    const char* schemi[] = {"https", "mailto", "file"};
    for (const char* schema : schemi) {
        // Qt invokes the handler by method name through the meta-object system, which is why apri
        // has to be a slot.
        QDesktopServices::setUrlHandler(schema, &raccoglitore, "apri");
    }
    // The escapes %20 and %C3%A8 must come out neither decoded nor escaped twice, so the
    // comparison below uses the encoded form.
    const std::string indirizzi[] = {
        "https://www.zomirel.it",
        "mailto:info@zomirel.it?subject=Suggerimento%20ZoMirel",
        "file:///tmp/ZoMirel_fattura%20uno.html",
        "https://esempio.it/scarica?v=1.7&nota=%C3%A8",
    };
    for (const std::string& indirizzo : indirizzi) {
        apri_indirizzo(indirizzo);
    }
    // The handlers are removed before raccoglitore goes out of scope, and before the assertion
    // below, which could leave the test early.
    for (const char* schema : schemi) {
        QDesktopServices::unsetUrlHandler(schema);
    }
    ASSERT_EQ(raccoglitore.ricevuti.size(), std::size(indirizzi));
    for (std::size_t i = 0; i < std::size(indirizzi); ++i) {
        EXPECT_EQ(raccoglitore.ricevuti[i].toEncoded().toStdString(), indirizzi[i]);
    }
    EXPECT_EQ(raccoglitore.ricevuti[2].toLocalFile(), "/tmp/ZoMirel_fattura uno.html");
}

}  // namespace
}  // namespace zomirel

#include "test_desktop.moc"
