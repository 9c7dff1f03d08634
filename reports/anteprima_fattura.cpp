// Invoice preview: libxml2 parses the invoice, libxslt applies the display
// stylesheet, the page goes to the temporary folder and to the browser.
#include "reports/anteprima_fattura.h"

#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>
#include <libxslt/imports.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/variables.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <system_error>
#include <vector>

#include "engine/nomi.h"
#include "engine/piattaforma.h"
#include "engine/scrittura_file.h"
#include "engine/utf8_percorsi.h"
#include "reports/anteprima_sistema.h"
#include "engine/limiti_fattura.h"

namespace zomirel {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view PREFISSO_ANTEPRIMA = "ZoMirel_";
constexpr std::string_view SUFFISSO_ANTEPRIMA = ".html";

// Network off; entities stay references (no XML_PARSE_NOENT), no DTD is
// loaded, no XInclude.
constexpr int OPZIONI_FATTURA = XML_PARSE_NONET;

template <auto Libera>
struct Liberatore {
    template <typename T>
    void operator()(T* p) const {
        Libera(p);
    }
};
using DocumentoXml = std::unique_ptr<xmlDoc, Liberatore<xmlFreeDoc>>;
using ContestoParser = std::unique_ptr<xmlParserCtxt, Liberatore<xmlFreeParserCtxt>>;
using FoglioStile = std::unique_ptr<xsltStylesheet, Liberatore<xsltFreeStylesheet>>;
using PermessiXslt = std::unique_ptr<xsltSecurityPrefs, Liberatore<xsltFreeSecurityPrefs>>;
using ContestoXslt = std::unique_ptr<xsltTransformContext, Liberatore<xsltFreeTransformContext>>;

// ---------------------------------------------------------------- file access

int valore_esadecimale(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string decodifica_percento(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const int alto = s[i] == '%' && i + 2 < s.size() ? valore_esadecimale(s[i + 1]) : -1;
        const int basso = alto >= 0 ? valore_esadecimale(s[i + 2]) : -1;
        if (basso >= 0) {
            out += static_cast<char>(alto * 16 + basso);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The local file that a reference handed to a loader names: a plain path, or
// a "file:" URI of this machine. Empty for anything else.
fs::path file_riferito(std::string_view rif) {
    if (rif.starts_with("file:")) {
        std::string_view resto = rif.substr(5);
        if (resto.starts_with("//localhost/"))
            resto.remove_prefix(11);
        else if (resto.starts_with("//"))
            resto.remove_prefix(2);
        if (!resto.starts_with("/")) return {};
        return percorso_da_libxml(decodifica_percento(resto));
    }
    if (rif.find("://") != std::string_view::npos) return {};
    return percorso_da_libxml(rif);
}

bool stesso_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return !a.empty() && !b.empty() && fs::equivalent(a, b, ec) && !ec;
}

// The only file the entity loader may open on this thread: the stylesheet of
// the render in progress, and nothing between renders.
thread_local fs::path foglio_consentito;

// Replaces libxml2's loader for the whole process, so no external entity,
// DTD or document is fetched through any route, by the parser or by libxslt.
xmlParserInputPtr carica_solo_foglio(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
    if (url != nullptr && stesso_file(file_riferito(url), foglio_consentito))
        return xmlNoNetExternalEntityLoader(url, id, ctxt);
    return nullptr;
}

// document() and the like may read the stylesheet itself and nothing else.
int legge_solo_foglio(xsltSecurityPrefsPtr, xsltTransformContextPtr ctxt, const char* valore) {
    if (ctxt == nullptr || ctxt->style == nullptr || ctxt->style->doc == nullptr || ctxt->style->doc->URL == nullptr ||
        valore == nullptr)
        return 0;
    const auto* url = reinterpret_cast<const char*>(ctxt->style->doc->URL);
    return stesso_file(file_riferito(valore), file_riferito(url)) ? 1 : 0;
}

// ---------------------------------------------------------------- diagnostics

// What libxml2 and libxslt report during one render: the parser's first
// error, and the text of the other messages (libxslt's among them).
// `testo` with every byte that does not belong to a well-formed UTF-8
// character as "?": the parser quotes the invoice's bytes in its messages,
// cut wherever its context ends, and the messages go to the log.
std::string utf8_valido(const std::string& testo) {
    std::string out;
    out.reserve(testo.size());
    for (std::size_t i = 0; i < testo.size();) {
        const auto b = static_cast<unsigned char>(testo[i]);
        const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        bool buono = n > 0 && i + n <= testo.size() && !(n == 2 && b < 0xC2) && !(n == 4 && b > 0xF4);
        for (std::size_t k = 1; buono && k < n; ++k) buono = (static_cast<unsigned char>(testo[i + k]) & 0xC0) == 0x80;
        if (buono && n == 3) {
            const auto c = static_cast<unsigned char>(testo[i + 1]);
            buono = !(b == 0xE0 && c < 0xA0) && !(b == 0xED && c >= 0xA0);  // overlong, surrogate
        }
        if (buono && n == 4) {
            const auto c = static_cast<unsigned char>(testo[i + 1]);
            buono = !(b == 0xF0 && c < 0x90) && !(b == 0xF4 && c >= 0x90);  // overlong, beyond U+10FFFF
        }
        out.append(buono ? testo.substr(i, n) : "?");
        i += buono ? n : 1;
    }
    return out;
}

struct Diagnostica {
    std::string errore_xml;
    std::string testo;

    std::string messaggio(std::string_view se_vuoto) const {
        std::string m = errore_xml;
        std::string riga;
        for (char c : testo + "\n") {
            if (c != '\n') {
                riga += c;
                continue;
            }
            const auto inizio = riga.find_first_not_of(" \t");
            if (inizio != std::string::npos) m += (m.empty() ? "" : "; ") + riga.substr(inizio);
            riga.clear();
        }
        if (m.size() > 600) {
            // Cut before a character, never inside one.
            std::size_t taglio = 600;
            while (taglio > 0 && (static_cast<unsigned char>(m[taglio]) & 0xC0) == 0x80) --taglio;
            m = m.substr(0, taglio) + "...";
        }
        return m.empty() ? std::string(se_vuoto) : utf8_valido(m);
    }
};

#if LIBXML_VERSION >= 21200
using ErroreXml = const xmlError*;
#else
using ErroreXml = xmlErrorPtr;
#endif

// Some of libxml2's messages name the line where the unfinished element
// began ("... tag X line 3"); the log line gives one line, where the error lies.
std::string senza_riga_di_libxml(const std::string& messaggio) {
    static const std::regex riga(R"( line [0-9]+)");
    return std::regex_replace(messaggio, riga, "");
}

void raccogli_errore_xml(void* ctx, ErroreXml e) {
    auto* d = static_cast<Diagnostica*>(ctx);
    if (e == nullptr || e->level < XML_ERR_ERROR || !d->errore_xml.empty()) return;
    std::string m = e->message != nullptr ? e->message : "errore XML";
    while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
    // One line: the message goes into a single log entry.
    for (char& c : m) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    if (e->line > 0) m = senza_riga_di_libxml(m) + " (riga " + std::to_string(e->line) + ")";
    d->errore_xml = m;
}

void raccogli_testo(void* ctx, const char* formato, ...) {
    char testo[1024];
    va_list argomenti;
    va_start(argomenti, formato);
    std::vsnprintf(testo, sizeof testo, formato, argomenti);
    va_end(argomenti);
    auto& t = static_cast<Diagnostica*>(ctx)->testo;
    if (t.size() < 4096) t += testo;
}

// libxml2's and libxslt's error hooks are process-wide: one render at a time
// installs them, with the entity loader's permission for its stylesheet.
std::mutex mutex_render;

class SessioneRender {
public:
    SessioneRender(const fs::path& foglio, Diagnostica& diagnostica) : blocco_(mutex_render) {
        static std::once_flag installazione;
        std::call_once(installazione, [] {
            xmlInitParser();
            xmlSetExternalEntityLoader(carica_solo_foglio);
        });
        foglio_consentito = foglio;
        xmlSetStructuredErrorFunc(&diagnostica, raccogli_errore_xml);
        xmlSetGenericErrorFunc(&diagnostica, raccogli_testo);
        xsltSetGenericErrorFunc(&diagnostica, raccogli_testo);
    }
    ~SessioneRender() {
        foglio_consentito.clear();
        xmlSetStructuredErrorFunc(nullptr, nullptr);
        xmlSetGenericErrorFunc(nullptr, nullptr);
        xsltSetGenericErrorFunc(nullptr, nullptr);
    }
    SessioneRender(const SessioneRender&) = delete;
    SessioneRender& operator=(const SessioneRender&) = delete;

private:
    std::lock_guard<std::mutex> blocco_;
};

// ---------------------------------------------------------------- steps

// The invoice's bytes, read no further than one byte past the largest size
// the preview takes.
Esito<std::string> leggi_testo_fattura(const fs::path& xml_path) {
    std::ifstream in(xml_path, std::ios::binary);
    if (!in.is_open()) return Errore{"Impossibile leggere il file " + testo_percorso(xml_path)};
    std::string dati;
    std::vector<char> blocco(1 << 16);
    while (dati.size() <= DIMENSIONE_MASSIMA_FATTURA &&
           in.read(blocco.data(), static_cast<std::streamsize>(blocco.size())).gcount() > 0)
        dati.append(blocco.data(), static_cast<std::size_t>(in.gcount()));
    if (in.bad()) return Errore{"Impossibile leggere il file " + testo_percorso(xml_path)};
    if (dati.size() > DIMENSIONE_MASSIMA_FATTURA)
        return Errore{"Fattura troppo grande per l'anteprima (oltre " +
                      std::to_string(DIMENSIONE_MASSIMA_FATTURA >> 20) + " MiB): " + testo_percorso(xml_path)};
    return dati;
}

Esito<DocumentoXml> leggi_fattura(const fs::path& xml_path, Diagnostica& diagnostica) {
    const Esito<std::string> testo = leggi_testo_fattura(xml_path);
    if (!testo.ok()) return Errore{testo.errore()};
    const std::string& dati = testo.valore();
    if (std::optional<std::string> motivo = fuori_dai_limiti(dati)) return Errore{*motivo};

    ContestoParser parser(xmlNewParserCtxt());
    if (!parser) return Errore{"Memoria insufficiente per leggere l'XML"};
    DocumentoXml doc(xmlCtxtReadMemory(parser.get(), dati.data(), static_cast<int>(dati.size()),
                                       testo_percorso(xml_path).c_str(), nullptr, OPZIONI_FATTURA));
    if (!doc || !parser->wellFormed)
        return Errore{"XML non valido: " + diagnostica.messaggio("documento non leggibile")};
    // An invoice has no document type declaration. One that declares entities
    // could make a page of gigabytes out of a few kilobytes when they are
    // written out, however carefully the parser leaves them unexpanded.
    if (xmlGetIntSubset(doc.get()) != nullptr) return Errore{"XML non ammesso: dichiarazione DOCTYPE presente"};
    return doc;
}

Esito<FoglioStile> leggi_foglio(const fs::path& foglio_stile, Diagnostica& diagnostica) {
    std::error_code ec;
    if (!fs::is_regular_file(foglio_stile, ec))
        return Errore{"Foglio di stile mancante: " + testo_percorso(foglio_stile)};
    FoglioStile foglio(xsltParseStylesheetFile(reinterpret_cast<const xmlChar*>(testo_percorso(foglio_stile).c_str())));
    if (!foglio || foglio->errors != 0)
        return Errore{"Foglio di stile non leggibile (" + testo_percorso(foglio_stile) +
                      "): " + diagnostica.messaggio("file non valido")};
    // The page is written as UTF-8; a stylesheet that declares another
    // encoding would produce bytes that do not match.
    const xmlChar* codifica = nullptr;
    XSLT_GET_IMPORT_PTR(codifica, foglio.get(), encoding)
    if (codifica != nullptr && xmlStrcasecmp(codifica, reinterpret_cast<const xmlChar*>("UTF-8")) != 0)
        return Errore{"Il foglio di stile non produce UTF-8: " + std::string(reinterpret_cast<const char*>(codifica))};
    return foglio;
}

PermessiXslt permessi_ristretti() {
    PermessiXslt permessi(xsltNewSecurityPrefs());
    if (!permessi) return permessi;
    for (auto voce : {XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY, XSLT_SECPREF_READ_NETWORK,
                      XSLT_SECPREF_WRITE_NETWORK})
        xsltSetSecurityPrefs(permessi.get(), voce, xsltSecurityForbid);
    xsltSetSecurityPrefs(permessi.get(), XSLT_SECPREF_READ_FILE, legge_solo_foglio);
    return permessi;
}

Esito<std::string> applica(xsltStylesheet* foglio, xmlDoc* fattura, const std::string& allegati,
                           Diagnostica& diagnostica) {
    PermessiXslt permessi = permessi_ristretti();
    ContestoXslt contesto(xsltNewTransformContext(foglio, fattura));
    if (!permessi || !contesto || xsltSetCtxtSecurityPrefs(permessi.get(), contesto.get()) != 0)
        return Errore{"Memoria insufficiente per la trasformazione"};
    // Taken as a literal string, whatever quotes the names hold.
    if (xsltQuoteOneUserParam(contesto.get(), reinterpret_cast<const xmlChar*>("allegati_estratti"),
                              reinterpret_cast<const xmlChar*>(allegati.c_str())) != 0)
        return Errore{"Trasformazione non riuscita: " + diagnostica.messaggio("parametro non accettato")};
    xsltSetTransformErrorFunc(contesto.get(), &diagnostica, raccogli_testo);

    DocumentoXml risultato(xsltApplyStylesheetUser(foglio, fattura, nullptr, nullptr, nullptr, contesto.get()));
    if (!risultato || contesto->state != XSLT_STATE_OK)
        return Errore{"Trasformazione non riuscita: " + diagnostica.messaggio("errore del foglio di stile")};

    xmlChar* testo = nullptr;
    int lunghezza = 0;
    if (xsltSaveResultToString(&testo, &lunghezza, risultato.get(), foglio) != 0 || testo == nullptr ||
        lunghezza <= 0) {
        xmlFree(testo);
        return Errore{"Serializzazione dell'anteprima non riuscita"};
    }
    std::string html(reinterpret_cast<const char*>(testo), static_cast<std::size_t>(lunghezza));
    xmlFree(testo);
    return html;
}

// file: URI of an absolute path, every byte outside the unreserved set and
// the separators percent-encoded (UTF-8).
std::string uri_file(const fs::path& assoluto) {
    const std::u8string generico = assoluto.generic_u8string();
    const std::string percorso(generico.begin(), generico.end());
    std::string uri = percorso.starts_with("//") ? "file:" : percorso.starts_with("/") ? "file://" : "file:///";
    constexpr char CIFRE[] = "0123456789ABCDEF";
    for (const unsigned char c : percorso) {
        const bool libero = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            std::string_view("-._~/:").find(static_cast<char>(c)) != std::string_view::npos;
        if (libero) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += CIFRE[c >> 4];
            uri += CIFRE[c & 0x0F];
        }
    }
    return uri;
}

// Enough for any real invoice, and within the stylesheet's depth of
// recursion, one level per line.
constexpr std::size_t MAX_COLLEGAMENTI = 1000;

// The files in the invoice's attachment folder (nome_cartella_allegati),
// as the lines the stylesheet's allegati_estratti takes: "address TAB name"
// each, sorted by name. Links are not followed; names that would break a
// line are left out. Empty when there is no such folder.
std::string allegati_estratti(const fs::path& xml_path) {
    const fs::path cartella =
        xml_path.parent_path() / percorso_da_testo(nome_cartella_allegati(testo_percorso(xml_path.filename())));
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(cartella, ec))) return {};
    std::vector<std::string> nomi;
    std::size_t altri = 0;
    for (fs::recursive_directory_iterator it(cartella, ec), fine; !ec && it != fine; it.increment(ec)) {
        std::error_code e;
        if (!fs::is_regular_file(it->symlink_status(e))) continue;
        const std::string nome = testo_percorso(it->path().lexically_relative(cartella));
        if (nome.find_first_of("\t\n") != std::string::npos) continue;
        if (nomi.size() < MAX_COLLEGAMENTI) {
            nomi.push_back(nome);
        } else {
            ++altri;
        }
    }
    std::sort(nomi.begin(), nomi.end());
    std::string righe;
    for (const std::string& nome : nomi) {
        righe += uri_file(fs::absolute(cartella / percorso_da_testo(nome))) + "\t" + nome + "\n";
    }
    if (altri > 0) righe += uri_file(fs::absolute(cartella)) + "\t" + "e altri " + std::to_string(altri) + " file\n";
    return righe;
}

