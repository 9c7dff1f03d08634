// Names on Linux: any name but "/" and NUL, which never reach here, and
// letters of different case are different names.
#include "engine/nomi.h"

namespace zomirel {

std::string nome_di_sistema(const std::string& nome) {
    return nome;
}

std::string chiave_nome(const std::string& nome) {
    return nome;
}

}  // namespace zomirel
