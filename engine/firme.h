#pragma once
// Who signed an envelope: names and certificate expiry of its signers.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <openssl/x509.h>

#include "engine/bytes.h"
#include "engine/verdetti.h"

namespace zomirel {

// One signer. `valida` is absent when no certificate matches or the expiry
// cannot be compared; `scade` is the UTC date of notAfter as dd/mm/yyyy,
// "?" without a certificate, the time's full text when it is no date.
// `integrita` is present only when the signature was checked; the
// signer's countersignatures (RFC 5652 11.4) and signature time-stamps are
// then checked too, each with its own answer.
struct InfoFirma {
    std::string nome;
    std::optional<bool> valida;
    std::string scade;
    std::optional<Integrita> integrita{};
    std::vector<InfoFirma> controfirme{};
    std::vector<MarcaTemporale> marche{};

    bool operator==(const InfoFirma&) const = default;
};

// The signers of the outer SignedData, in SignerInfo order, checked against
// the current time taken once. Never fails: gives what it could gather.
std::vector<InfoFirma> estrai_info_firma(Span data);
std::vector<InfoFirma> estrai_info_firma(Span data, std::chrono::system_clock::time_point ora);

// The record of a signer whose certificate is the Certificate `certificato`,
// at the time `ora`; the "Sconosciuto" record when it cannot be read.
InfoFirma firmatario_da_certificato(Span certificato, std::chrono::system_clock::time_point ora);
// "Sconosciuto", no validity, "?": a signer without a certificate.
InfoFirma firmatario_sconosciuto();

// Display name of a certificate subject: its first non-empty commonName, or
// a readable rendering of the whole name, or "Sconosciuto".
std::string _cn(const X509_NAME* subject);

}  // namespace zomirel
