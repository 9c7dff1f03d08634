/*
 * Builds the names of output files and folders, working on UTF-8 bytes so that a length limit
 * counts what the disk counts. Names are cleaned first, then completed with an extension or
 * prefix, and shortened last, so that whatever was added counts towards NOME_MASSIMO. Every cut
 * goes through fine_carattere, and lunghezza_estensione decides where the stem ends. Only
 * _nome_libero looks at the disk; the rest depends on its arguments alone.
 */
#include "engine/nomi.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "engine/costanti.h"
#include "engine/utf8_percorsi.h"
#include "engine/file_sistema.h"

namespace zomirel {

namespace {

// `estensione` comes with its dot, as lunghezza_estensione counts it.
bool estensione_firmata(const std::string& estensione) {
    const std::string e = minuscolo(estensione);
    return std::find(SIGNED_EXTS.begin(), SIGNED_EXTS.end(), e) != SIGNED_EXTS.end();
}

// Without following links, so that a dangling link or a folder of that
// name counts as taken.
bool esiste(const std::filesystem::path& percorso) {
    // With an error code, a status that cannot be read raises no filesystem_error and counts as
    // not existing.
    std::error_code errore;
    return std::filesystem::exists(std::filesystem::symlink_status(percorso, errore));
}

// The device names that Windows gives whatever extension follows them.
constexpr std::string_view DISPOSITIVI[] = {
    "con",         "prn",         "aux",         "nul",  "conin$", "conout$",     "com0",        "com1",
    "com2",        "com3",        "com4",        "com5", "com6",   "com7",        "com8",        "com9",
    "com\xC2\xB9", "com\xC2\xB2", "com\xC2\xB3", "lpt0", "lpt1",   "lpt2",        "lpt3",        "lpt4",
    "lpt5",        "lpt6",        "lpt7",        "lpt8", "lpt9",   "lpt\xC2\xB9", "lpt\xC2\xB2", "lpt\xC2\xB3",
};

bool vietato_su_windows(char c) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and each byte
    // of an accented letter would become "_".
    return static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos;
}

// The length of the device name that `nome` starts with, or 0. Windows
// reads up to the first dot, spaces before it ignored: "CON .txt" is CON.
std::size_t lunghezza_dispositivo(const std::string& nome) {
    std::string_view radice = std::string_view(nome).substr(0, nome.find('.'));
    while (radice.ends_with(' ')) radice.remove_suffix(1);
    const std::string cercato = minuscolo(radice);
    // Folding keeps the length, so the size is also the offset in `nome` just after the device
    // part: 3 for "CON .txt".
    return std::find(std::begin(DISPOSITIVI), std::end(DISPOSITIVI), cercato) != std::end(DISPOSITIVI) ? radice.size()
                                                                                                       : 0;
}

constexpr std::string_view CODA_CARTELLA_ALLEGATI = " - allegati";

std::string estensione_del_formato(std::string_view formato) {
    // A longer format, or one with punctuation such as "application/pdf", adds no extension.
    const bool semplice = !formato.empty() && formato.size() <= 8 &&
                          std::all_of(formato.begin(), formato.end(), [](unsigned char c) { return std::isalnum(c); });
    return semplice ? "." + minuscolo(formato) : std::string();
}

}  // namespace

std::size_t fine_carattere(const std::string& testo, std::size_t massimo) {
    // `fine` is the first byte left out; while it is a continuation byte the cut would split a
    // character. "aè" is 61 C3 A8: with `massimo` 2 the cut moves from A8 back to C3 and gives 1.
    // Reaching 0 means no boundary was found, and the limit itself is used.
    std::size_t fine = std::min(massimo, testo.size());
    while (fine > 0 && fine < testo.size() && (static_cast<unsigned char>(testo[fine]) & 0xC0) == 0x80) --fine;
    return fine == 0 ? std::min(massimo, testo.size()) : fine;
}

std::string minuscolo(std::string_view testo) {
    std::string risultato(testo);
    for (char& c : risultato) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return risultato;
}

