/*
 * Edits a list taken by value and returns it, so the caller must store the result.
 */
#include "ui/contenuti/recenti.h"

#include <algorithm>

namespace zomirel {

std::vector<std::string> con_recente(std::vector<std::string> lista, const std::string& percorso) {
    // Removing first turns a repeated folder into a move to the front: a full list of five then
    // loses no other entry.
    lista = senza_recente(std::move(lista), percorso);
    lista.insert(lista.begin(), percorso);
    if (lista.size() > MAX_RECENTI) {
        lista.resize(MAX_RECENTI);
    }
    return lista;
}

std::vector<std::string> senza_recente(std::vector<std::string> lista, const std::string& percorso) {
    std::erase(lista, percorso);
    return lista;
}

}  // namespace zomirel
