#include "reports/anteprima_sistema.h"

#include <algorithm>

#include "engine/utf8_percorsi.h"

namespace zomirel {

// libxslt writes a drive's path in the form of a URI's, "/C:/cartella/foglio.xsl";
// without its leading "/" it is the path itself.
std::filesystem::path percorso_da_libxml(std::string_view percorso) {
    const bool lettera = percorso.size() >= 4 && percorso[0] == '/' &&
                         ((percorso[1] >= 'A' && percorso[1] <= 'Z') || (percorso[1] >= 'a' && percorso[1] <= 'z')) &&
                         percorso[2] == ':' && (percorso[3] == '/' || percorso[3] == '\\');
    return percorso_da_testo(lettera ? percorso.substr(1) : percorso);
}

// Windows compares file names without regard to case.
std::string nome_da_confrontare(std::string nome) {
    std::transform(nome.begin(), nome.end(), nome.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return nome;
}

}  // namespace zomirel