bool e_nome_anteprima(const std::string& nome) {
    const std::string confrontato = nome_da_confrontare(nome);
    const std::string prefisso = nome_da_confrontare(std::string(PREFISSO_ANTEPRIMA));
    const std::string suffisso = nome_da_confrontare(std::string(SUFFISSO_ANTEPRIMA));
    return confrontato.size() >= prefisso.size() + suffisso.size() && confrontato.starts_with(prefisso) &&
           confrontato.ends_with(suffisso);
}

fs::path cartella_o_temp(const fs::path& cartella, std::error_code& ec) {
    return cartella.empty() ? fs::temp_directory_path(ec) : cartella;
}

}  // namespace

std::string nome_anteprima(const fs::path& xml_path) {
    std::string nome = testo_percorso(xml_path.filename());
    nome.resize(nome.size() - lunghezza_estensione(nome));
    return std::string(PREFISSO_ANTEPRIMA) + nome + std::string(SUFFISSO_ANTEPRIMA);
}

Esito<std::string> trasforma_fattura(const fs::path& xml_path, const fs::path& foglio_stile) {
    Diagnostica diagnostica;
    SessioneRender sessione(foglio_stile, diagnostica);
    Esito<FoglioStile> foglio = leggi_foglio(foglio_stile, diagnostica);
    if (!foglio.ok()) return Errore{foglio.errore()};
    diagnostica = {};
    Esito<DocumentoXml> fattura = leggi_fattura(xml_path, diagnostica);
    if (!fattura.ok()) return Errore{fattura.errore()};
    return applica(foglio.valore().get(), fattura.valore().get(), allegati_estratti(xml_path), diagnostica);
}

