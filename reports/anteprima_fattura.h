#pragma once
// The HTML preview of an electronic invoice (FatturaPA XML) rendered by the
// display stylesheet, shown in the browser, and the removal of old previews.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "engine/esito.h"

namespace zomirel {

// The desktop hand-offs the preview uses; the window wires them to the real
// services, tests to fakes.
struct ServiziAnteprima {
    std::function<void(std::string_view messaggio)> _log;
    std::function<void(const std::string& url)> apri_indirizzo;
    std::function<void(const std::filesystem::path& percorso)> _open;
};

// "ZoMirel_" + the file name of `xml_path` without its last extension + ".html".
std::string nome_anteprima(const std::filesystem::path& xml_path);

// The invoice transformed by the XSLT 1.0 stylesheet and serialised as the
// stylesheet's output settings say, lines ending in "\n". The invoice is
// parsed without entity expansion, DTD loading or network access; the
// transformation may not write, create folders, use the network, or read any
// file but the stylesheet itself. A failure carries the parser's or the
// transformer's message.
Esito<std::string> trasforma_fattura(const std::filesystem::path& xml_path, const std::filesystem::path& foglio_stile);

// Writes `testo` to `destinazione` as UTF-8 with the platform's line end,
// through a temporary file renamed over any earlier one.
Esito<std::filesystem::path> scrivi_html(const std::filesystem::path& destinazione, std::string_view testo);

// Renders the invoice into its preview file in `cartella_temp` (empty: the
// system's temporary folder), replacing an earlier preview of the same name.
Esito<std::filesystem::path> scrivi_anteprima(const std::filesystem::path& xml_path,
                                              const std::filesystem::path& foglio_stile,
                                              const std::filesystem::path& cartella_temp = {});

// Shows the invoice's preview in the browser and logs "Anteprima fattura:
// {path}"; on any failure logs "Anteprima fattura fallita: {error}" and opens
// the XML itself with its default application. Never throws.
void _anteprima_fattura(const std::filesystem::path& xml_path, const std::filesystem::path& foglio_stile,
                        const ServiziAnteprima& servizi, const std::filesystem::path& cartella_temp = {}) noexcept;

// Deletes the files "ZoMirel_*.html" in `cartella` (empty: the system's
// temporary folder); names compare case-insensitively on Windows only. Files
// that cannot be deleted are left; nothing is reported.
void _pulisci_html_temp(const std::filesystem::path& cartella = {}) noexcept;

}  // namespace zomirel
