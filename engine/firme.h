#pragma once
// Who signed an envelope: names and certificate expiry of its signers.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <openssl/x509.h>

#include "engine/bytes.h"
#include "engine/integrita.h"

namespace zomirel {

// One signer. `valida` is absent when no certificate matches or the expiry
// cannot be compared; `scade` is the UTC date of notAfter as dd/mm/yyyy,
// "?" without a certificate, the time's full text when it is no date.
// `integrita` is present only when the signature was checked.
struct InfoFirma {
    std::string nome;
    std::optional<bool> valida;
    std::string scade;
    std::optional<Integrita> integrita{};

    bool operator==(const InfoFirma&) const = default;
};

// The signers of the outer SignedData, in SignerInfo order, checked against
// the current time taken once. Never fails: gives what it could gather.
std::vector<InfoFirma> estrai_info_firma(Span data);
std::vector<InfoFirma> estrai_info_firma(Span data, std::chrono::system_clock::time_point ora);

// Display name of a certificate subject: its first non-empty commonName, or
// a readable rendering of the whole name, or "Sconosciuto".
std::string _cn(const X509_NAME* subject);

}  // namespace zomirel
