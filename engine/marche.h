#pragma once
// Time-stamp tokens (RFC 3161) as the engine meets them: inside a
// TimeStampedData (RFC 5544), beside an envelope in an .m7m container, and
// as a signature's unsigned attribute (RFC 3161 appendix A). Only read
// here; integrita.h checks them.
#include <optional>
#include <string>
#include <vector>

#include "engine/ber.h"
#include "engine/bytes.h"

namespace zomirel::marche {

// A TimeStampToken: a SignedData whose eContent is a TSTInfo.
struct Token {
    Bytes busta;              // the token's ContentInfo
    Bytes tst_info;           // the eContent octets, which its signers sign
    ber::Elemento algoritmo;  // messageImprint's hashAlgorithm OID
    Span impronta;            // messageImprint's hashedMessage
    std::string data;         // genTime, "12/03/2024 10:15 UTC"; empty when it is no time
};

// The token in `dati`: a TimeStampToken, or a TimeStampResp that carries
// one (RFC 3161 2.4.2), as DER or base64 text. Absent when it is neither.
std::optional<Token> leggi_token(const Bytes& dati);

// One token of a file and what it stamps, as the parts whose
// concatenation its messageImprint covers.
struct Prova {
    Bytes token;
    std::vector<Span> marcati;
};

// The tokens of a TimeStampedData's temporalEvidence (RFC 5544 2 and 4):
// the first stamps the content (after the DER of metaData when
// hashProtected is true), each later one the TimeStampAndCRL before it.
// `contenuto` is the content octets. Empty when the evidence holds none;
// a token that cannot be told apart is given with no bytes.
std::vector<Prova> prove_di(const Bytes& tsd, const Bytes& contenuto);

// A GeneralizedTime "YYYYMMDDhhmmss[.f]Z" as "dd/mm/yyyy hh:mm UTC";
// empty when it is not one.
std::string data_di(Span tempo);

}  // namespace zomirel::marche
