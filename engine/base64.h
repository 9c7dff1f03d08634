#pragma once
// Signed files stored as base64 text, bare or inside PEM armour lines.
#include "engine/bytes.h"

namespace zomirel {

// The decoded bytes when `data` is base64 text (RFC 4648, standard alphabet,
// padded), the input unchanged otherwise. Some systems encode an envelope
// twice or three times: decoded bytes that are no ContentInfo but base64
// text of one, at most three passes down, give that ContentInfo instead.
// Never fails.
Bytes _forse_base64(const Bytes& data);

}  // namespace zomirel
