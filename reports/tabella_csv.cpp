#include "reports/tabella_csv.h"

#include "engine/file_sistema.h"
#include "engine/nomi.h"
#include "engine/scrittura_file.h"

namespace zomirel::report {
namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";

// A field that holds the separator, a quote or a line break is quoted, its
// quotes doubled (RFC 4180 2.6, 2.7).
std::string campo_csv(const std::string& campo) {
    if (campo.find_first_of(";\"\r\n") == std::string::npos) return campo;
    std::string out = "\"";
    for (const char c : campo) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

}  // namespace

std::string riga_csv(const std::vector<std::string>& campi) {
    std::string riga;
    for (std::size_t i = 0; i < campi.size(); ++i) {
        if (i > 0) riga += ';';
        riga += campo_csv(campi[i]);
    }
    return riga + "\r\n";
}

Esito<std::filesystem::path> scrivi_tabella_csv(const std::filesystem::path& cartella, std::string_view nome,
                                                const std::vector<std::string>& intestazione,
                                                const std::vector<std::vector<std::string>>& righe) {
    std::string testo(BOM);
    testo += riga_csv(intestazione);
    for (const std::vector<std::string>& riga : righe) testo += riga_csv(riga);
    // A file that takes the free name meanwhile keeps it; the next one is chosen.
    for (;;) {
        const std::filesystem::path file = cartella / _nome_libero(cartella, std::string(nome));
        const std::optional<Errore> fallito = scrivi_file(file, testo, Sostituzione::esclusa);
        if (!fallito) return file;
        if (fs::causa_di(fallito->codice) != fs::Causa::esiste_gia) return *fallito;
    }
}

}  // namespace zomirel::report
