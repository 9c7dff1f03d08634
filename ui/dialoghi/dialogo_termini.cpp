/*
 * Shows the sections of the terms in a box, with one button below whose role depends on
 * `richiesto`. When acceptance is required, the button records it in `accettati_`, signals it and
 * closes the dialog. `closeEvent` reads the same flag, so every close that reaches it without
 * acceptance is signalled as a refusal. Otherwise the button just closes the dialog and neither
 * signal is emitted.
 */
#include "ui/dialoghi/dialogo_termini.h"

#include <QCloseEvent>
#include <QFrame>

#include "ui/contenuti/termini.h"
#include "ui/contenuti/testi.h"
#include "ui/widget/costruttori.h"
#include "ui/widget/impaginazione.h"

namespace zomirel {
namespace {

// Widest a paragraph may grow, in pixels, before its lines wrap.
constexpr int A_CAPO = 490;

QLabel* paragrafo(int pixel, bool grassetto, std::string_view colore_testo, const std::string& testo) {
    QLabel* etichetta_testo = etichetta(pixel, grassetto, colore_testo, qs(testo));
    etichetta_testo->setWordWrap(true);
    etichetta_testo->setMaximumWidth(A_CAPO);
    etichetta_testo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // As high as its lines, not as a one-line label.
    etichetta_testo->setMinimumHeight(0);
    return etichetta_testo;
}

}  // namespace

DialogoTermini::DialogoTermini(const std::string& lang, std::string_view accento, std::string_view accento_h,
                               bool richiesto)
    : Dialogo(qs(testo(lang, "eula_title")), !richiesto), richiesto_(richiesto) {
    auto* colonna = colonna_nuda(this);
    impila(colonna, etichetta(15, true, TXT.chiaro, qs(testo(lang, "eula_title"))),
           {.mx0 = 24, .mx1 = 24, .my0 = 18, .my1 = 10, .ancora = Ancora::sinistra});

    auto* corpo = new QFrame;
    applica_riquadro(corpo, "eula_corpo", CARD2.chiaro, 12, 1, CARD_B.chiaro);
    auto* colonna_corpo = colonna_nuda(corpo);
    // The sections and the closing text are looked up with `at`, so `lang` must be a key of both
    // tables; there is no fallback language here.
    for (const SezioneTermini& sezione : EULA_SEZIONI().at(lang)) {
        impila(colonna_corpo, paragrafo(11, true, accento, sezione.titolo),
               {.mx0 = 16, .mx1 = 16, .my0 = 10, .ancora = Ancora::riempi});
        impila(colonna_corpo, paragrafo(11, false, TXT.chiaro, sezione.corpo),
               {.mx0 = 16, .mx1 = 16, .ancora = Ancora::riempi});
    }
    impila(colonna_corpo, paragrafo(11, false, MUTED.chiaro, EULA_CHIUSURA().at(lang)),
           {.mx0 = 16, .mx1 = 16, .my0 = 12, .my1 = 12, .ancora = Ancora::riempi});
    colonna_corpo->addStretch(1);
    impila(colonna, corpo, {.mx0 = 20, .mx1 = 20, .my0 = 0, .my1 = 12, .ancora = Ancora::riempi});
    colonna->setStretch(colonna->count() - 1, 1);

    // Creates `bottone`, so it must run before the button is stacked. It reads `richiesto_`,
    // already set in the initialiser list.
    aggiungi_pulsante(lang, accento, accento_h);
    impila(colonna, bottone,
           {.mx0 = 20, .mx1 = 20, .my0 = 0, .my1 = 18, .ancora = richiesto ? Ancora::riempi : Ancora::centro});
}

void DialogoTermini::aggiungi_pulsante(const std::string& lang, std::string_view accento, std::string_view accento_h) {
    if (richiesto_) {
        bottone = pulsante(0, 42, 13, true);
        bottone->setText(qs(testo(lang, "eula_btn")));
        applica_aspetto(bottone, {.sfondo = accento, .hover = accento_h, .raggio = 10});
        connect(bottone, &QPushButton::clicked, this, [this] {
            // Set before `close()`, which runs `closeEvent` at once: with the flag still false, an
            // acceptance would be followed by `rifiutati`.
            accettati_ = true;
            emit accettati();
            close();
        });
    } else {
        bottone = pulsante(0, 38);
        bottone->setText(lang == "it" ? QStringLiteral("Chiudi") : QStringLiteral("Close"));
        applica_aspetto(bottone, {.sfondo = SOFT.chiaro, .hover = SOFT_H.chiaro, .testo = TXT.chiaro, .raggio = 10});
        connect(bottone, &QPushButton::clicked, this, &QWidget::close);
    }
}

// The refusal is signalled before the base class handles the event. A dialog shown for information
// skips this whatever the value of `accettati_`.
void DialogoTermini::closeEvent(QCloseEvent* evento) {
    if (richiesto_ && !accettati_) {
        emit rifiutati();
    }
    Dialogo::closeEvent(evento);
}

}  // namespace zomirel
