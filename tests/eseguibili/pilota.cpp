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
//
// With ZOMIREL_PILOTA_SCENA set to "selettore_impostazioni", it opens the
// settings' folder picker and types a path into it through the window
// system, as the keyboard would, then closes the picker with Escape and
// checks that the settings dialog still answers; it writes "ok" or what
// went wrong to ZOMIREL_PILOTA_FATTO and closes the window.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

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

// The report file appears whole: written aside, then renamed into place.
void riporta(const std::string& esito) {
    const std::string fatto = variabile("ZOMIREL_PILOTA_FATTO").toStdString();
    std::ofstream(fatto + ".tmp") << esito << '\n';
    std::filesystem::rename(fatto + ".tmp", fatto);
}

bool fallito = false;

// The first failure is the one reported.
void fallisci(const char* perche) {
    if (!fallito) {
        riporta(std::string("errore: ") + perche);
    }
    fallito = true;
}

// The folder picker, answered as a user would once it shows.
void rispondi_al_selettore() {
    quando<QFileDialog>([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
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
    riporta("ok");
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

// ---- the settings' folder picker ----

// Runs `passo` once `pronto` answers something, checking every 50 ms; after
// ten seconds without an answer, fails with `perche`.
template <typename T>
void entro(std::function<T*()> pronto, std::function<void(T*)> passo, const char* perche,
           QElapsedTimer trascorso = {}) {
    if (!trascorso.isValid()) {
        trascorso.start();
    }
    if (T* trovato = pronto()) {
        passo(trovato);
        return;
    }
    if (trascorso.elapsed() > 10000) {
        fallisci(perche);
        return;
    }
    QTimer::singleShot(50, [pronto = std::move(pronto), passo = std::move(passo), perche, trascorso]() mutable {
        entro<T>(std::move(pronto), std::move(passo), perche, trascorso);
    });
}

QWidget* finestra_con_titolo(const QString& titolo) {
    for (QWidget* finestra : QApplication::topLevelWidgets()) {
        if (finestra->isVisible() && finestra->windowTitle() == titolo) {
            return finestra;
        }
    }
    return nullptr;
}

// A click as the window system delivers it, at the middle of `widget`.
void clic_di_sistema(QWidget* widget) {
    QWidget* finestra = widget->window();
    const QPoint punto = widget->mapTo(finestra, widget->rect().center());
    QTest::mouseClick(finestra->windowHandle(), Qt::LeftButton, Qt::NoModifier, punto);
}

// Keys as the window system delivers them: to the window `finestra`, which
// has the keyboard, whatever popup it shows.
void tasto_di_sistema(QWidget* finestra, Qt::Key tasto) {
    QTest::keyClick(finestra->windowHandle(), tasto);
}

void scrivi_di_sistema(QWidget* finestra, const char* testo) {
    for (const char* carattere = testo; *carattere != '\0'; ++carattere) {
        QTest::keyClick(finestra->windowHandle(), *carattere);
    }
}

void chiudi_senza_impostazioni() {
    entro<QWidget>(
        [] { return finestra_con_titolo(QStringLiteral("Impostazioni")) == nullptr ? finestra_principale() : nullptr; },
        [](QWidget* principale) {
            if (!fallito) {
                riporta("ok");
            }
            principale->close();
        },
        "Esc non chiude più le impostazioni dopo il selettore");
}

// Once the picker is gone, Escape on the settings must close them.
void dopo_il_selettore(QWidget* impostazioni) {
    tasto_di_sistema(impostazioni, Qt::Key_Escape);
    chiudi_senza_impostazioni();
}

void scrivi_nel_selettore() {
    entro<QLineEdit>(
        [] {
            auto* selettore = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            return selettore != nullptr ? qobject_cast<QLineEdit*>(QApplication::focusWidget()) : nullptr;
        },
        [](QLineEdit* campo) {
            QWidget* selettore = campo->window();
            campo->clear();
            scrivi_di_sistema(selettore, "/");
            entro<QWidget>(
                [] { return QApplication::activePopupWidget(); },
                [campo, selettore](QWidget*) {
                    scrivi_di_sistema(selettore, "tmp");
                    if (campo->text() != QStringLiteral("/tmp")) {
                        fallisci(
                            ("il campo del selettore ha ricevuto solo «" + campo->text() + "»").toUtf8().constData());
                    }
                    tasto_di_sistema(selettore, Qt::Key_Escape);
                    tasto_di_sistema(selettore, Qt::Key_Escape);
                    entro<QWidget>(
                        [] { return QApplication::activeModalWidget() == nullptr ? finestra_principale() : nullptr; },
                        [](QWidget*) {}, "il selettore resta aperto dopo due Esc");
                },
                "l'elenco dei completamenti non si è aperto");
        },
        "il selettore della cartella non ha il campo del percorso");
}

void selettore_impostazioni(QWidget* finestra) {
    QPushButton* ingranaggio = pulsante_con_testo(finestra, QStringLiteral("\u2699"));
    if (ingranaggio == nullptr) {
        return fallisci("pulsante delle impostazioni non trovato");
    }
    clic_di_sistema(ingranaggio);
    entro<QWidget>(
        [] {
            QWidget* impostazioni = finestra_con_titolo(QStringLiteral("Impostazioni"));
            // The dialog holds the input once its grab is taken.
            return impostazioni != nullptr && impostazioni->findChild<QObject*>(QStringLiteral("presa_input"))
                       ? impostazioni
                       : nullptr;
        },
        [](QWidget* impostazioni) {
            QPushButton* scegli = pulsante_con_testo(impostazioni, QStringLiteral("Scegli\u2026"));
            if (scegli == nullptr) {
                return fallisci("pulsante Scegli… non trovato");
            }
            scrivi_nel_selettore();
            // The picker runs its own loop inside the click, which returns once it is gone.
            clic_di_sistema(scegli);
            dopo_il_selettore(impostazioni);
        },
        "le impostazioni non si sono aperte");
}

void avvia() {
    std::function<void(QWidget*)> scena = guida;
    if (qEnvironmentVariableIsSet("ZOMIREL_PILOTA_RISORSE")) {
        scena = controlla_risorse;
    } else if (variabile("ZOMIREL_PILOTA_SCENA") == QStringLiteral("selettore_impostazioni")) {
        scena = selettore_impostazioni;
    }
    QTimer::singleShot(0, [scena] { quando<QWidget>(finestra_principale, scena); });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(avvia)
