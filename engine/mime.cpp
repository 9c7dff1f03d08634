#include "engine/mime.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/busta.h"
#include "engine/mime_gmime.h"
#include "engine/nomi.h"

namespace zomirel {

namespace mime {

void avvia_gmime() {
    static std::once_flag una_volta;
    std::call_once(una_volta, [] { g_mime_init(); });
}

std::string tipo_media(GMimeObject* entita) {
    GMimeContentType* tipo = g_mime_object_get_content_type(entita);
    char* testo = tipo ? g_mime_content_type_get_mime_type(tipo) : nullptr;
    std::string media = testo ? minuscolo(testo) : "text/plain";
    g_free(testo);
    // GMime answers application/octet-stream for a Content-Type it cannot
    // parse; RFC 2045 5.2 takes such an entity as text/plain.
    if (media == "application/octet-stream") {
        const char* dichiarato = g_mime_object_get_header(entita, "Content-Type");
        if (!dichiarato || minuscolo(dichiarato).find("octet-stream") == std::string::npos) media = "text/plain";
    }
    return media;
}

}  // namespace mime

namespace {

using namespace mime;

constexpr std::size_t TESTA_MIME = 300;

// Entities that usually hold the signed envelope of a container.
bool segnata(const std::string& media) {
    return media.find("pkcs7") != std::string::npos || media == "application/octet-stream";
}

// The leaf entities under `radice`, depth-first in document order, with the
// marked ones moved to the front, the later before the earlier.
std::deque<GMimePart*> candidati(GMimeObject* radice) {
    std::deque<GMimePart*> lista;
    visita_entita(radice, [&lista](GMimeObject* entita) -> GMimeObject* {
        if (GMIME_IS_MESSAGE_PART(entita)) {
            GMimeMessage* messaggio = g_mime_message_part_get_message(GMIME_MESSAGE_PART(entita));
            return messaggio ? g_mime_message_get_mime_part(messaggio) : nullptr;
        }
        if (!GMIME_IS_PART(entita)) return nullptr;
        if (segnata(tipo_media(entita))) {
            lista.push_front(GMIME_PART(entita));
        } else {
            lista.push_back(GMIME_PART(entita));
        }
        return nullptr;
    });
    return lista;
}

// A container of signed files has a handful of entities and declares one
// or two boundaries.
constexpr LimitiStruttura LIMITI_CONTENITORE{.righe = 1000, .confini = 8};

// What may follow a boundary on its line: white space or the line break.
constexpr std::string_view SPAZI = " \t\r\n\v\f";

bool contiene(std::string_view testo, std::string_view cercato) {
    return testo.find(cercato) != std::string_view::npos;
}

// True when `forma` stands in `riga` with white space or the end of the
// input after it. Anywhere in the line, not only at its start: the parser
// reads in blocks of 4 KB and takes a block that begins inside a long line
// for the start of a line.
bool forma_in(std::string_view riga, std::string_view forma) {
    if (riga.size() < forma.size() || !contiene(riga, forma)) return false;
    if (riga.ends_with(forma)) return true;
    std::string seguita(forma);
    seguita += ' ';
    for (const char spazio : SPAZI) {
        seguita.back() = spazio;
        if (contiene(riga, seguita)) return true;
    }
    return false;
}

// The lines of a multipart's boundary b: "--b" before each part, "--b--"
// after the last.
struct Confine {
    std::string parte, fine;
};

enum class Riga { altra, parte, fine };

Riga tipo_di_riga(std::string_view riga, const std::vector<Confine>& confini) {
    if (!contiene(riga, "--")) return Riga::altra;
    Riga trovata = Riga::altra;
    for (const Confine& c : confini) {
        if (forma_in(riga, c.parte)) return Riga::parte;
        if (forma_in(riga, c.fine)) trovata = Riga::fine;
    }
    return trovata;
}

// A container read line by line the way the parser will read it: header
// blocks, each up to its empty line, and bodies, in which only a boundary
// line opens the next header block. What it takes for a boundary or a
// message is a superset of what the parser takes.
struct Lettura {
    std::size_t righe = 0;         // boundary lines and header block lines
    std::vector<Confine> confini;  // of every Content-Type read so far
    bool digest = false;           // a multipart/digest, whose parts are messages by default
    bool in_testata = true;
    // The header block being read.
    std::string_view intestazione;  // the current header with its continuation lines
    bool messaggio = false;         // a Content-Type of message/*: the body opens with headers
    bool con_tipo = false;
    bool tipo_illeggibile = false;  // GMime reads it as application/octet-stream
};

void aggiungi_confine(const std::string& confine, Lettura& l) {
    const auto noto = [&](const Confine& c) { return c.parte == "--" + confine; };
    if (std::none_of(l.confini.begin(), l.confini.end(), noto)) {
        l.confini.push_back({"--" + confine, "--" + confine + "--"});
    }
}

// The value is read the way GMime reads it for the entity, up to a NUL.
void leggi_tipo(const std::string& valore, Lettura& l) {
    Riferimento<GMimeContentType> tipo(g_mime_content_type_parse(nullptr, valore.c_str()));
    l.con_tipo = true;
    if (!tipo) {
        l.tipo_illeggibile = true;
        return;
    }
    l.messaggio |= g_mime_content_type_is_type(tipo.get(), "message", "*");
    l.tipo_illeggibile |= g_mime_content_type_is_type(tipo.get(), "application", "octet-stream");
    l.digest |= g_mime_content_type_is_type(tipo.get(), "multipart", "digest");
    if (const char* confine = g_mime_content_type_get_parameter(tipo.get(), "boundary")) aggiungi_confine(confine, l);
}

void chiudi_intestazione(Lettura& l) {
    constexpr std::string_view NOME = "content-type:";
    if (l.intestazione.size() >= NOME.size() &&
        g_ascii_strncasecmp(l.intestazione.data(), NOME.data(), NOME.size()) == 0) {
        leggi_tipo(std::string(l.intestazione.substr(NOME.size())), l);
    }
    l.intestazione = {};
}

// At the empty line: the body follows, or, for a message, its own headers.
void chiudi_testata(Lettura& l) {
    chiudi_intestazione(l);
    l.in_testata = l.messaggio || (l.digest && (!l.con_tipo || l.tipo_illeggibile));
    l.messaggio = l.con_tipo = l.tipo_illeggibile = false;
}

void riga_di_testata(std::string_view riga, Lettura& l) {
    if (riga == "\n" || riga == "\r\n") return chiudi_testata(l);
    ++l.righe;
    const bool continua = !l.intestazione.empty() && (riga[0] == ' ' || riga[0] == '\t');
    if (!continua) {
        chiudi_intestazione(l);
        l.intestazione = riga;
    } else {
        const char* inizio = l.intestazione.data();
        l.intestazione = std::string_view(inizio, static_cast<std::size_t>(riga.data() + riga.size() - inizio));
    }
}

void riga_di_corpo(std::string_view riga, Lettura& l) {
    const Riga tipo = tipo_di_riga(riga, l.confini);
    if (tipo == Riga::altra) return;
    ++l.righe;
    l.in_testata = tipo == Riga::parte;
}

// The lines counted are those that may open an entity or hold a header:
// boundary lines and the lines of header blocks, not those of bodies.
bool entro_i_limiti(const Lettura& l, const LimitiStruttura& limiti) {
    return l.righe <= limiti.righe && l.confini.size() <= limiti.confini;
}

}  // namespace

namespace mime {

std::vector<std::uint8_t> corpo(GMimePart* parte) {
    std::vector<std::uint8_t> out;
    GMimeDataWrapper* contenuto = g_mime_part_get_content(parte);
    GMimeStream* grezzo = contenuto ? g_mime_data_wrapper_get_stream(contenuto) : nullptr;
    if (!grezzo) return out;
    const GMimeContentEncoding codifica = g_mime_data_wrapper_get_encoding(contenuto);
    const bool da_decodificare =
        codifica == GMIME_CONTENT_ENCODING_BASE64 || codifica == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE;
    GMimeEncoding stato;
    g_mime_encoding_init_decode(&stato, codifica);

    std::array<char, 16 * 1024> letti;
    std::vector<char> decodificati(g_mime_encoding_outlen(&stato, letti.size()));
    const gint64 lunghezza = g_mime_stream_length(grezzo);
    if (lunghezza > 0) out.reserve(static_cast<std::size_t>(lunghezza));  // decoding only shrinks
    g_mime_stream_reset(grezzo);
    ssize_t n;
    while ((n = g_mime_stream_read(grezzo, letti.data(), letti.size())) > 0) {
        const char* da = letti.data();
        std::size_t quanti = static_cast<std::size_t>(n);
        if (da_decodificare) {
            quanti = g_mime_encoding_step(&stato, da, quanti, decodificati.data());
            da = decodificati.data();
        }
        out.insert(out.end(), da, da + quanti);
    }
    if (da_decodificare) {
        const std::size_t quanti = g_mime_encoding_flush(&stato, nullptr, 0, decodificati.data());
        out.insert(out.end(), decodificati.data(), decodificati.data() + quanti);
    }
    return out;
}

// The reading stops at the line that passes a bound.
bool struttura_contenuta(Span raw, const LimitiStruttura& limiti) {
    avvia_gmime();
    const std::string_view testo(reinterpret_cast<const char*>(raw.data()), raw.size());
    Lettura l;
    for (std::size_t inizio = 0; inizio < testo.size() && entro_i_limiti(l, limiti);) {
        const std::size_t a_capo = testo.find('\n', inizio);
        const std::size_t fine = a_capo == std::string_view::npos ? testo.size() : a_capo + 1;
        const std::string_view riga = testo.substr(inizio, fine - inizio);
        if (l.in_testata) {
            riga_di_testata(riga, l);
        } else {
            riga_di_corpo(riga, l);
        }
        inizio = fine;
    }
    return entro_i_limiti(l, limiti);
}

// The stream gets an array that only points at the bytes, which it does
// not own and, being only read, never resizes.
MessaggioGMime::MessaggioGMime(Span raw) : vista_{const_cast<guint8*>(raw.data()), static_cast<guint>(raw.size())} {
    avvia_gmime();
    stream_.reset(g_mime_stream_mem_new());
    g_mime_stream_mem_set_byte_array(GMIME_STREAM_MEM(stream_.get()), &vista_);
    parser_.reset(g_mime_parser_new_with_stream(stream_.get()));
    messaggio_.reset(g_mime_parser_construct_message(parser_.get(), nullptr));
}

}  // namespace mime

namespace {

// The time-stamp entities beside the one that gave the document
// (application/timestamp, application/timestamp-reply), each recorded with
// the body of that entity, which it stamps as the container carries it
// (base64 text when the envelope is written so). They go before the
// envelope's levels, as they wrap it.
void aggiungi_marche(const std::deque<GMimePart*>& parti, const GMimePart* scelta, const Bytes& busta,
                     std::size_t posizione, BusteAttraversate& attraversate) {
    for (GMimePart* parte : parti) {
        const std::string media = tipo_media(GMIME_OBJECT(parte));
        if (parte == scelta || media.find("timestamp") == std::string::npos ||
            media.find("query") != std::string::npos) {
            continue;
        }
        std::vector<std::uint8_t> marca = corpo(parte);
        const auto dove = attraversate.begin() + static_cast<std::ptrdiff_t>(posizione++);
        attraversate.insert(dove, {Bytes::possedute(std::move(marca)), busta, BustaAttraversata::Tipo::MARCA_ALLEGATA});
    }
}

}  // namespace

bool _sembra_mime(Span raw) {
    const Span testa = raw.first(std::min(raw.size(), TESTA_MIME));
    const std::string testo = minuscolo(std::string_view(reinterpret_cast<const char*>(testa.data()), testa.size()));
    return testo.find("mime-version:") != std::string::npos || testo.find("content-type:") != std::string::npos;
}

Esito<Bytes> _estrai_da_mime(const Bytes& raw, int profondita, BusteAttraversate* attraversate) {
    const Errore nessuna{"Contenitore MIME senza busta firmata leggibile"};
    if (raw.vista.size() > G_MAXUINT) return nessuna;  // beyond what a GByteArray can describe
    if (!struttura_contenuta(raw.vista, LIMITI_CONTENITORE)) return nessuna;
    const MessaggioGMime messaggio(raw.vista);
    if (!messaggio.messaggio()) return nessuna;

    const std::deque<GMimePart*> parti = candidati(g_mime_message_get_mime_part(messaggio.messaggio()));
    for (GMimePart* parte : parti) {
        std::vector<std::uint8_t> contenuto = corpo(parte);
        if (contenuto.empty()) continue;
        const std::size_t gia_attraversate = attraversate ? attraversate->size() : 0;
        const Bytes scelto = Bytes::possedute(std::move(contenuto));
        Esito<Bytes> esito = _estrai_contenuto(scelto, profondita + 1, attraversate);
        if (!esito.ok()) continue;
        if (attraversate && attraversate->size() > gia_attraversate) {
            aggiungi_marche(parti, parte, scelto, gia_attraversate, *attraversate);
        }
        return esito;
    }
    return nessuna;
}

}  // namespace zomirel
