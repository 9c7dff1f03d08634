#pragma once
// A bounded reader of BER (X.690) over byte spans, in the manner of
// BoringSSL's CBS: it owns nothing, every read either succeeds and moves
// past what it read or fails and leaves the reader where it was. Definite
// and indefinite lengths are accepted (X.690 8.1.3); nesting of indefinite
// lengths and of constructed strings is bounded by PROFONDITA_MASSIMA.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/bytes.h"

namespace zomirel::ber {

// A tag packs class and constructed bit in the top three bits and the tag
// number below them, as CBS does: SEQUENCE is 0x10 | COSTRUITO.
using Tag = std::uint32_t;
inline constexpr Tag COSTRUITO = 0x20u << 24;
inline constexpr Tag CONTESTO = 0x80u << 24;
inline constexpr Tag NUMERO = (1u << 29) - 1;

inline constexpr Tag BOOLEAN = 0x01;
inline constexpr Tag INTEGER = 0x02;
inline constexpr Tag BIT_STRING = 0x03;
inline constexpr Tag OCTET_STRING = 0x04;
inline constexpr Tag OID = 0x06;
inline constexpr Tag IA5STRING = 0x16;
inline constexpr Tag SEQUENCE = 0x10 | COSTRUITO;
inline constexpr Tag SET = 0x11 | COSTRUITO;

// [n] in the context class, constructed or primitive.
constexpr Tag contesto(std::uint32_t n, bool costruito) {
    return CONTESTO | (costruito ? COSTRUITO : 0) | n;
}

// Bound on nested indefinite lengths and constructed-string segments.
// Real envelopes nest about a dozen levels.
inline constexpr int PROFONDITA_MASSIMA = 64;

// One element as read: its tag, its whole encoding (header, contents and
// end-of-contents octets) and its contents alone.
struct Elemento {
    Tag tag = 0;
    Span intero;
    Span contenuto;
    bool indefinita = false;
    bool costruito() const { return (tag & COSTRUITO) != 0; }
};

// Readable name of a tag for messages ("SEQUENCE", "[0]").
std::string nome_tag(Tag tag);

class Lettore {
public:
    // `errore`, when given, receives the reason of the first failed read of
    // this reader or of any reader carved from it, with the byte offset
    // counted from `dati` of the first reader.
    explicit Lettore(Span dati, std::string* errore = nullptr);
    Lettore() : Lettore(Span{}) {}

    std::size_t resto() const { return dati_.size(); }
    bool vuoto() const { return dati_.empty(); }
    Span dati() const { return dati_; }

    // Any element.
    [[nodiscard]] bool leggi_elemento(Elemento& out);
    // An element with exactly this tag.
    [[nodiscard]] bool leggi(Tag tag, Elemento& out);
    // An element with this tag; `contenuto` reads its contents.
    [[nodiscard]] bool leggi(Tag tag, Lettore& contenuto);
    // The next element's tag, without moving.
    [[nodiscard]] bool guarda_tag(Tag& tag) const;
    // True when the next element has this tag (an OPTIONAL field is present).
    bool inizia_con(Tag tag) const;

    // A reader over the contents of an element read from this one.
    Lettore dentro(const Elemento& e) const { return Lettore(e.contenuto, *this); }

    // Records a failure at the current position, for checks made by callers
    // (an unexpected value, trailing bytes). Returns false.
    bool fallisci(const std::string& motivo) const;

private:
    Lettore(Span dati, const Lettore& padre);
    bool leggi_elemento_a(Elemento& out, int profondita);
    bool fallisci_a(const std::uint8_t* dove, const std::string& motivo) const;

    Span dati_;
    const std::uint8_t* base_;
    std::string* errore_;
};

// The octets of an OCTET STRING element: the contents of a primitive one,
// or the segments of a constructed one joined in order (X.690 8.7.3), which
// may be constructed in turn. A primitive string is returned as a view of
// the input; a constructed one is joined into a new buffer. Returns false
// when a segment is not an OCTET STRING or the nesting is too deep.
[[nodiscard]] bool ottetti(const Elemento& stringa, Bytes& out, const Bytes& origine, std::string* errore = nullptr);

// The canonical (minimal two's complement) content octets of an INTEGER,
// so that equal numbers compare equal whatever their encoding.
std::vector<std::uint8_t> intero_canonico(Span contenuto);

}  // namespace zomirel::ber
