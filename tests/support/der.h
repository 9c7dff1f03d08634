#pragma once
// Hand-assembled DER and BER bytes for tests: each helper emits one element
// (or a run of them), so a case can show the malformation it is about.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zomirel::prova {

using Byte = std::vector<std::uint8_t>;

// The characters of `testo` as bytes.
Byte bytes(std::string_view testo);

// Tag, definite length (short form below 128, minimal long form above) and contents.
Byte tlv(std::uint8_t tag, const Byte& contenuto);
// Tag, indefinite length 0x80, contents and the end-of-contents octets 00 00.
Byte tlv_indefinito(std::uint8_t tag, const Byte& contenuto);

Byte unisci(std::initializer_list<Byte> parti);
Byte seq(std::initializer_list<Byte> figli);  // SEQUENCE 0x30
Byte set(std::initializer_list<Byte> figli);  // SET 0x31

// OBJECT IDENTIFIER from dotted text, "1.2.840.113549.1.7.2" (X.690 8.19).
Byte oid(std::string_view puntato);
// INTEGER with the minimal two's complement encoding of `n`.
Byte intero(std::int64_t n);
// INTEGER with exactly these contents (non-minimal or huge ones too).
Byte intero_grezzo(const Byte& contenuto);

// Primitive OCTET STRING 0x04.
Byte ottetti(const Byte& contenuto);
// Constructed OCTET STRING 0x24 of primitive segments, definite or indefinite.
Byte ottetti_a_segmenti(const std::vector<Byte>& segmenti, bool indefinito);

// [n] EXPLICIT: constructed context tag 0xA0 | n around `contenuto`.
Byte esplicito(unsigned n, const Byte& contenuto);

// ContentInfo: SEQUENCE { contentType OID, [0] EXPLICIT contenuto }.
Byte content_info(std::string_view oid_puntato, const Byte& contenuto_esplicito);

// A minimal SignedData ContentInfo: version 1, no digest algorithms,
// encapContentInfo { id-data, [0] econtent_elemento } (no eContent when
// nullopt), certificates [0] IMPLICIT only when `certificati_set_contenuto`
// is non-empty, and signerInfos SET with the given contents.
Byte signed_data(std::optional<Byte> econtent_elemento, const Byte& certificati_set_contenuto = {},
                 const Byte& signer_infos_contenuto = {});

// A SignerInfo whose sid is issuerAndSerialNumber with this serial INTEGER
// contents and a dummy issuer; the later fields are plausible filler.
Byte signer_info_seriale(const Byte& seriale_contenuto);
// A SignerInfo whose sid is [0] subjectKeyIdentifier.
Byte signer_info_keyid(const Byte& identificatore);

// An RFC 5544 TimeStampedData ContentInfo: version 1, the optional dataUri,
// the optional content OCTET STRING and a temporalEvidence [0] holding a
// dummy token.
Byte time_stamped_data(std::optional<Byte> contenuto_ottetti, std::optional<std::string> data_uri = {});

}  // namespace zomirel::prova
