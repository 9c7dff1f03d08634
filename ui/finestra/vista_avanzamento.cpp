/*
 * Lays out the progress widgets once, then updates them in place while a run goes on. A run starts
 * from azzera, moves on through mostra_passo and may end in annullata; the click on the button is
 * only passed on as a signal, so stopping the work is up to whoever listens. Translated texts come
 * in as arguments, and no language is kept here.
 */
#include "ui/finestra/vista_avanzamento.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "ui/aspetto/stile.h"
#include "ui/aspetto/tema.h"
#include "ui/widget/costruttori.h"
#include "ui/widget/impaginazione.h"

namespace zomirel {

// The accent given here reaches the percentage alone; the bar has no style until colora is called.
VistaAvanzamento::VistaAvanzamento(std::string_view accento) {
    setObjectName(QStringLiteral("pf"));
    auto* colonna_pf = colonna_nuda(this);
    auto* prow = new QWidget;
    auto* riga_p = riga_nuda(prow);
    lbl_pct_ = etichetta(22, true, accento, QStringLiteral("0%"));
    lbl_pct_->setObjectName(QStringLiteral("lbl_pct"));
    affianca(riga_p, lbl_pct_);
    riga_p->addStretch(1);
    btn_cancel_ = pulsante(92, 28, 12);
    btn_cancel_->setObjectName(QStringLiteral("btn_cancel"));
    applica_aspetto(btn_cancel_, {.sfondo = SOFT.chiaro, .hover = SOFT_H.chiaro, .testo = TXT.chiaro, .raggio = 10});
    connect(btn_cancel_, &QPushButton::clicked, this, &VistaAvanzamento::annulla);
    affianca(riga_p, btn_cancel_);
    impila(colonna_pf, prow, {.mx0 = 18, .mx1 = 18, .my0 = 14, .my1 = 2, .ancora = Ancora::riempi});
    prog_ = new QProgressBar;
    prog_->setObjectName(QStringLiteral("prog"));
    prog_->setFixedHeight(8);
    prog_->setTextVisible(false);
    // A thousand steps let the bar move by tenths of a percent.
    prog_->setRange(0, 1000);
    prog_->setValue(0);
    impila(colonna_pf, prog_, {.mx0 = 18, .mx1 = 18, .my0 = 0, .my1 = 4, .ancora = Ancora::riempi});
    lbl_fn_ = etichetta(10, false, MUTED.chiaro);
    lbl_fn_->setObjectName(QStringLiteral("lbl_fn"));
    impila(colonna_pf, lbl_fn_, {.mx0 = 18, .mx1 = 18, .my0 = 0, .my1 = 14, .ancora = Ancora::sinistra});
}

void VistaAvanzamento::azzera(const QString& annulla) {
    prog_->setValue(0);
    lbl_pct_->setText(QStringLiteral("0%"));
    lbl_fn_->setText(QString());
    btn_cancel_->setEnabled(true);
    btn_cancel_->setText(annulla);
}

void VistaAvanzamento::mostra_passo(const PassoAvanzamento& passo) {
    // The cast drops the remainder: a fraction of 0.4567 sets 456. The percentage shown is taken
    // from the step, not worked out from the bar.
    prog_->setValue(static_cast<int>(passo.frazione * prog_->maximum()));
    lbl_pct_->setText(QString::number(passo.percento) + QLatin1Char('%'));
    lbl_fn_->setText(passo.nome);
}

// The bar and percentage stay where they were, and the button stays disabled until azzera.
void VistaAvanzamento::annullata(const QString& annullato) {
    btn_cancel_->setEnabled(false);
    lbl_fn_->setText(annullato);
}

void VistaAvanzamento::traduci(const QString& annulla) {
    btn_cancel_->setText(annulla);
}

void VistaAvanzamento::colora(std::string_view accento) {
    colora_testo(lbl_pct_, accento);
    prog_->setStyleSheet(QStringLiteral("QProgressBar { background-color: %1; border: none; border-radius: 4px; }"
                                        " QProgressBar::chunk { background-color: %2; border-radius: 4px; }")
                             .arg(qs(PROG_BG.chiaro), qs(accento)));
}

}  // namespace zomirel