bool finisce_con(std::string_view testo, std::string_view coda) {
    if (testo.size() < coda.size()) return false;
    const std::string_view fine = testo.substr(testo.size() - coda.size());
    return std::equal(fine.begin(), fine.end(), coda.begin(), [](char a, char b) {
        // Only the byte of `testo` is folded, so a capital in `coda` would never match.
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

// A name that is nothing but a signature extension counts as signed here, though _senza_p7m leaves
// it whole.
bool e_nome_firmato(std::string_view nome) {
    return std::any_of(SIGNED_EXTS.begin(), SIGNED_EXTS.end(),
                       [&](std::string_view estensione) { return finisce_con(nome, estensione); });
}

std::size_t lunghezza_estensione(const std::string& nome) {
    const std::size_t punto = nome.rfind('.');
    if (punto == std::string::npos) return 0;
    // Leading dots belong to the stem: ".profile" and "..p7m" have no extension.
    if (nome.find_first_not_of('.') >= punto) return 0;
    return nome.size() - punto;
}

std::string _senza_p7m(const std::string& nome) {
    std::string risultato = nome;
    // Measured again after each cut, so stacked extensions all go; a length of 0 stops the loop
    // before the stem is touched.
    for (std::size_t n = lunghezza_estensione(risultato);
         n > 0 && estensione_firmata(risultato.substr(risultato.size() - n)); n = lunghezza_estensione(risultato)) {
        risultato.resize(risultato.size() - n);
    }
    return risultato;
}

std::string nome_accettabile(std::string_view nome) {
    std::string risultato(nome);
    std::replace_if(risultato.begin(), risultato.end(), vietato_su_windows, '_');
    // When only dots and spaces remain, npos + 1 wraps to 0 and everything is erased. Trimming
    // comes before the device check, so "con." is seen as "con".
    risultato.erase(risultato.find_last_not_of(". ") + 1);
    if (risultato.empty()) return "_";
    // A name of the longest length has its dot or space after the device
    // part replaced instead.
    if (const std::size_t dispositivo = lunghezza_dispositivo(risultato); dispositivo > 0) {
        if (dispositivo < risultato.size() && risultato.size() >= NOME_MASSIMO) {
            risultato[dispositivo] = '_';
        } else {
            risultato.insert(dispositivo, "_");
        }
    }
    return risultato;
}

std::string accorciato(const std::string& testo, std::size_t massimo) {
    return testo.substr(0, fine_carattere(testo, massimo));
}

std::string _nome_numerato(const std::string& nome, unsigned long n) {
    const std::size_t fine_stem = nome.size() - lunghezza_estensione(nome);
    const std::string coda = " (" + std::to_string(n) + ")" + nome.substr(fine_stem);
    std::size_t stem = fine_stem;
    // A 255-byte name ending in ".xml" with n = 1 has an 8-byte tail, " (1).xml", so its stem is
    // cut to 247. The second condition keeps the unsigned subtraction from wrapping.
    if (stem + coda.size() > NOME_MASSIMO && coda.size() < NOME_MASSIMO) {
        stem = fine_carattere(nome, std::min(stem, NOME_MASSIMO - coda.size()));
    }
    return nome.substr(0, stem) + coda;
}

std::string _nome_cartella_numerato(const std::string& nome, unsigned long n) {
    // At most 23 bytes even for a 20-digit number, so the subtraction below cannot wrap.
    const std::string coda = " (" + std::to_string(n) + ")";
    return nome.substr(0, fine_carattere(nome, NOME_MASSIMO - coda.size())) + coda;
}

std::string nome_cartella_allegati(const std::string& nome_fattura) {
    const std::string stem = nome_fattura.substr(0, nome_fattura.size() - lunghezza_estensione(nome_fattura));
    return accorciato(stem, NOME_MASSIMO - CODA_CARTELLA_ALLEGATI.size()) + std::string(CODA_CARTELLA_ALLEGATI);
}

std::string nome_allegato(std::string_view nome, std::string_view formato) {
    std::string sicuro = nome.empty() ? std::string("allegato") : nome_accettabile(nome);
    // Cleaning has already dropped trailing dots, so "nota." with format "PDF" becomes "nota.pdf".
    if (lunghezza_estensione(sicuro) == 0) sicuro += estensione_del_formato(formato);
    if (fs::e_nome_temporaneo(sicuro)) sicuro.insert(0, "_");
    if (sicuro.size() <= NOME_MASSIMO) return sicuro;
    const std::size_t estensione = lunghezza_estensione(sicuro);
    // An extension of 127 bytes or more is cut like the rest of the name; a shorter one is kept,
    // so ".pdf" leaves 251 bytes for the stem.
    if (estensione >= NOME_MASSIMO / 2) return accorciato(sicuro, NOME_MASSIMO);
    const std::string coda = sicuro.substr(sicuro.size() - estensione);
    return accorciato(sicuro.substr(0, sicuro.size() - estensione), NOME_MASSIMO - estensione) + coda;
}

// The result may differ from `richiesto`, so callers must use what is returned. Nothing is
// reserved: a second call before the file is created gives the same name.
std::string _nome_libero(const std::filesystem::path& dest_dir, const std::string& richiesto) {
    const std::string nome = nome_di_sistema(richiesto);
    if (!esiste(dest_dir / percorso_da_testo(nome))) return nome;
    for (unsigned long n = 1;; ++n) {
        std::string candidato = _nome_numerato(nome, n);
        if (!esiste(dest_dir / percorso_da_testo(candidato))) return candidato;
    }
}

}  // namespace zomirel
