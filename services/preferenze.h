#pragma once
// The preferences store: one JSON object in ".zomirel.json" in the home
// folder, loaded once into the preferences record and saved whole at every
// change. Loading and saving never fail towards the caller.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zomirel {

// The file's full path, fixed when first asked for.
const std::filesystem::path& PREFS_PATH();

// Whether anything exists at PREFS_PATH; a file that fails to load counts too.
bool prefs_esiste() noexcept;

// The preferences record: the settings as an ordered JSON object, members in
// the file's order. The UI thread reads, changes and saves it; the
// extraction worker reads it at the end of a run. Every access and every
// save holds the record's one lock.
class Preferenze {
public:
    // A record holding `oggetto`; anything but a JSON object gives the defaults.
    explicit Preferenze(nlohmann::ordered_json oggetto);
    Preferenze(const Preferenze&) = delete;
    Preferenze& operator=(const Preferenze&) = delete;

    // A copy of the member, or nothing when it is absent.
    std::optional<nlohmann::ordered_json> valore(std::string_view chiave) const noexcept;
    // Replaces the member in its place, or appends it when it is new. On
    // failure (out of memory) the record stays as it was.
    void imposta(std::string_view chiave, nlohmann::ordered_json nuovo) noexcept;
    // A copy of the whole record.
    nlohmann::ordered_json oggetto() const;

private:
    friend void _sp(const Preferenze& record) noexcept;

    mutable std::mutex blocco_;
    nlohmann::ordered_json oggetto_;
};

// The defaults record: what a first run (or a file that does not load) starts from.
// Some keys stay out of it until first set: `versione_vista`, and the
// switches `verifica_integrita` (check each signature's integrity in the
// window's runs), `estrai_pec` (extract mail messages), `firme_separate`
// (read detached signatures), `estrai_allegati` (write the invoices'
// attachments beside them) and `registro_fatture` (write the ledger
// ZoMirel_fatture.csv), whose readers take "" and false for them.
nlohmann::ordered_json preferenze_predefinite();

// The record a file of text `testo` loads as: the JSON object it holds, or
// the defaults record when it is not UTF-8 JSON holding an object.
Preferenze leggi_preferenze(std::string_view testo) noexcept;

// Loads PREFS_PATH. Any problem (no file, unreadable, not UTF-8, not JSON,
// not an object) gives the defaults record; nothing is logged or written.
Preferenze _lp() noexcept;

// Saves the whole record: one line of ASCII JSON through PREFS_PATH + ".tmp"
// and one atomic rename. Failures are ignored; the old file stays whole.
void _sp(const Preferenze& record) noexcept;

// The file's text for a record: one line with no line end, ", " between
// members and ": " after keys, every character outside ASCII as \uXXXX
// (surrogate pairs beyond U+FFFF). Malformed UTF-8 in a text is written as
// U+FFFD, so the file always loads again.
std::string testo_preferenze(const nlohmann::ordered_json& valore);

// The readers. Each supplies the value a missing or unusable member stands
// for, which is the defaults record's wherever it has one.

// A key of boolean meaning, read by truth value: false, null, 0, empty text
// and empty list are false, anything else true.
bool pref_flag(const Preferenze& record, std::string_view chiave) noexcept;
// `accent`: an integer from 0 to 5; anything else is 0.
int pref_accent(const Preferenze& record) noexcept;
// `lang`: "it" or "en"; anything else is "it".
std::string pref_lang(const Preferenze& record);
// `out_mode`: "accanto", "fissa" or "chiedi"; anything else is "accanto".
std::string pref_out_mode(const Preferenze& record);
// A text member (`out_dir`, `versione_vista`); anything but a text is "".
std::string pref_testo(const Preferenze& record, std::string_view chiave);
// `recenti`: the texts of the list, in order; anything but a list is empty.
std::vector<std::string> pref_recenti(const Preferenze& record);

}  // namespace zomirel
