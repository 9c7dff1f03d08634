// zomirel-anteprima FILE.xml [OUT.html]: renders an electronic invoice to
// HTML with the display stylesheet, for scripts; no browser is involved.
// Without OUT the page goes to standard output. Exit status 0 when the page
// was written, 1 when it could not be made or written, 2 on wrong use
// (OUT is the invoice itself).
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "cli/console.h"
#include "engine/utf8_percorsi.h"
#include "reports/anteprima_fattura.h"
#include "services/forma_leggibile.h"
#include "services/risorse.h"

namespace {

constexpr int ESCE_NON_RIUSCITA = 1;
constexpr int ESCE_USO_ERRATO = 2;

// The same file under any name: another spelling of the path, a link, a
// second hard link. An output that does not exist yet is no input.
bool stesso_file(const std::filesystem::path& uno, const std::filesystem::path& altro) {
    std::error_code errore;
    return std::filesystem::equivalent(uno, altro, errore);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> argomenti = zomirel::argomenti_utf8(argc, argv);
    if (argomenti.empty() || argomenti.size() > 2) {
        std::cerr << "Uso: zomirel-anteprima FILE.xml [OUT.html]\n";
        return ESCE_USO_ERRATO;
    }
    if (argc == 3 && stesso_file(argv[1], argv[2])) {
        std::cerr << "Anteprima non scritta: " << zomirel::servizi::forma_leggibile(argv[2])
                  << " è la fattura stessa; indicare un altro file di uscita\n";
        return ESCE_USO_ERRATO;
    }
    const zomirel::Esito<std::string> html =
        zomirel::trasforma_fattura(zomirel::percorso_da_testo(argomenti[0]), zomirel::rp("fattura_stile.xsl"));
    if (!html.ok()) {
        std::cerr << "Anteprima non riuscita: " << zomirel::servizi::forma_leggibile(html.errore()) << "\n";
        return ESCE_NON_RIUSCITA;
    }
    if (argomenti.size() == 1) {
        std::cout << html.valore() << std::flush;
        return std::cout ? 0 : ESCE_NON_RIUSCITA;
    }
    const zomirel::Esito<std::filesystem::path> scritto =
        zomirel::scrivi_html(zomirel::percorso_da_testo(argomenti[1]), html.valore());
    if (!scritto.ok()) {
        std::cerr << "Anteprima non riuscita: " << zomirel::servizi::forma_leggibile(scritto.errore()) << "\n";
        return ESCE_NON_RIUSCITA;
    }
    std::cout << "Anteprima scritta: " << zomirel::servizi::forma_leggibile(zomirel::testo_percorso(scritto.valore()))
              << "\n";
    return 0;
}
