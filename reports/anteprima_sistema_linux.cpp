/*
 * Leaves names unchanged because Linux distinguishes case, and turns libxml2's UTF-8 paths
 * straight into paths.
 */
#include "reports/anteprima_sistema.h"

#include "engine/utf8_percorsi.h"

namespace zomirel {

std::filesystem::path percorso_da_libxml(std::string_view percorso) {
    return percorso_da_testo(percorso);
}

std::string nome_da_confrontare(std::string nome) {
    return nome;
}

}  // namespace zomirel
