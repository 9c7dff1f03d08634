// Names on Windows: some it refuses, and its folders compare them without
// case, "Fattura.pdf" and "FATTURA.PDF" being one file.
#include "engine/preambolo_windows.h"

#include "engine/nomi.h"
#include "engine/utf8_percorsi.h"

namespace zomirel {

std::string nome_di_sistema(const std::string& nome) {
    return nome_accettabile(nome);
}

// Upper case, as the file system itself folds names, for every letter and
// not only the ASCII ones.
std::string chiave_nome(const std::string& nome) {
    std::wstring testo = percorso_da_testo(nome).native();
    if (!testo.empty()) CharUpperBuffW(testo.data(), static_cast<DWORD>(testo.size()));
    return testo_percorso(std::filesystem::path(testo));
}

}  // namespace zomirel
