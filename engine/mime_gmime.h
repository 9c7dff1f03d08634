#pragma once
// What the reading of MIME containers (mime.cpp) and of mail messages
// (posta.cpp) share over GMime.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gmime/gmime.h>

#include "engine/bytes.h"

namespace zomirel::mime {

// Once per process, from any thread.
void avvia_gmime();

struct Rilascia {
    void operator()(gpointer oggetto) const { g_object_unref(oggetto); }
};
template <typename T>
using Riferimento = std::unique_ptr<T, Rilascia>;

// type/subtype in lower case, without parameters; text/plain where the
// Content-Type is missing or cannot be read (RFC 2045 5.2).
std::string tipo_media(GMimeObject* entita);

// The body with base64 or quoted-printable undone; other transfer
// encodings leave it as it stands.
std::vector<std::uint8_t> corpo(GMimePart* parte);

// Walks the entities under `radice` depth first, in document order, with a
// stack of its own (nesting comes from the input), calling `foglia` on each
// one that is no multipart; an entity `foglia` returns is walked next (the
// body of a message inside).
template <typename Foglia>
void visita_entita(GMimeObject* radice, Foglia foglia) {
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
        } else if (GMimeObject* dentro = foglia(entita)) {
            da_visitare.push_back(dentro);
        }
    }
}

// The parser keeps about a kilobyte for every entity and a few hundred
// bytes for every header line, and searches every body line that holds
// "--" for each boundary declared so far: bounds on both, counted before
// it runs.
struct LimitiStruttura {
    std::size_t righe;    // boundary lines and header block lines
    std::size_t confini;  // distinct boundaries declared
};

// Whether `raw` stays within `limiti`, read the way the parser will read it.
bool struttura_contenuta(Span raw, const LimitiStruttura& limiti);

// A message parsed from bytes where they lie, which the caller keeps alive
// as long as this object: GMime reads them through a view it does not
// own. messaggio() is null when the bytes are no message.
class MessaggioGMime {
public:
    explicit MessaggioGMime(Span raw);
    MessaggioGMime(const MessaggioGMime&) = delete;
    MessaggioGMime& operator=(const MessaggioGMime&) = delete;

    GMimeMessage* messaggio() const { return messaggio_.get(); }

private:
    GByteArray vista_;
    Riferimento<GMimeStream> stream_;
    Riferimento<GMimeParser> parser_;
    Riferimento<GMimeMessage> messaggio_;
};

}  // namespace zomirel::mime
