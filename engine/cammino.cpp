/*
 * Walks a folder tree with an explicit stack instead of recursion and hands out files as text, so
 * a caller that looks only at names needs no path object per file. The list form collects the
 * results of that same walk. The remaining functions deal with paths alone: one looks for the
 * output folder among the components and fits the walk's exclusion test, the other makes a path
 * absolute.
 */
#include "engine/cammino.h"

#include <algorithm>
#include <string_view>

#include "engine/costanti.h"
#include "engine/utf8_percorsi.h"
#include "engine/file_sistema.h"

namespace zomirel {

namespace {

// `cartella / nome` as text, without building a path per file.
std::string unisci(const std::string& cartella, const std::string& nome) {
    return cartella.empty() || cartella.back() == SEPARATORE ? cartella + nome : cartella + SEPARATORE + nome;
}

}  // namespace

void visita_albero(const std::filesystem::path& radice,
                   const std::function<bool(const std::filesystem::path&)>& escludi,
                   const std::function<void(std::string&& percorso)>& per_file) {
    // Folders still to visit, the next one last: a folder's subtrees follow
    // its own files, each subtree whole before the next.
    std::vector<std::filesystem::path> da_visitare{radice};
    std::vector<std::filesystem::path> sottocartelle;
    while (!da_visitare.empty()) {
        const std::filesystem::path cartella = std::move(da_visitare.back());
        da_visitare.pop_back();
        // The root goes through this test too, so an excluded root yields nothing at all.
        if (escludi(cartella)) continue;
        const Esito<std::vector<fs::Voce>> voci = fs::leggi_cartella(testo_percorso(cartella));
        if (!voci.ok()) continue;
        sottocartelle.clear();
        for (const fs::Voce& voce : voci.valore()) {
            switch (voce.tipo) {
                case fs::TipoVoce::altro: per_file(unisci(testo_percorso(cartella), voce.nome)); break;
                case fs::TipoVoce::cartella: sottocartelle.push_back(cartella / percorso_da_testo(voce.nome)); break;
                case fs::TipoVoce::collegamento_a_cartella: break;
            }
        }
        // Pushed in reverse because the stack is popped from the back: subfolders b, c go in as c,
        // b, so b comes out first and its own subfolders land above c. The moved-from paths left
        // behind are dropped by clear() at the next listed folder.
        std::move(sottocartelle.rbegin(), sottocartelle.rend(), std::back_inserter(da_visitare));
    }
}

std::vector<std::filesystem::path> elenca_albero(const std::filesystem::path& radice,
                                                 const std::function<bool(const std::filesystem::path&)>& escludi) {
    std::vector<std::filesystem::path> file;
    visita_albero(radice, escludi, [&](std::string&& percorso) { file.push_back(percorso_da_testo(percorso)); });
    return file;
}

bool contiene_cartella_uscita(const std::filesystem::path& cartella) {
    return std::any_of(cartella.begin(), cartella.end(),
                       [](const std::filesystem::path& parte) { return parte == OUTPUT_DIR_NAME; });
}

std::filesystem::path percorso_assoluto(const std::filesystem::path& percorso) {
    std::error_code errore;
    std::filesystem::path assoluto = std::filesystem::absolute(percorso, errore);
    // If the absolute form cannot be had, the path is normalised as given and may stay relative.
    std::filesystem::path normale = (errore ? percorso : assoluto).lexically_normal();
    // "/a/b/" and "/a/b/." normalise with a trailing separator.
    if (!normale.has_filename() && normale.has_relative_path()) normale = normale.parent_path();
    return normale;
}

}  // namespace zomirel
