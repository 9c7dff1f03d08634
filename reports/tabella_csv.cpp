/*
 * Builds a whole CSV table in memory and then writes it to a free name. Each field passes through
 * campo_csv, which first defuses formulas and then quotes, and riga_csv joins the fields.
 * numero_csv and data_csv are not applied by the table writer: callers convert values with them
 * before handing over the rows.
 */
#include "reports/tabella_csv.h"

#include <algorithm>
#include <cctype>

#include "engine/file_sistema.h"
#include "engine/utf8_percorsi.h"

namespace zomirel::report {
namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";
constexpr std::string_view FINE_RIGA_CSV = "\r\n";

bool cifre(std::string_view testo) {
    // Empty text is no digits, which is what makes e_numero refuse "-", "5." and ",5". The
    // unsigned char matters: isdigit is undefined for negative values, which bytes above 127 can
    // be.
    return !testo.empty() && std::all_of(testo.begin(), testo.end(), [](unsigned char c) { return std::isdigit(c); });
}

// "123", "-123.45", "+1,5": a sign, digits, and one decimal separator
// followed by digits.
bool e_numero(std::string_view testo) {
    if (testo.starts_with('-') || testo.starts_with('+')) testo.remove_prefix(1);
    const std::size_t separatore = testo.find_first_of(".,");
    if (separatore == std::string_view::npos) return cifre(testo);
    // Split at the first separator only, so a second one lands among the decimals and fails:
    // "1.234,50" is no number.
    return cifre(testo.substr(0, separatore)) && cifre(testo.substr(separatore + 1));
}

// The number test keeps "-12,5" as it is, while "-A1" counts as a formula.
bool sembra_formula(std::string_view campo) {
    return !campo.empty() && std::string_view("=+-@\t\r").find(campo.front()) != std::string_view::npos &&
           !e_numero(campo);
}

std::string campo_csv(const std::string& campo) {
    // The apostrophe goes in before the quoting so that it ends up inside the quotes, as the first
    // character of the field's value: =A;B becomes "'=A;B".
    const std::string testo = sembra_formula(campo) ? "'" + campo : campo;
    if (testo.find_first_of(";\"\r\n") == std::string::npos) return testo;
    std::string quotato = "\"";
    for (char c : testo) {
        if (c == '"') quotato += '"';
        quotato += c;
    }
    return quotato + '"';
}

}  // namespace

std::string riga_csv(const std::vector<std::string>& campi) {
    std::string riga;
    for (std::size_t i = 0; i < campi.size(); ++i) {
        if (i > 0) riga += ';';
        riga += campo_csv(campi[i]);
    }
    riga += FINE_RIGA_CSV;
    return riga;
}

Esito<std::filesystem::path> scrivi_tabella_csv(const std::filesystem::path& cartella, std::string_view nome,
                                                const std::vector<std::string>& intestazione,
                                                const std::vector<std::vector<std::string>>& righe) {
    std::string testo(BOM);
    testo += riga_csv(intestazione);
    for (const std::vector<std::string>& riga : righe) testo += riga_csv(riga);

    const Esito<fs::Cartella> aperta = fs::apri_radice_uscita(cartella, true);
    if (!aperta.ok()) return Errore{aperta.errore()};
    Esito<fs::FileUscita> file = fs::crea_file_libero(aperta.valore(), std::string(nome));
    if (!file.ok()) return Errore{file.errore()};
    fs::FileUscita& uscita = file.valore();
    const auto* byte = reinterpret_cast<const std::uint8_t*>(testo.data());
    if (fs::Fallimento f = uscita.scrivi(Span(byte, testo.size()))) return *f;
    // Closing can fail as well, so its result is checked before the path is given out.
    if (fs::Fallimento f = uscita.chiudi()) return *f;
    return uscita.percorso();
}

std::string numero_csv(std::string_view decimale) {
    std::string testo(decimale);
    const std::size_t punto = testo.find('.');
    // A value that already has a comma is left alone, so "1,5" stays "1,5"; "+2.75" becomes
    // "+2,75".
    if (!e_numero(testo) || testo.find(',') != std::string::npos) return testo;
    if (punto != std::string::npos) testo[punto] = ',';
    return testo;
}

std::string data_csv(std::string_view iso) {
    // The length is tested first, which keeps the indexing and the substr calls in range. Only the
    // shape is checked, not the month or the day, and a date with a time or zone after it is too
    // long and comes back unchanged.
    const bool forma = iso.size() == 10 && iso[4] == '-' && iso[7] == '-' && cifre(iso.substr(0, 4)) &&
                       cifre(iso.substr(5, 2)) && cifre(iso.substr(8, 2));
    if (!forma) return std::string(iso);
    return std::string(iso.substr(8, 2)) + "/" + std::string(iso.substr(5, 2)) + "/" + std::string(iso.substr(0, 4));
}

}  // namespace zomirel::report
