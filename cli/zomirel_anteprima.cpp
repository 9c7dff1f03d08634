// zomirel-anteprima FILE.xml [OUT.html]: renders an electronic invoice to
// HTML with the display stylesheet, for scripts; no browser is involved.
// Without OUT the page goes to standard output. Exit status 0 or 1.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli/console.h"
#include "engine/utf8_percorsi.h"
#include "reports/anteprima_fattura.h"
#include "services/risorse.h"

int main(int argc, char** argv) {
    const std::vector<std::string> argomenti = zomirel::argomenti_utf8(argc, argv);
    if (argomenti.empty() || argomenti.size() > 2) {
        std::cerr << "Uso: zomirel-anteprima FILE.xml [OUT.html]\n";
        return 1;
    }
    const zomirel::Esito<std::string> html = zomirel::trasforma_fattura(zomirel::percorso_da_testo(argomenti[0]), zomirel::rp("fattura_stile.xsl"));
    if (!html.ok()) {
        std::cerr << "Anteprima non riuscita: " << html.errore() << "\n";
        return 1;
    }
    if (argomenti.size() == 1) {
        std::cout << html.valore() << std::flush;
        return std::cout ? 0 : 1;
    }
    const zomirel::Esito<std::filesystem::path> scritto = zomirel::scrivi_html(zomirel::percorso_da_testo(argomenti[1]), html.valore());
    if (!scritto.ok()) {
        std::cerr << "Anteprima non riuscita: " << scritto.errore() << "\n";
        return 1;
    }
    std::cout << "Anteprima scritta: " << zomirel::testo_percorso(scritto.valore()) << "\n";
    return 0;
}
