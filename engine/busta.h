#pragma once
// Unwrapping of signed files: CMS SignedData, MIME containers and RFC 5544
// TimeStampedData, as DER or as base64/PEM text, nested signatures included.
// Nothing is verified here; only the document is taken out.
#include <vector>

#include "engine/bytes.h"
#include "engine/esito.h"

namespace zomirel {

// Bound on MIME candidates, nested envelopes and time-stamped content
// entered inside one another. Real files nest a few levels.
inline constexpr int PROFONDITA_BUSTE = 16;

// What the way to the document passed through, for a later check:
// - FIRMATA: a SignedData ContentInfo and the eContent octets it signs;
// - DATI_MARCATI: a TimeStampedData ContentInfo and its content octets;
// - MARCA_ALLEGATA: the body of a MIME container's time-stamp entity and
//   the body of the envelope entity beside it, which it stamps.
struct BustaAttraversata {
    enum class Tipo { FIRMATA, DATI_MARCATI, MARCA_ALLEGATA };
    Bytes busta;
    Bytes contenuto;
    Tipo tipo = Tipo::FIRMATA;
};
// Filled outermost first; each level holds the envelope of the next one.
using BusteAttraversate = std::vector<BustaAttraversata>;

// The document inside a signed file. The result may be a view into `data`,
// which the caller then keeps alive as long as the result is used.
Esito<Bytes> estrai_contenuto(Span data);

// The same, at a given depth of the recursion through containers. When
// `attraversate` is given, each SignedData whose eContent is read is added
// to it; only the levels that lead to the document returned are kept.
Esito<Bytes> _estrai_contenuto(const Bytes& data, int profondita, BusteAttraversate* attraversate = nullptr);

// The same for bytes that have been through the base64 pre-pass already
// (`_forse_base64`), so that a caller that keeps them decodes them once.
Esito<Bytes> _estrai_decodificati(const Bytes& dati, int profondita, BusteAttraversate* attraversate = nullptr);

// Unwraps a TimeStampedData ContentInfo.
Esito<Bytes> _estrai_da_marca_temporale(const Bytes& raw, int profondita, BusteAttraversate* attraversate = nullptr);

}  // namespace zomirel
