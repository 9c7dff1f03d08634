#include "engine/mime.h"

#include <algorithm>
#include <array>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <gmime/gmime.h>

#include "engine/busta.h"
#include "engine/nomi.h"

namespace zomirel {

namespace {

constexpr std::size_t TESTA_MIME = 300;

void avvia_gmime() {
    static std::once_flag una_volta;
    std::call_once(una_volta, [] { g_mime_init(); });
}

struct Rilascia {
    void operator()(gpointer oggetto) const { g_object_unref(oggetto); }
};
template <typename T>
using Riferimento = std::unique_ptr<T, Rilascia>;

// type/subtype in lower case, without parameters.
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

// Entities that usually hold the signed envelope of a container.
bool segnata(const std::string& media) {
    return media.find("pkcs7") != std::string::npos || media == "application/octet-stream";
}

// The leaf entities under `radice`, depth-first in document order, with the
// marked ones moved to the front, the later before the earlier. The walk
// keeps its own stack: nesting comes from the input.
std::deque<GMimePart*> candidati(GMimeObject* radice) {
    std::deque<GMimePart*> lista;
    std::vector<GMimeObject*> da_visitare;
    if (radice) da_visitare.push_back(radice);
    while (!da_visitare.empty()) {
        GMimeObject* entita = da_visitare.back();
        da_visitare.pop_back();
        if (GMIME_IS_MULTIPART(entita)) {
            GMimeMultipart* multipart = GMIME_MULTIPART(entita);
            for (int i = g_mime_multipart_get_count(multipart); i-- > 0;) {
                da_visitare.push_back(g_mime_multipart_get_part(multipart, i));
            }
        } else if (GMIME_IS_MESSAGE_PART(entita)) {
            GMimeMessage* messaggio = g_mime_message_part_get_message(GMIME_MESSAGE_PART(entita));
            if (messaggio && g_mime_message_get_mime_part(messaggio)) {
                da_visitare.push_back(g_mime_message_get_mime_part(messaggio));
            }
        } else if (GMIME_IS_PART(entita)) {
            GMimePart* parte = GMIME_PART(entita);
            if (segnata(tipo_media(entita))) {
                lista.push_front(parte);
            } else {
                lista.push_back(parte);
            }
        }
    }
    return lista;
}

// The body with base64 or quoted-printable undone; other transfer
// encodings leave it as it stands.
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

// The parser keeps about a kilobyte for every entity and a few hundred
// bytes for every header line, which a few bytes of input can each open; a
// container of signed files has a handful of them.
constexpr std::size_t MASSIMO_RIGHE_DI_STRUTTURA = 1000;

// Lines that may open an entity or hold a header: boundary lines ("--") and
// lines with a colon, which base64 bodies never have.
std::size_t righe_di_struttura(Span raw) {
    std::size_t righe = 0;
    for (auto inizio = raw.begin(); inizio != raw.end();) {
        const auto fine = std::find(inizio, raw.end(), '\n');
        const bool confine = fine - inizio >= 2 && inizio[0] == '-' && inizio[1] == '-';
        if (confine || std::find(inizio, fine, ':') != fine) ++righe;
        inizio = fine == raw.end() ? fine : fine + 1;
    }
    return righe;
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
    if (righe_di_struttura(raw.vista) > MASSIMO_RIGHE_DI_STRUTTURA) return nessuna;
    avvia_gmime();
    // GMime reads the bytes where they lie: the stream gets an array that only
    // points at them, which it does not own and, being only read, never resizes.
    // The array outlives the stream, the parser and the parsed message.
    GByteArray vista{const_cast<guint8*>(raw.vista.data()), static_cast<guint>(raw.vista.size())};
    Riferimento<GMimeStream> stream(g_mime_stream_mem_new());
    g_mime_stream_mem_set_byte_array(GMIME_STREAM_MEM(stream.get()), &vista);
    Riferimento<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    Riferimento<GMimeMessage> messaggio(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!messaggio) return nessuna;

    for (GMimePart* parte : candidati(g_mime_message_get_mime_part(messaggio.get()))) {
        std::vector<std::uint8_t> contenuto = corpo(parte);
        if (contenuto.empty()) continue;
        Esito<Bytes> esito = _estrai_contenuto(Bytes::possedute(std::move(contenuto)), profondita + 1, attraversate);
        if (esito.ok()) return esito;
    }
    return nessuna;
}

}  // namespace zomirel
