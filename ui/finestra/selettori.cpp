/*
 * Prepares what the file and folder pickers need and ties the picker callbacks to Qt's own
 * dialogs. The filters are built from SIGNED_EXTS and passed by the caller into the file callback.
 * That callback turns them into Qt's single filter string just before the dialog opens.
 */
#include "ui/finestra/selettori.h"

#include <QFileDialog>

#include "engine/costanti.h"
#include "ui/aspetto/piattaforma_ui.h"
#include "ui/aspetto/stile.h"

namespace zomirel {
namespace {

// A star goes before each extension as it stands, so an entry must bring its own dot: ".p7m" gives
// "*.p7m".
QStringList modelli_firmati() {
    QStringList modelli;
    for (std::string_view estensione : SIGNED_EXTS) {
        modelli << QStringLiteral("*") + qs(estensione);
    }
    return modelli;
}

// Qt reads the patterns from the last parentheses, so a name may have its own: "Fatture XML
// (.xml)" becomes "Fatture XML (.xml) (*.xml)".
QString voce_filtro(const FiltroFile& filtro) {
    return filtro.nome + QStringLiteral(" (") + filtro.modelli.join(QLatin1Char(' ')) + QStringLiteral(")");
}

}  // namespace

std::vector<FiltroFile> filtri_file() {
    const QStringList firmati = modelli_firmati();
    const QStringList fatture{QStringLiteral("*.xml")};
    return {
        {QStringLiteral("Firme, marche e fatture (.p7m .m7m .tsd .xml)"), firmati + fatture},
        {QStringLiteral("File firmati (.p7m .m7m .tsd)"), firmati},
        {QStringLiteral("Fatture XML (.xml)"), fatture},
        {QStringLiteral("Tutti i file"), {modello_ogni_file()}},
    };
}

Selettori selettori_di_sistema() {
    Selettori selettori;
    selettori.file = [](QWidget* padre, const QString& titolo, const std::vector<FiltroFile>& filtri) {
        QStringList voci;
        for (const FiltroFile& filtro : filtri) {
            voci << voce_filtro(filtro);
        }
        // The names already list the extensions; the patterns need not show twice.
        return QFileDialog::getOpenFileNames(padre, titolo, QString(), voci.join(QStringLiteral(";;")), nullptr,
                                             QFileDialog::HideNameFilterDetails);
    };
    selettori.cartella = [](QWidget* padre) { return QFileDialog::getExistingDirectory(padre); };
    selettori.cartella_uscita = [](QWidget* padre, const QString& titolo) {
        return QFileDialog::getExistingDirectory(padre, titolo);
    };
    return selettori;
}

}  // namespace zomirel
