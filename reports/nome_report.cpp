#include "reports/nome_report.h"

#include <fstream>
#include <set>
#include <system_error>

#include "engine/nomi.h"

namespace zomirel::report {
namespace {

namespace fs = std::filesystem;

// Nothing there, or a report of ours that may give way. Anything that
// cannot be told for sure (a folder, a device, an unreadable file) keeps
// its place.
bool si_puo_usare(const fs::path& percorso, RiconosciReport e_report) {
    std::error_code errore;
    const fs::file_status stato = fs::symlink_status(percorso, errore);
    if (stato.type() == fs::file_type::not_found) return true;
    if (errore || stato.type() != fs::file_type::regular) return false;
    std::ifstream file(percorso, std::ios::binary);
    std::string inizio(PRIMI_BYTE_REPORT, '\0');
    file.read(inizio.data(), static_cast<std::streamsize>(inizio.size()));
    if (file.bad()) return false;
    inizio.resize(static_cast<std::size_t>(file.gcount()));
    return e_report(inizio);
}

}  // namespace

fs::path percorso_report(const RisultatoEstrazione& risultato, const std::string& nome, RiconosciReport e_report) {
    const fs::path uscita(risultato.percorso_uscita);
    std::set<fs::path> documenti;
    for (const RigaRisultato& riga : risultato.righe) {
        if (riga.out_path) documenti.insert(fs::path(*riga.out_path).lexically_normal());
    }
    std::string scelto = nome;
    for (unsigned long n = 1;; ++n) {
        const fs::path candidato = uscita / scelto;
        if (!documenti.contains(candidato.lexically_normal()) && si_puo_usare(candidato, e_report)) return candidato;
        scelto = _nome_numerato(nome, n);
    }
}

}  // namespace zomirel::report
