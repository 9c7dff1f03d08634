// The invoice is parsed whole by libxml2 and walked by local names, so that
// any namespace prefix (p:, ns2:, none) reads the same.
#include "engine/fattura.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include <openssl/evp.h>

#include "engine/limiti_fattura.h"

namespace zomirel {
namespace {

// Every node pointer in this code points into a tree with this owner and dies with it, so
// leggi_fattura returns only copied strings and bytes.
struct LiberaDoc {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
// Freeing a context does not free the document it produced, so analizza holds the two in separate
// owners and can return the tree after the context is gone.
struct LiberaContesto {
    void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};

// Network off, entities left as references, no DTD; large text nodes
// allowed (an attachment is one), the whole being bounded beforehand.
constexpr int OPZIONI = XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

#if LIBXML_VERSION >= 21200
using ErroreXml = const xmlError*;
#else
using ErroreXml = xmlErrorPtr;
#endif

// The parser's first error, kept on the context's own channel so that
// nothing goes to the process-wide handlers that the preview sets.
void primo_errore(void* dati, ErroreXml errore) {
    // libxml2 passes the context's userData here, which xmlNewParserCtxt sets to the context
    // itself; _private points to the string that analizza set up before parsing.
    auto* contesto = static_cast<xmlParserCtxt*>(dati);
    auto* messaggio = static_cast<std::string*>(contesto->_private);
    // Warnings are dropped, and once the string holds a message later errors are ignored, since
    // they are often mere consequences of the first.
    if (errore == nullptr || errore->level < XML_ERR_ERROR || !messaggio->empty()) return;
    *messaggio = errore->message != nullptr ? errore->message : "documento non leggibile";
    while (!messaggio->empty() && (messaggio->back() == '\n' || messaggio->back() == ' ')) messaggio->pop_back();
    // Some messages name a line already ("... tag X line 3").
    if (errore->line > 0 && messaggio->find(" line ") == std::string::npos)
        *messaggio += " (riga " + std::to_string(errore->line) + ")";
}

// Text and comment nodes sit among an element's children too, so the type is tested before the
// name. The namespace URI is not compared.
bool si_chiama(const xmlNode* nodo, std::string_view nome) {
    return nodo->type == XML_ELEMENT_NODE && nodo->name != nullptr &&
           std::string_view(reinterpret_cast<const char*>(nodo->name)) == nome;
}

// Direct children only, in document order, which keeps bodies and attachments in the invoice's own
// order.
std::vector<const xmlNode*> figli(const xmlNode* padre, std::string_view nome) {
    std::vector<const xmlNode*> trovati;
    if (padre == nullptr) return trovati;
    for (const xmlNode* n = padre->children; n != nullptr; n = n->next) {
        if (si_chiama(n, nome)) trovati.push_back(n);
    }
    return trovati;
}

// A null `padre` gives null, just as no match does. cammino and the nested calls below rely on
// this to go without checks between steps.
const xmlNode* figlio(const xmlNode* padre, std::string_view nome) {
    if (padre == nullptr) return nullptr;
    for (const xmlNode* n = padre->children; n != nullptr; n = n->next) {
        if (si_chiama(n, nome)) return n;
    }
    return nullptr;
}

// The first element of that name at any depth below `padre`.
const xmlNode* discendente(const xmlNode* padre, std::string_view nome) {
    if (padre == nullptr) return nullptr;
    for (const xmlNode* n = padre->children; n != nullptr; n = n->next) {
        if (si_chiama(n, nome)) return n;
        // A child's whole subtree is searched before its next sibling, so the match is the first
        // in document order even when a shallower one follows.
        if (const xmlNode* sotto = discendente(n, nome)) return sotto;
    }
    return nullptr;
}

const xmlNode* cammino(const xmlNode* nodo, std::initializer_list<std::string_view> nomi) {
    // After a missing step `nodo` is null and stays null through the remaining names.
    for (std::string_view nome : nomi) nodo = figlio(nodo, nome);
    return nodo;
}

std::string testo(const xmlNode* nodo) {
    // A missing element and an empty one both read as the empty string; callers cannot tell them
    // apart.
    if (nodo == nullptr) return {};
    // The result is a new buffer holding the text of the whole subtree, to be released with
    // xmlFree.
    xmlChar* contenuto = xmlNodeGetContent(nodo);
    if (contenuto == nullptr) return {};
    std::string risultato(reinterpret_cast<const char*>(contenuto));
    xmlFree(contenuto);
    // Trimmed in place: an attachment's text is megabytes long.
    risultato.erase(risultato.find_last_not_of(" \t\r\n") + 1);
    // For text made of blanks alone, the line above got npos, whose + 1 wraps to 0, and erased
    // everything; erasing up to npos is then harmless on the empty string.
    risultato.erase(0, risultato.find_first_not_of(" \t\r\n"));
    return risultato;
}

// A decimal in units of 10^-decimali, for sums that stay exact.
struct Decimale {
    // The value is unita / 10^decimali: "1234.50" is held as 123450 with decimali 2.
    std::int64_t unita = 0;
    int decimali = 0;
};

// Reads an optional sign, then digits with at most one point: "-12.5" gives unita -125 and
// decimali 1. "1,50", "1.2.3" and a lone "." give nothing, while "5." and ".5" are accepted.
std::optional<Decimale> leggi_decimale(std::string_view t) {
    const bool negativo = t.starts_with('-');
    if (negativo || t.starts_with('+')) t.remove_prefix(1);
    Decimale d;
    bool cifre = false;
    bool punto = false;
    for (char c : t) {
        if (c == '.' && !punto) {
            punto = true;
            continue;
        }
        // The count is tested before the digit is added, so eight decimals pass and a ninth is
        // refused, even a zero.
        if (c < '0' || c > '9' || d.decimali >= 8) return std::nullopt;
        if (__builtin_mul_overflow(d.unita, 10, &d.unita) || __builtin_add_overflow(d.unita, c - '0', &d.unita))
            return std::nullopt;
        cifre = true;
        if (punto) ++d.decimali;
    }
    if (!cifre) return std::nullopt;
    // The digits were gathered as a non-negative number, so the negation cannot overflow.
    if (negativo) d.unita = -d.unita;
    return d;
}

// Rewrites `d` with more decimals at the same value: 15 with one decimal becomes 150 with two.
// After false, `d` holds no usable number and must be dropped, as somma does.
bool scala(Decimale& d, int decimali) {
    for (; d.decimali < decimali; ++d.decimali) {
        if (__builtin_mul_overflow(d.unita, 10, &d.unita)) return false;
    }
    return true;
}

std::string scrivi_decimale(const Decimale& d) {
    const bool negativo = d.unita < 0;
    std::string cifre = std::to_string(negativo ? -d.unita : d.unita);
    const auto decimali = static_cast<std::size_t>(d.decimali);
    if (decimali > 0) {
        // Zeros are added until one digit stands before the point: 5 with decimali 2 gets 2 + 1 -
        // 1 = 2 zeros, becomes "005" and is written "0.05".
        if (cifre.size() <= decimali) cifre = std::string(decimali + 1 - cifre.size(), '0') + cifre;
        cifre = cifre.substr(0, cifre.size() - decimali) + "." + cifre.substr(cifre.size() - decimali);
    }
    return (negativo ? "-" : "") + cifre;
}

// The exact sum of the values of `nome` in every summary; empty when there
// is none, or one is no decimal, or the sum would not fit.
std::string somma(const std::vector<const xmlNode*>& riepiloghi, std::string_view nome) {
    std::optional<Decimale> totale;
    for (const xmlNode* riepilogo : riepiloghi) {
        const xmlNode* nodo = figlio(riepilogo, nome);
        if (nodo == nullptr) continue;
        std::optional<Decimale> valore = leggi_decimale(testo(nodo));
        // One unreadable value voids the total, since a partial sum would look like a complete
        // one.
        if (!valore) return {};
        if (!totale) totale = Decimale{};
        // Both sides move to the finer scale before adding: "10.5" and "0.25" become 1050 and 25
        // with two decimals, and their sum 1075 is written "10.75".
        const int decimali = std::max(totale->decimali, valore->decimali);
        if (!scala(*totale, decimali) || !scala(*valore, decimali) ||
            __builtin_add_overflow(totale->unita, valore->unita, &totale->unita))
            return {};
    }
    return totale ? scrivi_decimale(*totale) : std::string();
}

// RFC 4648 base64 with the line breaks and spaces that XML text carries.
std::optional<std::vector<std::uint8_t>> da_base64(std::string compatto) {
    compatto.erase(std::remove_if(compatto.begin(), compatto.end(),
                                  [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }),
                   compatto.end());
    // Padded base64 comes in groups of four characters for three bytes, so any other length means
    // cut or unpadded text.
    if (compatto.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> byte(compatto.size() / 4 * 3);
    if (compatto.empty()) return byte;
    const int n = EVP_DecodeBlock(byte.data(), reinterpret_cast<const unsigned char*>(compatto.data()),
                                  static_cast<int>(compatto.size()));
    if (n < 0) return std::nullopt;
    std::size_t lunghezza = static_cast<std::size_t>(n);
    // EVP_DecodeBlock counts three bytes for each group, padding included, so one comes off for
    // each trailing '='. "QQ==" is reported as 3 bytes and leaves 1.
    for (std::size_t i = compatto.size(); i > 0 && compatto[i - 1] == '=' && lunghezza > 0; --i) --lunghezza;
    byte.resize(lunghezza);
    return byte;
}

// Denominazione, or Nome and Cognome, and the VAT number (IdPaese and
// IdCodice) or else the tax code, of a party anywhere below `parte`.
void leggi_parte(const xmlNode* parte, std::string& nome, std::string& iva) {
    nome = testo(discendente(parte, "Denominazione"));
    if (nome.empty()) {
        const std::string proprio = testo(discendente(parte, "Nome"));
        const std::string cognome = testo(discendente(parte, "Cognome"));
        nome = proprio + (proprio.empty() || cognome.empty() ? "" : " ") + cognome;
    }
    const xmlNode* id = discendente(parte, "IdFiscaleIVA");
    // Once IdFiscaleIVA is found the tax code is not consulted, even if the two parts are empty.
    // "IT" and "01234567890" join as "IT01234567890".
    iva = id != nullptr ? testo(figlio(id, "IdPaese")) + testo(figlio(id, "IdCodice"))
                        : testo(discendente(parte, "CodiceFiscale"));
}

// Missing elements leave their fields empty and are no failure; only an attachment's content can
// make this fail.
Esito<CorpoFattura> leggi_corpo(const xmlNode* corpo, bool contenuti) {
    CorpoFattura c;
    const xmlNode* documento = cammino(corpo, {"DatiGenerali", "DatiGeneraliDocumento"});
    c.tipo = testo(figlio(documento, "TipoDocumento"));
    c.numero = testo(figlio(documento, "Numero"));
    c.data = testo(figlio(documento, "Data"));
    c.divisa = testo(figlio(documento, "Divisa"));
    c.totale = testo(figlio(documento, "ImportoTotaleDocumento"));
    const std::vector<const xmlNode*> riepiloghi = figli(figlio(corpo, "DatiBeniServizi"), "DatiRiepilogo");
    c.imponibile = somma(riepiloghi, "ImponibileImporto");
    c.imposta = somma(riepiloghi, "Imposta");
    c.scadenza = testo(discendente(figlio(corpo, "DatiPagamento"), "DataScadenzaPagamento"));
    for (const xmlNode* allegato : figli(corpo, "Allegati")) {
        AllegatoFattura a{testo(figlio(allegato, "NomeAttachment")),
                          testo(figlio(allegato, "FormatoAttachment")),
                          testo(figlio(allegato, "AlgoritmoCompressione")),
                          testo(figlio(allegato, "DescrizioneAttachment")),
                          {}};
        if (contenuti) {
            // A block without `Attachment` gives empty text, which decodes to zero bytes and is
            // accepted.
            std::optional<std::vector<std::uint8_t>> contenuto = da_base64(testo(figlio(allegato, "Attachment")));
            if (!contenuto) return Errore{"Allegato non leggibile (base64 non valido): " + a.nome};
            a.contenuto = std::move(*contenuto);
        }
        c.allegati.push_back(std::move(a));
    }
    return c;
}

Esito<std::unique_ptr<xmlDoc, LiberaDoc>> analizza(Span xml) {
    static std::once_flag avvio;
    std::call_once(avvio, [] { xmlInitParser(); });
    const std::string_view testo_xml(reinterpret_cast<const char*>(xml.data()), xml.size());
    // XML_PARSE_HUGE lifts the parser's own limits, so the bounds have to be applied to the raw
    // text before the parser sees it.
    if (std::optional<std::string> motivo = fuori_dai_limiti(testo_xml)) return Errore{*motivo};
    std::unique_ptr<xmlParserCtxt, LiberaContesto> contesto(xmlNewParserCtxt());
    if (!contesto) return Errore{"Memoria insufficiente per leggere l'XML"};
    std::string errore;
    // The string and the handler must be in place before the read below, or the reason of a
    // failure would be lost.
    contesto->_private = &errore;
    contesto->sax->serror = primo_errore;
    std::unique_ptr<xmlDoc, LiberaDoc> doc(xmlCtxtReadMemory(contesto.get(), testo_xml.data(),
                                                             static_cast<int>(testo_xml.size()), nullptr, nullptr,
                                                             OPZIONI));
    if (!doc || !contesto->wellFormed)
        return Errore{"XML non valido: " + (errore.empty() ? std::string("documento non leggibile") : errore)};
    // The parse options ask neither for external DTDs nor for entity substitution; a tree that
    // turns out to carry a DOCTYPE is dropped here, before its nodes are read.
    if (xmlGetIntSubset(doc.get()) != nullptr) return Errore{"XML non ammesso: dichiarazione DOCTYPE presente"};
    return doc;
}

}  // namespace

Esito<DatiFattura> leggi_fattura(Span xml, bool contenuti) {
    if (xml.size() > DIMENSIONE_MASSIMA_FATTURA)
        return Errore{"Fattura troppo grande (oltre " + std::to_string(DIMENSIONE_MASSIMA_FATTURA >> 20) + " MiB)"};
    Esito<std::unique_ptr<xmlDoc, LiberaDoc>> doc = analizza(xml);
    if (!doc.ok()) return Errore{doc.errore()};
    const xmlNode* radice = xmlDocGetRootElement(doc.valore().get());
    const bool fattura = radice != nullptr && (si_chiama(radice, "FatturaElettronica") ||
                                               si_chiama(radice, "FatturaElettronicaSemplificata"));
    if (!fattura) return Errore{"Non è una fattura elettronica FatturaPA"};
    DatiFattura dati;
    const xmlNode* testata = figlio(radice, "FatturaElettronicaHeader");
    // Without a header figlio returns null all the way down, so the parties stay empty and the
    // invoice is still read.
    leggi_parte(figlio(testata, "CedentePrestatore"), dati.cedente, dati.cedente_iva);
    leggi_parte(figlio(testata, "CessionarioCommittente"), dati.cessionario, dati.cessionario_iva);
    for (const xmlNode* corpo : figli(radice, "FatturaElettronicaBody")) {
        Esito<CorpoFattura> letto = leggi_corpo(corpo, contenuti);
        // A single body that fails makes the whole invoice fail; bodies already read are
        // discarded.
        if (!letto.ok()) return Errore{letto.errore()};
        dati.corpi.push_back(std::move(letto).valore());
    }
    if (dati.corpi.empty()) return Errore{"Fattura senza corpo (FatturaElettronicaBody)"};
    return dati;
}

}  // namespace zomirel
