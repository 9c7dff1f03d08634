#include "engine/cammino.h"

#include <algorithm>
#include <string_view>

#include "engine/costanti.h"
#include "engine/file_sistema.h"

namespace zomirel {

namespace {

// `cartella / nome` as text, without building a path per file.
std::string unisci(const std::string& cartella, const std::string& nome) {
    return cartella.empty() || cartella.back() == '/' ? cartella + nome : cartella + '/' + nome;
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
        if (escludi(cartella)) continue;
        const std::optional<std::vector<fs::Voce>> voci = fs::leggi_cartella(cartella.native());
        if (!voci) continue;
        sottocartelle.clear();
        for (const fs::Voce& voce : *voci) {
            switch (voce.tipo) {
                case fs::TipoVoce::altro: per_file(unisci(cartella.native(), voce.nome)); break;
                case fs::TipoVoce::cartella: sottocartelle.push_back(cartella / voce.nome); break;
                case fs::TipoVoce::collegamento_a_cartella: break;
            }
        }
        std::move(sottocartelle.rbegin(), sottocartelle.rend(), std::back_inserter(da_visitare));
    }
}

std::vector<std::filesystem::path> elenca_albero(
    const std::filesystem::path& radice,
    const std::function<bool(const std::filesystem::path&)>& escludi) {
    std::vector<std::filesystem::path> file;
    visita_albero(radice, escludi, [&](std::string&& percorso) { file.emplace_back(std::move(percorso)); });
    return file;
}

bool contiene_cartella_uscita(const std::filesystem::path& cartella) {
    const std::string_view testo = cartella.native();
    std::size_t inizio = 0;
    while (true) {
        const std::size_t fine = testo.find('/', inizio);
        if (testo.substr(inizio, fine - inizio) == OUTPUT_DIR_NAME) return true;
        if (fine == std::string_view::npos) return false;
        inizio = fine + 1;
    }
}

std::filesystem::path percorso_assoluto(const std::filesystem::path& percorso) {
    std::error_code errore;
    std::filesystem::path assoluto = std::filesystem::absolute(percorso, errore);
    std::string testo = (errore ? percorso : assoluto).lexically_normal().native();
    // "/a/b/" and "/a/b/." normalise with a trailing separator.
    while (testo.size() > 1 && testo.back() == '/') testo.pop_back();
    return testo;
}

}  // namespace zomirel