Esito<fs::path> scrivi_html(const fs::path& destinazione, std::string_view testo) {
    if (std::optional<Errore> fallito = scrivi_file(destinazione, con_fine_riga(testo), Sostituzione::ammessa)) {
        return *fallito;
    }
    return destinazione;
}

Esito<fs::path> scrivi_anteprima(const fs::path& xml_path, const fs::path& foglio_stile,
                                 const fs::path& cartella_temp) {
    std::error_code ec;
    const fs::path cartella = cartella_o_temp(cartella_temp, ec);
    if (ec) return Errore{"Cartella temporanea non disponibile: " + ec.message()};
    Esito<std::string> html = trasforma_fattura(xml_path, foglio_stile);
    if (!html.ok()) return Errore{html.errore()};
    return scrivi_html(cartella / percorso_da_testo(nome_anteprima(xml_path)), html.valore());
}

void _anteprima_fattura(const fs::path& xml_path, const fs::path& foglio_stile, const ServiziAnteprima& servizi,
                        const fs::path& cartella_temp) noexcept {
    std::string errore;
    try {
        const Esito<fs::path> anteprima = scrivi_anteprima(xml_path, foglio_stile, cartella_temp);
        if (anteprima.ok()) {
            servizi.apri_indirizzo(uri_file(fs::absolute(anteprima.valore())));
            servizi._log("Anteprima fattura: " + testo_percorso(xml_path));
            return;
        }
        errore = anteprima.errore();
    } catch (const std::exception& e) {
        errore = e.what();
    } catch (...) {
        errore = "errore imprevisto";
    }
    try {
        servizi._log("Anteprima fattura fallita: " + errore);
        servizi._open(xml_path);
    } catch (...) {
        // The services never fail towards us; nothing is left to fall back on.
    }
}

void _pulisci_html_temp(const fs::path& cartella) noexcept {
    try {
        std::error_code ec;
        const fs::path dove = cartella_o_temp(cartella, ec);
        if (ec) return;
        std::vector<fs::path> da_eliminare;
        for (fs::directory_iterator it(dove, ec), fine; !ec && it != fine; it.increment(ec)) {
            std::error_code e;
            if (!it->is_directory(e) && e_nome_anteprima(testo_percorso(it->path().filename())))
                da_eliminare.push_back(it->path());
        }
        for (const fs::path& p : da_eliminare) fs::remove(p, ec);
    } catch (...) {
        // Leftover previews are harmless; cleanup never disturbs the start.
    }
}

}  // namespace zomirel
