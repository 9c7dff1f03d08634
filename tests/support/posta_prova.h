#pragma once
// Mail messages for tests, lines ended by CRLF: plain messages with
// attachments, the certification data of a PEC message, and the
// provider's envelope around both, signed over its first part as a
// provider signs it (RFC 5751 3.5).
#include <string>
#include <vector>

#include "tests/support/der.h"

namespace zomirel::prova {

struct AllegatoProva {
    std::string nome;  // the filename parameter, written as given
    Byte dati;
    std::string tipo = "application/octet-stream";
};

struct MessaggioProva {
    std::string oggetto = "Contratto di fornitura";
    std::string data = "Tue, 12 Mar 2024 10:15:00 +0100";
    std::vector<AllegatoProva> allegati{};
    std::vector<std::string> messaggi{};  // whole messages attached as message/rfc822
};

// A multipart/mixed message: a text body, then the attachments in base64.
std::string messaggio(const MessaggioProva& m = {});

struct DatiCertProva {
    std::string tipo = "posta-certificata";
    std::string oggetto = "Contratto di fornitura";
    std::string giorno = "12/03/2024";
    std::string ora = "10:15:00";
};

// daticert.xml from a sender to a certified and an external recipient.
std::string daticert(const DatiCertProva& d = {});

struct BustaPecProva {
    std::string daticert;
    std::string postacert;  // empty: none (a receipt)
    bool firmata = true;
    bool altera_dopo_firma = false;  // a byte of the signed part changed after signing
};

// The provider's multipart/signed envelope: multipart/mixed { text,
// daticert.xml, postacert.eml }, smime.p7s.
std::string busta_pec(const BustaPecProva& b);

}  // namespace zomirel::prova
