// The toolkit's file pickers speak the interface language: Italian from
// the start when the saved language is Italian, English after the switch,
// Italian again after switching back.
#include <QFileDialog>
#include <gtest/gtest.h>

#include "tests/ui/finestra_prova.h"

namespace zomirel::prova {
namespace {

// The label over the folder list and the cancel button of a picker made now.
std::pair<QString, QString> testi_del_selettore() {
    QFileDialog selettore;
    selettore.setOption(QFileDialog::DontUseNativeDialog);
    return {selettore.labelText(QFileDialog::LookIn), selettore.labelText(QFileDialog::Reject)};
}

class Traduzioni : public ConFinestra {};

TEST_F(Traduzioni, ISelettoriSeguonoLaLinguaDellInterfaccia) {
    scrivi_preferenze(R"({"lang": "it"})");
    ZoMirelApp& app = finestra();
    EXPECT_EQ(testi_del_selettore(), std::pair(QStringLiteral("Cerca in:"), QStringLiteral("Annulla")));

    app._on_lang(QStringLiteral("EN"));
    EXPECT_EQ(testi_del_selettore(), std::pair(QStringLiteral("Look in:"), QStringLiteral("Cancel")));

    app._on_lang(QStringLiteral("IT"));
    EXPECT_EQ(testi_del_selettore(), std::pair(QStringLiteral("Cerca in:"), QStringLiteral("Annulla")));
}

}  // namespace
}  // namespace zomirel::prova
