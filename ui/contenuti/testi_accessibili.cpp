/*
 * Gives screen readers words for controls that show little or no text. `testo_accessibile` copies
 * a phrase from one table and puts a value into it; `nome_accento` reads a colour name from
 * another, and such a name can serve as the value for the "accento" phrase. Both tables are
 * private to this file and are only read.
 */
#include "ui/contenuti/testi_accessibili.h"

#include <array>
#include <cstddef>
#include <map>

namespace zomirel {
namespace {

using Tabella = std::map<std::string, std::map<std::string, std::string>>;

// Keys ending in "_desc" hold the longer description; the matching key without it holds the short
// name.
const Tabella& tabella() {
    static const Tabella testi{
        {"it",
         {
             {"impostazioni", "Impostazioni"},
             {"impostazioni_desc", "Apre le impostazioni di ZoMirel"},
             {"accento", "Colore {x}"},
             {"accento_desc", "Colore d'accento dell'interfaccia"},
             {"accento_scelto_desc", "Colore d'accento dell'interfaccia, quello in uso"},
             {"lingua_it", "Italiano"},
             {"lingua_en", "Inglese"},
             {"lingua_desc", "Lingua dell'interfaccia"},
             {"aggiornamento", "Nuova versione {x}"},
             {"aggiornamento_desc", "Apre la pagina da cui scaricare la nuova versione"},
             {"rimuovi", "Rimuovi {x}"},
             {"rimuovi_desc", "Toglie la cartella dall'elenco delle recenti"},
         }},
        {"en",
         {
             {"impostazioni", "Settings"},
             {"impostazioni_desc", "Opens the ZoMirel settings"},
             {"accento", "{x} colour"},
             {"accento_desc", "Accent colour of the interface"},
             {"accento_scelto_desc", "Accent colour of the interface, the one in use"},
             {"lingua_it", "Italian"},
             {"lingua_en", "English"},
             {"lingua_desc", "Interface language"},
             {"aggiornamento", "New version {x}"},
             {"aggiornamento_desc", "Opens the page to download the new version"},
             {"rimuovi", "Remove {x}"},
             {"rimuovi_desc", "Takes the folder off the recent list"},
         }},
    };
    return testi;
}

// In the palette's order.
const std::map<std::string, std::array<const char*, 6>> COLORI{
    {"it", {"blu", "verde", "viola", "arancione", "rosa", "azzurro"}},
    {"en", {"Blue", "Green", "Violet", "Orange", "Pink", "Cyan"}},
};

}  // namespace

std::string testo_accessibile(const std::string& lang, const std::string& chiave, const std::string& valore) {
    // A copy, because the replacement below must not alter the shared table.
    std::string testo = tabella().at(lang).at(chiave);
    // "Remove {x}" with the value "Fatture" becomes "Remove Fatture". A text without the mark
    // comes back unchanged and `valore` is ignored.
    if (const auto segnaposto = testo.find("{x}"); segnaposto != std::string::npos) {
        testo.replace(segnaposto, 3, valore);
    }
    return testo;
}

std::string nome_accento(const std::string& lang, int indice) {
    // Index 1 gives "verde" or "Green". A negative index turns into a huge unsigned one, so `at`
    // throws for it just as it does for 6.
    return COLORI.at(lang).at(static_cast<std::size_t>(indice));
}

}  // namespace zomirel
