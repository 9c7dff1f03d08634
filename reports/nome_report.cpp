#include "reports/nome_report.h"

#include <fstream>
#include <optional>
#include <set>
#include <system_error>

#include "engine/file_sistema.h"
#include "engine/nomi.h"
#include "engine/scrittura_file.h"

namespace zomirel::report {
namespace {

namespace fs = std::filesystem;

// A report's place, and whether a file there gives way to it.
struct Posto {
    fs::path percorso;
    Sostituzione sostituzione;
};

// Whether a report may take `percorso`, and how: where nothing is, it takes
// the name but replaces nothing that comes meanwhile; a report of ours
// gives way. Anything that cannot be told for sure (a folder, a device, an
// unreadable file) keeps its place.
std::optional<Sostituzione> si_puo_usare(const fs::path& percorso, RiconosciReport e_report) {
    std::error_code errore;
    const fs::file_status stato = fs::symlink_status(percorso, errore);
    if (stato.type() == fs::file_type::not_found) return Sostituzione::esclusa;
    if (errore || stato.type() != fs::file_type::regular) return std::nullopt;
    std::ifstream file(percorso, std::ios::binary);
    std::string inizio(PRIMI_BYTE_REPORT, '\0');
    file.read(inizio.data(), static_cast<std::streamsize>(inizio.size()));
    if (file.bad()) return std::nullopt;
    inizio.resize(static_cast<std::size_t>(file.gcount()));
    if (!e_report(inizio)) return std::nullopt;
    return Sostituzione::ammessa;
}

Posto posto_report(const RisultatoEstrazione& risultato, const std::string& nome, RiconosciReport e_report) {
    const fs::path uscita(risultato.percorso_uscita);
    std::set<fs::path> documenti;
    for (const RigaRisultato& riga : risultato.righe) {
        if (riga.out_path) documenti.insert(fs::path(*riga.out_path).lexically_normal());
    }
    std::string scelto = nome;
    for (unsigned long n = 1;; ++n) {
        const fs::path candidato = uscita / scelto;
        if (!documenti.contains(candidato.lexically_normal())) {
            if (const std::optional<Sostituzione> sostituzione = si_puo_usare(candidato, e_report)) {
                return {candidato, *sostituzione};
            }
        }
        scelto = _nome_numerato(nome, n);
    }
}

}  // namespace

Esito<fs::path> scrivi_report_in_uscita(const RisultatoEstrazione& risultato, const std::string& nome,
                                        RiconosciReport e_report, std::string_view contenuto) {
    for (;;) {
        const Posto posto = posto_report(risultato, nome, e_report);
        const std::optional<Errore> fallito = scrivi_file(posto.percorso, contenuto, posto.sostituzione);
        if (!fallito) return posto.percorso;
        const bool preso_nel_frattempo = posto.sostituzione == Sostituzione::esclusa &&
                                         zomirel::fs::causa_di(fallito->codice) == zomirel::fs::Causa::esiste_gia;
        if (!preso_nel_frattempo) return *fallito;
    }
}

}  // namespace zomirel::report
