// ZoMirel's desktop program.
#include <cstdlib>

#include "reports/anteprima_fattura.h"
#include "ui/finestra/applicazione.h"
#include "ui/finestra/finestra.h"

int main(int argc, char** argv) {
    zomirel::_pulisci_html_temp();
    zomirel::Applicazione applicazione(argc, argv);
    zomirel::ZoMirelApp finestra;
    finestra._precarica_da_argomenti(QCoreApplication::arguments());
    const int esito = applicazione.exec();
    // Nothing is saved at the end, and the analyses or the update check still
    // under way are not waited for; a batch was cancelled by closing the
    // window, which closed once the document being written was complete.
    std::_Exit(esito);
}
