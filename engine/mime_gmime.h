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
