#pragma once
// MIME containers (RFC 2045/2046) that carry a signed envelope.
#include "engine/busta.h"
#include "engine/bytes.h"
#include "engine/esito.h"

namespace zomirel {

// True when the first 300 bytes hold "mime-version:" or "content-type:",
// ignoring case.
bool _sembra_mime(Span raw);

// The document of the first candidate entity that unwraps, or the error
// "Contenitore MIME senza busta firmata leggibile".
// `attraversate` as for _estrai_contenuto.
Esito<Bytes> _estrai_da_mime(const Bytes& raw, int profondita, BusteAttraversate* attraversate = nullptr);

}  // namespace zomirel
