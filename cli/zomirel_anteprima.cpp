// zomirel-anteprima FILE.xml [OUT.html]: renders an electronic invoice to
// HTML with the display stylesheet, for scripts; no browser is involved.
// Without OUT the page goes to standard output. Exit status 0 or 1.
#include <filesystem>
#include <iostream>

#include "reports/anteprima_fattura.h"
#include "services/risorse.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "Uso: zomirel-anteprima FILE.xml [OUT.html]\n";
        return 1;
    }
    const zomirel::Esito<std::string> html = zomirel::trasforma_fattura(argv[1], zomirel::rp("fattura_stile.xsl"));
    if (!html.ok()) {
        std::cerr << "Anteprima non riuscita: " << html.errore() << "\n";
        return 1;
    }
    if (argc == 2) {
        std::cout << html.valore() << std::flush;
        return std::cout ? 0 : 1;
    }
    const zomirel::Esito<std::filesystem::path> scritto = zomirel::scrivi_html(argv[2], html.valore());
    if (!scritto.ok()) {
        std::cerr << "Anteprima non riuscita: " << scritto.errore() << "\n";
        return 1;
    }
    std::cout << "Anteprima scritta: " << scritto.valore().string() << "\n";
    return 0;
}
