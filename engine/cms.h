#pragma once
// The CMS structures the engine reads (RFC 5652, RFC 5544), located as byte
// views over the input; nothing is verified.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/ber.h"

namespace zomirel::cms {

// OBJECT IDENTIFIER contents, DER.
inline constexpr std::array<std::uint8_t, 9> OID_SIGNED_DATA{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};
// id-ct-timestampedData, 1.2.840.113549.1.9.16.1.31 (RFC 5544).
inline constexpr std::array<std::uint8_t, 11> OID_TSD{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x10, 0x01, 0x1F};

bool stesso_oid(Span oid, std::span<const std::uint8_t> atteso);

// One element in DER: the tag octet, a definite length and `contenuto`.
std::vector<std::uint8_t> codifica_tlv(std::uint8_t tag, Span contenuto);

// RFC 5652 3: ContentInfo ::= SEQUENCE { contentType, content [0] EXPLICIT ANY }.
struct ContentInfo {
    Span tipo;                               // contentType, OID contents
    std::optional<ber::Elemento> contenuto;  // the element inside [0]
};

// Reads the ContentInfo at the start of `dati`; bytes after it are ignored.
// On failure `errore` holds the decoder's message for the user.
[[nodiscard]] bool leggi_content_info(Span dati, ContentInfo& out, std::string& errore);

// RFC 5652 5.1 SignedData, read as far as each field allows: a damaged
// certificates field or signerInfos does not hide the content.
struct SignedData {
    // eContentType of encapContentInfo, OID contents.
    Span tipo_contenuto;
    // Contents of eContent [0] EXPLICIT, which should hold one OCTET STRING
    // (primitive or constructed); absent for a detached signature.
    std::optional<Span> econtent;
    // Contents of certificates [0] IMPLICIT; absent when missing or unreadable.
    std::optional<Span> certificati;
    // Contents of the signerInfos SET; absent when unreadable.
    std::optional<Span> signer_infos;
};

// Reads version, digestAlgorithms and encapContentInfo strictly, the later
// fields tolerantly. On failure `errore` holds the decoder's message.
[[nodiscard]] bool leggi_signed_data(const ber::Elemento& contenuto, SignedData& out, std::string& errore);

// The SignedData of the ContentInfo at the start of `dati`, when it is one
// whose signerInfos can be read: what the readers of its signers walk.
[[nodiscard]] bool leggi_firmatari_di(Span dati, SignedData& out);

// RFC 5544 2: TimeStampedData ::= SEQUENCE { version, dataUri IA5String
// OPTIONAL, metaData MetaData OPTIONAL, content OCTET STRING OPTIONAL,
// temporalEvidence Evidence }.
struct TimeStampedData {
    std::optional<ber::Elemento> contenuto;  // the content OCTET STRING
};

[[nodiscard]] bool leggi_time_stamped_data(const ber::Elemento& contenuto, TimeStampedData& out);

}  // namespace zomirel::cms
