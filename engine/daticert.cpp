/*
 * Parses the daticert XML into plain strings. After a size check libxml2 builds a tree, the root
 * must be "postacert", and each reader goes through the direct children of its element, ignoring
 * names it does not know. Missing elements leave their fields as they were, without an error. The
 * tree is freed on return, so values are copied out.
 */
#include "engine/daticert.h"

#include <memory>
#include <mutex>
#include <string_view>

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace zomirel {
namespace {

// Network off; entities stay references (no XML_PARSE_NOENT), no DTD is
// loaded; the parser's complaints stay out of standard error.
constexpr int OPZIONI_DATICERT = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

struct LiberaDocumento {
    void operator()(xmlDoc* documento) const { xmlFreeDoc(documento); }
};

bool di_nome(const xmlNode* nodo, std::string_view nome) {
    // The namespace is not looked at, only the node's name.
    return nodo->type == XML_ELEMENT_NODE && reinterpret_cast<const char*>(nodo->name) == nome;
}

// The element's own text and CDATA, trimmed; entity references add nothing.
std::string testo(const xmlNode* elemento) {
    std::string out;
    // Only direct children count: <a>x<b>y</b>z</a> gives "xz".
    for (const xmlNode* figlio = elemento->children; figlio; figlio = figlio->next) {
        if ((figlio->type == XML_TEXT_NODE || figlio->type == XML_CDATA_SECTION_NODE) && figlio->content) {
            out += reinterpret_cast<const char*>(figlio->content);
        }
    }
    const std::size_t inizio = out.find_first_not_of(" \t\r\n");
    if (inizio == std::string::npos) return {};
    // The second search cannot fail, since a non-blank character was just found. For "\n  ab " the
    // positions are 3 and 4, so the length is 2.
    return out.substr(inizio, out.find_last_not_of(" \t\r\n") - inizio + 1);
}

std::string attributo(const xmlNode* elemento, const char* nome) {
    // libxml2 returns an allocated copy, freed below once the string is made. An absent attribute
    // and an empty one both give "".
    xmlChar* valore = xmlGetNoNsProp(elemento, reinterpret_cast<const xmlChar*>(nome));
    std::string out = valore ? reinterpret_cast<const char*>(valore) : "";
    xmlFree(valore);
    return out;
}

void leggi_intestazione(const xmlNode* intestazione, DatiCert& dati) {
    for (const xmlNode* n = intestazione->children; n; n = n->next) {
        // A repeated sender or subject overwrites the earlier one, while recipients accumulate in
        // document order.
        if (di_nome(n, "mittente")) dati.mittente = testo(n);
        if (di_nome(n, "destinatari")) dati.destinatari.push_back(testo(n));
        if (di_nome(n, "oggetto")) dati.oggetto = testo(n);
    }
}

void leggi_data(const xmlNode* data, DatiCert& dati) {
    dati.zona = attributo(data, "zona");
    for (const xmlNode* n = data->children; n; n = n->next) {
        if (di_nome(n, "giorno")) dati.giorno = testo(n);
        if (di_nome(n, "ora")) dati.ora = testo(n);
    }
}

void leggi_dati(const xmlNode* blocco, DatiCert& dati) {
    for (const xmlNode* n = blocco->children; n; n = n->next) {
        if (di_nome(n, "data")) leggi_data(n, dati);
        if (di_nome(n, "identificativo")) dati.identificativo = testo(n);
    }
}

}  // namespace

Esito<DatiCert> leggi_daticert(Span xml) {
    const Errore illeggibile{"daticert.xml illeggibile"};
    // Checked before parsing, and before the size is cast to int below, which relies on the limit
    // fitting in one.
    if (xml.size() > MASSIMO_DATICERT) return illeggibile;
    static std::once_flag una_volta;
    // Initialises libxml2 once for the process; threads arriving meanwhile wait until it is done.
    std::call_once(una_volta, [] { xmlInitParser(); });
    const std::unique_ptr<xmlDoc, LiberaDocumento> documento(xmlReadMemory(reinterpret_cast<const char*>(xml.data()),
                                                                           static_cast<int>(xml.size()), "daticert.xml",
                                                                           nullptr, OPZIONI_DATICERT));
    // Malformed XML gives a null document, as recovery is not requested, and ends in the same
    // error as a wrong root.
    const xmlNode* radice = documento ? xmlDocGetRootElement(documento.get()) : nullptr;
    if (!radice || !di_nome(radice, "postacert")) return illeggibile;
    DatiCert dati;
    dati.tipo = attributo(radice, "tipo");
    for (const xmlNode* n = radice->children; n; n = n->next) {
        if (di_nome(n, "intestazione")) leggi_intestazione(n, dati);
        if (di_nome(n, "dati")) leggi_dati(n, dati);
    }
    return dati;
}

}  // namespace zomirel
