/*
 * Turns the text of the preferences file into a locked record and back. Loading runs from
 * leggi_file through analizza into the Preferenze constructor, where anything that is not an
 * object becomes the defaults. Saving runs through _sp, which builds pure ASCII text with the
 * scrivi_ functions and passes it to scrivi_file. The pref_ readers work on copies taken under the
 * record's lock and judge a member's type only as they read it, so a file with odd values still
 * loads, and those values stay in the record until replaced.
 */
#include "services/preferenze.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "engine/scrittura_file.h"
#include "engine/utf8_percorsi.h"
#include "services/home.h"
#include "services/utf8.h"

namespace zomirel {
namespace {

using Json = nlohmann::ordered_json;

// The palette of accent colours has six entries.
constexpr int NUMERO_ACCENTI = 6;

// Deeper files are treated as damaged: writing them back would recurse
// that deep.
constexpr int PROFONDITA_MASSIMA = 256;

// One shared copy for lookups, built on first use and not changed afterwards;
// preferenze_predefinite builds a fresh record at each call.
const Json& predefiniti() {
    static const Json record = preferenze_predefinite();
    return record;
}

// The file's text, or nothing when it cannot be read.
std::optional<std::string> leggi_file(const std::filesystem::path& file) {
    std::ifstream ingresso(file, std::ios::binary);
    if (!ingresso) {
        return std::nullopt;
    }
    // An empty file gives an empty text, not nothing; it then fails to parse and ends as the
    // defaults all the same.
    std::string testo{std::istreambuf_iterator<char>(ingresso), std::istreambuf_iterator<char>()};
    if (ingresso.bad()) {
        return std::nullopt;
    }
    return testo;
}

// Malformed text does not throw: it comes back as a discarded value, and text nested too deep as
// null, both of which the Preferenze constructor turns into the defaults. The callback only notes
// the depth; returning true keeps each value, so parsing runs on to the end.
Json analizza(std::string_view testo) {
    bool troppo_profondo = false;
    const auto misura_profondita = [&](int profondita, Json::parse_event_t, Json&) {
        troppo_profondo = troppo_profondo || profondita > PROFONDITA_MASSIMA;
        return true;
    };
    // The parser rejects malformed UTF-8 inside texts, and anything else
    // outside ASCII cannot be JSON.
    Json valore = Json::parse(testo, misura_profondita, false);
    return troppo_profondo ? Json(nullptr) : valore;
}

void scrivi_escape(std::string& uscita, char32_t unita) {
    char testo[16];
    std::snprintf(testo, sizeof testo, "\\u%04x", static_cast<unsigned>(unita));
    uscita += testo;
}

void scrivi_carattere(std::string& uscita, char32_t c) {
    switch (c) {
        case '"': uscita += "\\\""; return;
        case '\\': uscita += "\\\\"; return;
        case '\n': uscita += "\\n"; return;
        case '\r': uscita += "\\r"; return;
        case '\t': uscita += "\\t"; return;
        case '\b': uscita += "\\b"; return;
        case '\f': uscita += "\\f"; return;
        default: break;
    }
    if (c >= 0x20 && c < 0x7F) {
        uscita += static_cast<char>(c);
    } else if (c <= 0xFFFF) {
        scrivi_escape(uscita, c);
    } else {
        const char32_t resto = c - 0x10000;
        scrivi_escape(uscita, 0xD800 + (resto >> 10));
        scrivi_escape(uscita, 0xDC00 + (resto & 0x3FF));
    }
}

void scrivi_testo(std::string& uscita, std::string_view testo) {
    uscita += '"';
    for (std::size_t i = 0; i < testo.size();) {
        char32_t c = 0;
        const std::size_t lunghezza = servizi::leggi_carattere(testo, i, c);
        scrivi_carattere(uscita, lunghezza == 0 ? U'\uFFFD' : c);
        // A length of 0 marks a byte that starts no valid character. It is stepped over singly,
        // since a step of 0 would loop forever.
        i += lunghezza == 0 ? 1 : lunghezza;
    }
    uscita += '"';
}

// Recurses as deep as the value is nested, which PROFONDITA_MASSIMA bounds for a record loaded
// from a file.
void scrivi_valore(std::string& uscita, const Json& valore) {
    switch (valore.type()) {
        case Json::value_t::object: {
            uscita += '{';
            const char* separatore = "";
            for (const auto& [chiave, membro] : valore.items()) {
                uscita += separatore;
                scrivi_testo(uscita, chiave);
                uscita += ": ";
                scrivi_valore(uscita, membro);
                separatore = ", ";
            }
            uscita += '}';
            return;
        }
        case Json::value_t::array: {
            uscita += '[';
            const char* separatore = "";
            for (const Json& elemento : valore) {
                uscita += separatore;
                scrivi_valore(uscita, elemento);
                separatore = ", ";
            }
            uscita += ']';
            return;
        }
        // Texts must not go through dump(), which by default throws on malformed UTF-8 and leaves
        // characters outside ASCII unescaped.
        case Json::value_t::string: scrivi_testo(uscita, valore.get_ref<const std::string&>()); return;
        case Json::value_t::null:
        case Json::value_t::boolean:
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            // Numbers in their shortest form that reads back the same, with
            // ".0" on whole floats so they stay floats.
            uscita += valore.dump();
            return;
        case Json::value_t::binary:
        // JSON has no form for these two kinds; quoting their dump keeps the file parseable.
        case Json::value_t::discarded: scrivi_testo(uscita, valore.dump()); return;
    }
}

bool vero(const Json& valore) {
    switch (valore.type()) {
        case Json::value_t::null: return false;
        case Json::value_t::boolean: return valore.get<bool>();
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return valore.get<double>() != 0.0;
        case Json::value_t::string: return !valore.get_ref<const std::string&>().empty();
        case Json::value_t::array: return !valore.empty();
        // Objects end here, so an empty object is true although an empty list is false.
        default: return true;
    }
}

// The member, or the defaults record's when the member is absent.
std::optional<Json> valore_o_predefinito(const Preferenze& record, std::string_view chiave) {
    // A member that is present wins even when it is null: "suono" set to null reads as false,
    // although its default is true.
    if (std::optional<Json> valore = record.valore(chiave)) {
        return valore;
    }
    if (const auto trovato = predefiniti().find(chiave); trovato != predefiniti().end()) {
        return *trovato;
    }
    return std::nullopt;
}

// The member when it is one of the texts `ammessi`, else the first of them.
std::string testo_tra(const Preferenze& record, std::string_view chiave,
                      std::initializer_list<std::string_view> ammessi) {
    const std::optional<Json> valore = record.valore(chiave);
    if (valore && valore->is_string()) {
        for (const std::string_view ammesso : ammessi) {
            if (valore->get_ref<const std::string&>() == ammesso) {
                return std::string(ammesso);
            }
        }
    }
    // The first text doubles as the fallback, so the list must not be empty and its order matters.
    return std::string(*ammessi.begin());
}

}  // namespace

const std::filesystem::path& PREFS_PATH() {
    static const std::filesystem::path percorso = cartella_home() / ".zomirel.json";
    return percorso;
}

bool prefs_esiste() noexcept {
    std::error_code errore;
    // The link itself is examined, not its target, so a dangling symbolic link counts as existing.
    // A check that fails with an error counts as not existing.
    return std::filesystem::symlink_status(PREFS_PATH(), errore).type() != std::filesystem::file_type::not_found &&
           !errore;
}

Preferenze::Preferenze(Json oggetto) : oggetto_(oggetto.is_object() ? std::move(oggetto) : preferenze_predefinite()) {}

std::optional<Json> Preferenze::valore(std::string_view chiave) const noexcept {
    try {
        const std::lock_guard blocco(blocco_);
        if (const auto trovato = oggetto_.find(chiave); trovato != oggetto_.end()) {
            // The copy is made while the lock is held; a reference would let the caller read the
            // member during a later imposta.
            return *trovato;
        }
    } catch (...) {
        // Out of memory while copying: read as absent.
    }
    return std::nullopt;
}

// Changes the record in memory only; the file follows when _sp is called.
void Preferenze::imposta(std::string_view chiave, Json nuovo) noexcept {
    try {
        const std::lock_guard blocco(blocco_);
        oggetto_[std::string(chiave)] = std::move(nuovo);
    } catch (...) {
        // Out of memory: the record keeps its old value.
    }
}

Json Preferenze::oggetto() const {
    const std::lock_guard blocco(blocco_);
    return oggetto_;
}

// Each entry must stay a pair that begins with a text, or the library would build an array instead
// of an object. Only pref_flag looks defaults up here: pref_accent, pref_lang, pref_out_mode and
// pref_testo carry their own fallbacks, so a default changed here must be changed there too.
Json preferenze_predefinite() {
    return Json{
        {"recenti", Json::array()},
        {"accent", 0},
        {"lang", "it"},
        {"dark", false},
        {"dark_set", false},
        {"eula_accepted", false},
        {"out_mode", "accanto"},
        {"out_dir", ""},
        {"suono", true},
        {"notifica", true},
        {"apri_auto", false},
        {"estrai_subito", false},
        {"copia_altri", true},
    };
}

Preferenze leggi_preferenze(std::string_view testo) noexcept {
    Json letto;
    try {
        letto = analizza(testo);
    } catch (...) {
        // Out of memory while parsing: the defaults, as for a damaged file.
    }
    // The record can be neither copied nor moved, so it has to be built in the return statement
    // itself. After an exception `letto` is still null, which selects the defaults.
    return Preferenze(std::move(letto));
}

Preferenze _lp() noexcept {
    try {
        if (const std::optional<std::string> testo = leggi_file(PREFS_PATH())) {
            return leggi_preferenze(*testo);
        }
    } catch (...) {
        // Unreadable in any way: the defaults, as for a missing file.
    }
    return Preferenze(nullptr);
}

void _sp(const Preferenze& record) noexcept {
    try {
        // Held until the file is written, so that saves of one record follow one another instead
        // of sharing the temporary file. The member is read directly because oggetto() would lock
        // the same non-recursive mutex again.
        const std::lock_guard blocco(record.blocco_);
        const std::string temporaneo = testo_percorso(PREFS_PATH().filename()) + ".tmp";
        scrivi_file(PREFS_PATH(), testo_preferenze(record.oggetto_), Sostituzione::ammessa, temporaneo);
    } catch (...) {
        // Saving reports nothing; the record keeps the change in memory.
    }
}

std::string testo_preferenze(const Json& valore) {
    std::string testo;
    scrivi_valore(testo, valore);
    return testo;
}

bool pref_flag(const Preferenze& record, std::string_view chiave) noexcept {
    try {
        const std::optional<Json> valore = valore_o_predefinito(record, chiave);
        // A key found neither in the record nor among the defaults, such as a switch never set,
        // reads as false.
        return valore && vero(*valore);
    } catch (...) {
        return false;
    }
}

int pref_accent(const Preferenze& record) noexcept {
    const std::optional<Json> valore = record.valore("accent");
    // Unsigned numbers pass this test too, but a float does not: 2 selects accent 2, while 2.0
    // gives 0.
    if (!valore || !valore->is_number_integer()) {
        return 0;
    }
    // Unsigned values past the signed range come out negative, hence invalid too.
    const auto indice = valore->get<std::int64_t>();
    return indice >= 0 && indice < NUMERO_ACCENTI ? static_cast<int>(indice) : 0;
}

std::string pref_lang(const Preferenze& record) {
    // The comparison is exact, so "EN" falls back to "it".
    return testo_tra(record, "lang", {"it", "en"});
}

std::string pref_out_mode(const Preferenze& record) {
    return testo_tra(record, "out_mode", {"accanto", "fissa", "chiedi"});
}

// Does not consult the defaults record: a non-empty default text given there would not show up
// here.
std::string pref_testo(const Preferenze& record, std::string_view chiave) {
    const std::optional<Json> valore = record.valore(chiave);
    return valore && valore->is_string() ? valore->get<std::string>() : std::string();
}

std::vector<std::string> pref_recenti(const Preferenze& record) {
    std::vector<std::string> cartelle;
    const std::optional<Json> valore = record.valore("recenti");
    if (valore && valore->is_array()) {
        for (const Json& elemento : *valore) {
            // Other elements are skipped without spoiling the list: ["/a", 3, "/b"] gives "/a" and
            // "/b". Duplicates stay.
            if (elemento.is_string()) {
                cartelle.push_back(elemento.get<std::string>());
            }
        }
    }
    return cartelle;
}

}  // namespace zomirel
