#pragma once
// Signed files stored as base64 text, bare or inside PEM armour lines.
#include "engine/bytes.h"

namespace zomirel {

// The decoded bytes when `data` is base64 text (RFC 4648, standard alphabet,
// padded), the input unchanged otherwise. Never fails.
Bytes _forse_base64(const Bytes& data);

}  // namespace zomirel
