// No widget of the window is ever drawn lower than its own height: when
// the status card shows a result, its documents list gives way first, and
// then the window's minimum height grows. An error message shows whole,
// on as many lines as it takes.
#include <string>

#include <QAccessible>
#include <QLayout>
#include <QPushButton>
#include <gtest/gtest.h>

#include "tests/ui/finestra_prova.h"
#include "ui/widget/widget_etichette.h"

namespace zomirel::prova {
namespace {

// A cancelled run that produced `documenti` documents.
RisultatoEstrazione risultato_annullato(int documenti) {
    RisultatoEstrazione risultato;
    risultato.annullato = true;
    risultato.percorso_uscita = "/tmp/uscita";
    risultato.cartella_origine = "/tmp";
    for (int i = 0; i < documenti; ++i) {
        RigaRisultato riga;
        riga.stato = Stato::ESTRATTO;
        riga.rel = "d" + std::to_string(i) + ".pdf";
        riga.out_path = "/tmp/uscita/d" + std::to_string(i) + ".pdf";
        risultato.righe.push_back(riga);
    }
    risultato.estratti = static_cast<std::size_t>(documenti);
    return risultato;
}

class Altezze : public ConFinestra {
protected:
    // Every widget of the selection card and the start button at their own
    // heights, none overlapping the next one down the drop zone.
    void nessuno_schiacciato(ZoMirelApp& app) {
        QCoreApplication::processEvents();
        app.layout()->activate();
        for (QPushButton* pulsante :
             {widget_di<QPushButton>(app, "btn_file"), widget_di<QPushButton>(app, "btn_dir"),
              widget_di<QPushButton>(app, "btn_clear"), widget_di<QPushButton>(app, "btn_go")}) {
            EXPECT_EQ(pulsante->height(), pulsante->minimumHeight()) << pulsante->text().toStdString();
        }
        for (const char* nome : {"lbl_path", "lbl_dz_icon"}) {
            const QWidget* etichetta = widget_di(app, nome);
            EXPECT_GE(etichetta->height(), etichetta->sizeHint().height()) << nome;
        }
        const QWidget* colonna[] = {widget_di(app, "lbl_dz_icon"), widget_di(app, "lbl_drop"),
                                    widget_di(app, "lbl_path"), widget_di(app, "lbl_preview"),
                                    widget_di(app, "btn_file")};
        for (std::size_t i = 1; i < std::size(colonna); ++i) {
            EXPECT_LE(colonna[i - 1]->mapTo(&app, QPoint(0, colonna[i - 1]->height())).y(),
                      colonna[i]->mapTo(&app, QPoint(0, 0)).y())
                << i;
        }
        // The window shows all of itself: nothing lies below its bottom edge.
        const QWidget* carta = widget_di(app, "status_card");
        EXPECT_LE(carta->mapTo(&app, QPoint(0, carta->height())).y(), app.height());
    }
};

TEST_F(Altezze, UnaCorsaAnnullataAllaDimensioneInizialeLasciaIBottoniInteri) {
    const CartellaTemporanea albero;
    ZoMirelApp& app = finestra();
    app.resize(580, 760);
    app._set_dir(albero.percorso());
    app._show_result(risultato_annullato(40));
    nessuno_schiacciato(app);
}

TEST_F(Altezze, UnPercorsoDiTreRigheLeMostraTutte) {
    const CartellaTemporanea albero;
    const std::filesystem::path profonda = albero.cartella(std::string(60, 'a') + "/" + std::string(60, 'b') + "/" +
                                                           std::string(60, 'c') + "/" + std::string(30, 'd'));
    ZoMirelApp& app = finestra();
    app.resize(580, 760);
    app._set_dir(profonda);
    app._show_result(risultato_annullato(40));
    const QWidget* percorso = widget_di(app, "lbl_path");
    ASSERT_GE(percorso->sizeHint().height(), 3 * percorso->fontMetrics().height());
    nessuno_schiacciato(app);
}

TEST_F(Altezze, AllaDimensioneMinimaLaFinestraCresceInveceDiSchiacciareLaScheda) {
    const CartellaTemporanea albero;
    ZoMirelApp& app = finestra();
    app.resize(540, 700);
    app._set_dir(albero.percorso());
    app._show_result(risultato_annullato(40));
    QCoreApplication::processEvents();
    app.resize(540, 700);
    nessuno_schiacciato(app);
}

TEST_F(Altezze, UnLungoMessaggioDErroreVaACapoNellaSchedaESiLeggeIntero) {
    const CartellaTemporanea albero;
    ZoMirelApp& app = finestra();
    app.resize(580, 760);
    app._set_dir(albero.percorso());
    const std::string messaggio = "Creazione cartella non riuscita: " +
                                  (albero.percorso() / std::string(80, 'x') / "blocked" / "ZoMirel_Estratti").string() +
                                  " (Permesso negato)";
    app._show_error(messaggio);
    QCoreApplication::processEvents();
    app.layout()->activate();

    const QWidget* status_card = widget_di(app, "status_card");
    QLabel* lbl_res = widget_di<QLabel>(app, "lbl_res");
    const QRect carta(status_card->mapTo(&app, QPoint(0, 0)), status_card->size());
    const QRect etichetta(lbl_res->mapTo(&app, QPoint(0, 0)), lbl_res->size());
    EXPECT_TRUE(carta.contains(etichetta)) << etichetta.x() << "+" << etichetta.width() << " in " << carta.width();
    // Wider than the card on one line: it takes three at least, all of them shown.
    EXPECT_GE(lbl_res->height(), 3 * lbl_res->fontMetrics().height());
    nessuno_schiacciato(app);
    const QString intero = QStringLiteral("\u26A0  ") + QString::fromStdString(messaggio);
    EXPECT_EQ(lbl_res->text(), intero);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(lbl_res)->text(QAccessible::Name), intero);
}

}  // namespace
}  // namespace zomirel::prova
