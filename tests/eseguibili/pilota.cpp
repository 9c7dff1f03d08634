// Loaded with LD_PRELOAD into the shipped `zomirel`, this drives its real
// window as a user would: it switches the language and the accent through
// the widgets, selects a folder through the folder picker, then reports and
// waits to be told to close the window. The program itself is unchanged.
//
// ZOMIREL_PILOTA_CARTELLA  the folder to select
// ZOMIREL_PILOTA_FATTO     written once every step has been taken
// ZOMIREL_PILOTA_CHIUDI    the window closes once this file exists
//
// With ZOMIREL_PILOTA_RISORSE set to a file instead, it only checks that
// the window found its data files (the icon and the application logo),
// writes "ok" or what is missing there, and closes the window.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

QString variabile(const char* nome) {
    return qEnvironmentVariable(nome);
}

QWidget* finestra_principale() {
    for (QWidget* finestra : QApplication::topLevelWidgets()) {
        if (finestra->isVisible() && finestra->windowTitle() == QStringLiteral("ZoMirel") &&
            QByteArray(finestra->metaObject()->className()).endsWith("ZoMirelApp")) {
            return finestra;
        }
    }
    return nullptr;
}

QPushButton* pulsante_con_testo(QWidget* finestra, const QString& testo) {
    for (QPushButton* pulsante : finestra->findChildren<QPushButton*>()) {
        if (pulsante->text() == testo && pulsante->isVisible()) {
            return pulsante;
        }
    }
    return nullptr;
}

// Runs `passo` once `pronto` answers something, checking every 50 ms.
template <typename T>
void quando(std::function<T*()> pronto, std::function<void(T*)> passo) {
    if (T* trovato = pronto()) {
        passo(trovato);
        return;
    }
    QTimer::singleShot(50, [pronto = std::move(pronto), passo = std::move(passo)]() mutable {
        quando<T>(std::move(pronto), std::move(passo));
    });
}

void fallisci(const char* perche) {
    std::ofstream(variabile("ZOMIREL_PILOTA_FATTO").toStdString()) << "errore: " << perche << '\n';
}

// The folder picker, answered as a user would once it shows.
void rispondi_al_selettore() {
    quando<QFileDialog>(
        [] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
        [](QFileDialog* dialogo) {
            dialogo->setDirectory(variabile("ZOMIREL_PILOTA_CARTELLA"));
            QMetaObject::invokeMethod(dialogo, "accept", Qt::QueuedConnection);
        });
}

void attendi_chiusura(QWidget* finestra) {
    if (std::filesystem::exists(variabile("ZOMIREL_PILOTA_CHIUDI").toStdString())) {
        finestra->close();
        return;
    }
    QTimer::singleShot(50, finestra, [finestra] { attendi_chiusura(finestra); });
}

void guida(QWidget* finestra) {
    QPushButton* inglese = pulsante_con_testo(finestra, QStringLiteral("EN"));
    auto* accento = finestra->findChild<QPushButton*>(QStringLiteral("accento_3"));
    auto* altro_accento = finestra->findChild<QPushButton*>(QStringLiteral("accento_5"));
    if (inglese == nullptr || accento == nullptr || altro_accento == nullptr) {
        return fallisci("comandi di lingua o di accento non trovati");
    }
    QTest::mouseClick(inglese, Qt::LeftButton);
    QTest::mouseClick(accento, Qt::LeftButton);
    altro_accento->setFocus(Qt::TabFocusReason);
    QTest::keyClick(altro_accento, Qt::Key_Space);
    QPushButton* cartella = pulsante_con_testo(finestra, QStringLiteral("Folder"));
    if (cartella == nullptr) {
        return fallisci("pulsante Folder non trovato");
    }
    rispondi_al_selettore();
    // The picker runs its own loop inside the click; it returns once answered.
    QTest::mouseClick(cartella, Qt::LeftButton);
    std::ofstream(variabile("ZOMIREL_PILOTA_FATTO").toStdString()) << "ok\n";
    attendi_chiusura(finestra);
}

void controlla_risorse(QWidget* finestra) {
    std::ofstream esito(variabile("ZOMIREL_PILOTA_RISORSE").toStdString());
    if (finestra->windowIcon().isNull()) {
        esito << "manca l'icona della finestra\n";
    } else if (finestra->findChild<QLabel*>(QStringLiteral("logo_app")) == nullptr) {
        esito << "manca il logo dell'applicazione\n";
    } else {
        esito << "ok\n";
    }
    esito.close();
    finestra->close();
}

void avvia() {
    const bool solo_risorse = qEnvironmentVariableIsSet("ZOMIREL_PILOTA_RISORSE");
    QTimer::singleShot(0, [solo_risorse] {
        quando<QWidget>(finestra_principale, solo_risorse ? controlla_risorse : guida);
    });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(avvia)
