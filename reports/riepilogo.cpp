#include "reports/riepilogo.h"

#include <ctime>
#include <map>
#include <set>

#include "engine/nomi.h"
#include "engine/piattaforma.h"

namespace zomirel::report {

std::vector<GruppoFirmatario> gruppi_firmatari(
    const RisultatoEstrazione& risultato,
    const std::function<std::string(const InfoFirma&)>& intestazione) {
    // std::string orders by unsigned bytes, which for UTF-8 is code point order.
    std::map<std::string, std::set<std::string>> gruppi;
    for (const RigaRisultato& riga : risultato.righe) {
        if (riga.stato != Stato::ESTRATTO) continue;
        const std::string documento = su_una_riga(nome_documento(riga.rel));
        for (const InfoFirma& firma : riga.firme) gruppi[su_una_riga(intestazione(firma))].insert(documento);
    }
    std::vector<GruppoFirmatario> elenco;
    elenco.reserve(gruppi.size());
    for (auto& [titolo, documenti] : gruppi)
        elenco.push_back({titolo, std::vector<std::string>(documenti.begin(), documenti.end())});
    return elenco;
}

std::string su_una_riga(std::string testo) {
    for (char& c : testo) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return testo;
}

std::string nome_documento(const std::string& rel) {
    return _senza_p7m(std::filesystem::path(rel).filename().string());
}

std::string timbro_orario(std::chrono::system_clock::time_point quando) {
    const std::time_t secondi = std::chrono::system_clock::to_time_t(quando);
    const std::tm locale = ora_locale(secondi);
    char testo[64];
    return std::string(testo, std::strftime(testo, sizeof testo, "%d/%m/%Y %H:%M:%S", &locale));
}

std::string riga_file(const RigaRisultato& riga) {
    std::string stato(nome_stato(riga.stato));
    if (stato.size() < 8) stato.append(8 - stato.size(), ' ');
    return "[" + stato + "] " + su_una_riga(riga.rel);
}

std::filesystem::path percorso_report(const RisultatoEstrazione& risultato, const std::string& nome) {
    namespace fs = std::filesystem;
    const fs::path uscita(risultato.percorso_uscita);
    std::set<fs::path> documenti;
    for (const RigaRisultato& riga : risultato.righe) {
        if (riga.out_path) documenti.insert(fs::path(*riga.out_path).lexically_normal());
    }
    // Only the batch's own documents are passed over: whatever else holds the
    // name is an earlier report, so writing again replaces it.
    std::string scelto = nome;
    for (unsigned long n = 1; documenti.contains((uscita / scelto).lexically_normal()); ++n)
        scelto = _nome_numerato(nome, n);
    return uscita / scelto;
}

}  // namespace zomirel::report
