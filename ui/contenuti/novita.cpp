/*
 * Holds the release notes and picks the ones a user still has to see. `_novita_da_mostrare`
 * compares `_ver_tuple` results rather than texts, so 1.10 counts as newer than 1.9, and
 * `puntini_in` flattens the chosen entries into one list of bullets for a language. The changelog
 * is built once and only read; the last seen version comes from the caller, and the entries handed
 * back are copies.
 */
#include "ui/contenuti/novita.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace zomirel {

const std::vector<VoceNovita>& CHANGELOG() {
    static const std::vector<VoceNovita> changelog{
        {"1.6.3",
         {{"it",
           {"Anteprima delle Fatture Elettroniche anche per i file .xml non firmati.",
            "Estrazione delle marche temporali .m7m e .tsd.", "Report dei firmatari disponibile anche in PDF.",
            "Il controllo aggiornamenti ora scarica la nuova versione con un click, senza passare dal sito di "
            "vendita.",
            "Queste novità: da oggi le vedi qui, una volta sola, dopo ogni aggiornamento."}},
          {"en",
           {"Electronic Invoice preview also for unsigned .xml files.", "Extraction of .m7m and .tsd timestamp files.",
            "Signer report now also available in PDF.",
            "The update check now downloads the new version with one click, without going through the sales page.",
            "These notes: from now on you'll see them here, once, after every update."}}}},
        {"1.6.4",
         {{"it", {"Corretto un problema che impediva la corretta visualizzazione di questa finestra di novità."}},
          {"en", {"Fixed an issue that prevented this what's-new window from displaying correctly."}}}},
    };
    return changelog;
}

std::vector<long long> _ver_tuple(std::string_view testo) {
    const std::vector<long long> illeggibile{0};
    std::vector<long long> tupla;
    std::size_t inizio = 0;
    while (true) {
        const std::size_t fine = std::min(testo.find('.', inizio), testo.size());
        long long numero = 0;
        const char* primo = testo.data() + inizio;
        const char* ultimo = testo.data() + fine;
        // The whole piece must be the number.
        const auto [dove, errore] = std::from_chars(primo, ultimo, numero);
        // "1.6b" fails because parsing stops before the b, and "1..6" because its middle piece is
        // empty. One bad piece discards the numbers already collected.
        if (primo == ultimo || errore != std::errc() || dove != ultimo) {
            return illeggibile;
        }
        tupla.push_back(numero);
        if (fine == testo.size()) {
            return tupla;
        }
        // After a trailing dot `inizio` equals the text's size, so the next round finds an empty
        // piece and "1.6." is unreadable.
        inizio = fine + 1;
    }
}

std::vector<VoceNovita> _novita_da_mostrare(const std::string& vista, std::string_view corrente,
                                            const std::vector<VoceNovita>& changelog) {
    const std::vector<long long> attuale = _ver_tuple(corrente);
    std::vector<VoceNovita> voci;
    std::copy_if(changelog.begin(), changelog.end(), std::back_inserter(voci),
                 [&](const VoceNovita& voce) { return _ver_tuple(voce.versione) <= attuale; });
    std::stable_sort(voci.begin(), voci.end(), [](const VoceNovita& a, const VoceNovita& b) {
        return _ver_tuple(a.versione) < _ver_tuple(b.versione);
    });
    // The list is sorted by now, so the newest entry is the last one; an empty list passes through
    // untouched.
    if (vista.empty()) {
        if (voci.size() > 1) {
            voci.erase(voci.begin(), voci.end() - 1);
        }
        return voci;
    }
    // With `vista` "1.6.3" and `corrente` "1.6.4" only the 1.6.4 entry is left. An unreadable
    // `vista` becomes (0), which keeps all entries from 1.6.3 on.
    const std::vector<long long> soglia = _ver_tuple(vista);
    std::erase_if(voci, [&](const VoceNovita& voce) { return _ver_tuple(voce.versione) <= soglia; });
    return voci;
}

std::vector<std::string> puntini_in(const std::vector<VoceNovita>& voci, const std::string& lang) {
    std::vector<std::string> puntini;
    for (const VoceNovita& voce : voci) {
        auto trovati = voce.puntini.find(lang);
        if (trovati == voce.puntini.end()) {
            trovati = voce.puntini.find("it");
        }
        // An entry with neither `lang` nor Italian adds nothing.
        if (trovati != voce.puntini.end()) {
            puntini.insert(puntini.end(), trovati->second.begin(), trovati->second.end());
        }
    }
    return puntini;
}

}  // namespace zomirel
