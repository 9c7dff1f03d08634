#include "engine/limiti_fattura.h"

#include <libxml/encoding.h>

#include <algorithm>
#include <array>

namespace zomirel {

namespace {

std::string maiuscolo(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return out;
}

// Encodings that write every character below 0x80 as that one byte and no
// other character with such a byte.
bool codifica_ascii(std::string_view nome) {
    const std::string n = maiuscolo(nome);
    constexpr std::array<std::string_view, 4> uguali{"UTF-8", "UTF8", "US-ASCII", "ASCII"};
    constexpr std::array<std::string_view, 7> prefissi{"ISO-8859-", "ISO8859-",    "ISO_8859-", "ISO-LATIN-",
                                                       "LATIN",     "WINDOWS-125", "CP125"};
    return std::find(uguali.begin(), uguali.end(), n) != uguali.end() ||
           std::any_of(prefissi.begin(), prefissi.end(), [&n](std::string_view p) { return n.starts_with(p); });
}

// The encoding named by the XML declaration (XML 1.0 2.8, 4.3.3); empty
// when there is none.
std::string_view codifica_dichiarata(std::string_view xml) {
    if (xml.starts_with("\xEF\xBB\xBF")) xml.remove_prefix(3);
    if (!xml.starts_with("<?xml")) return {};
    const std::string_view dichiarazione = xml.substr(0, xml.find("?>"));
    std::size_t i = dichiarazione.find("encoding");
    if (i == std::string_view::npos) return {};
    i = dichiarazione.find_first_of("\"'", i);
    if (i == std::string_view::npos) return {};
    const std::size_t fine = dichiarazione.find(dichiarazione[i], i + 1);
    return fine == std::string_view::npos ? std::string_view{} : dichiarazione.substr(i + 1, fine - i - 1);
}

// The reason an invoice's encoding cannot be read byte by byte, if it cannot.
std::optional<std::string> codifica_non_ammessa(std::string_view xml) {
    // The same test the parser makes on the first four bytes (XML 1.0 F.1).
    if (xml.size() >= 2) {
        const auto primi = static_cast<int>(std::min<std::size_t>(xml.size(), 4));
        const xmlCharEncoding rilevata =
            xmlDetectCharEncoding(reinterpret_cast<const unsigned char*>(xml.data()), primi);
        if (rilevata != XML_CHAR_ENCODING_NONE && rilevata != XML_CHAR_ENCODING_UTF8) {
            return "XML non ammesso: codifica non supportata (" +
                   std::string(xmlGetCharEncodingName(rilevata) ? xmlGetCharEncodingName(rilevata) : "?") + ")";
        }
    }
    const std::string_view dichiarata = codifica_dichiarata(xml);
    if (!dichiarata.empty() && !codifica_ascii(dichiarata)) {
        // Shown as far as it is a name (XML 1.0 4.3.3): the message goes to the log.
        std::string nome;
        for (const char c : dichiarata.substr(0, 40)) {
            const bool lettera = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
            nome += lettera || c == '.' || c == '_' || c == '-' ? c : '?';
        }
        return "XML non ammesso: codifica non supportata (" + nome + ")";
    }
    return std::nullopt;
}

// A walk over the markup of a document (XML 1.0 2.4 to 2.8, 3.1): comments,
// CDATA sections, processing instructions and the document type
// declaration are passed over whole, so that only real start tags are counted.
class Marcatura {
public:
    explicit Marcatura(std::string_view xml) : xml_(xml) {}

    // Where the first start tag with more than MAX_ATTRIBUTI attributes
    // begins; npos when there is none.
    std::size_t troppi_attributi() {
        for (i_ = xml_.find('<'); i_ < xml_.size(); i_ = xml_.find('<', i_)) {
            const std::size_t inizio = i_;
            if (segue("<!--"))
                salta_oltre("-->");
            else if (segue("<![CDATA["))
                salta_oltre("]]>");
            else if (segue("<?"))
                salta_oltre("?>");
            else if (segue("<!DOCTYPE"))
                salta_doctype();
            else if (segue("<!") || segue("</"))
                salta_tag();
            else if (salta_tag() > MAX_ATTRIBUTI)
                return inizio;
        }
        return std::string_view::npos;
    }

private:
    bool segue(std::string_view testo) const { return xml_.substr(i_).starts_with(testo); }

    void salta_oltre(std::string_view fine) {
        const std::size_t dove = xml_.find(fine, i_);
        i_ = dove == std::string_view::npos ? xml_.size() : dove + fine.size();
    }

    // Up to the '>' that is outside quoted literals; returns the '=' outside
    // them, one for each attribute of a start tag.
    std::size_t salta_tag() {
        std::size_t uguali = 0;
        char virgolette = 0;
        for (++i_; i_ < xml_.size(); ++i_) {
            const char c = xml_[i_];
            if (virgolette != 0) {
                if (c == virgolette) virgolette = 0;
            } else if (c == '"' || c == '\'') {
                virgolette = c;
            } else if (c == '=') {
                ++uguali;
            } else if (c == '>') {
                ++i_;
                break;
            }
        }
        return uguali;
    }

    // "<!DOCTYPE name external-id [ internal subset ]>": the subset holds
    // declarations, comments and processing instructions of its own.
    void salta_doctype() {
        char virgolette = 0;
        for (i_ += 2; i_ < xml_.size(); ++i_) {
            const char c = xml_[i_];
            if (virgolette != 0) {
                if (c == virgolette) virgolette = 0;
            } else if (c == '"' || c == '\'') {
                virgolette = c;
            } else if (c == '[') {
                salta_sottoinsieme();
                --i_;
            } else if (c == '>') {
                ++i_;
                return;
            }
        }
    }

    void salta_sottoinsieme() {
        for (++i_; i_ < xml_.size() && xml_[i_] != ']';) {
            if (segue("<!--"))
                salta_oltre("-->");
            else if (segue("<?"))
                salta_oltre("?>");
            else if (segue("<!"))
                salta_tag();
            else
                ++i_;
        }
        if (i_ < xml_.size()) ++i_;
    }

    std::string_view xml_;
    std::size_t i_ = 0;
};

}  // namespace

std::optional<std::string> fuori_dai_limiti(std::string_view xml) {
    if (std::optional<std::string> codifica = codifica_non_ammessa(xml)) return codifica;
    const std::size_t tag = Marcatura(xml).troppi_attributi();
    if (tag == std::string_view::npos) return std::nullopt;
    const auto riga = 1 + std::count(xml.begin(), xml.begin() + static_cast<std::ptrdiff_t>(tag), '\n');
    return "XML non ammesso: un elemento ha più di " + std::to_string(MAX_ATTRIBUTI) + " attributi (riga " +
           std::to_string(riga) + ")";
}

}  // namespace zomirel
