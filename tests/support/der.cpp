/*
 * Builds ASN.1 messages for the tests from the inside out: each builder returns a finished element
 * as bytes, which the next one wraps, so lengths are known when headers are written. Small pieces
 * such as oid, intero and ottetti combine into CMS signed data and RFC 5544 time-stamped data. The
 * messages have the structure a reader needs, but their signatures are placeholders.
 */
#include "tests/support/der.h"

#include <charconv>
#include <stdexcept>

namespace zomirel::prova {

Byte bytes(std::string_view testo) {
    return Byte(testo.begin(), testo.end());
}

Byte tlv(std::uint8_t tag, const Byte& contenuto) {
    Byte out{tag};
    const std::size_t n = contenuto.size();
    if (n < 0x80) {
        out.push_back(static_cast<std::uint8_t>(n));
    } else {
        Byte lunghezza;
        // Takes the lowest byte each round and puts it in front, so 300 becomes 01 2C and the full
        // length field 82 01 2C, with no leading zeros.
        for (std::size_t resto = n; resto != 0; resto >>= 8) {
            lunghezza.insert(lunghezza.begin(), static_cast<std::uint8_t>(resto & 0xFF));
        }
        out.push_back(static_cast<std::uint8_t>(0x80 | lunghezza.size()));
        out.insert(out.end(), lunghezza.begin(), lunghezza.end());
    }
    out.insert(out.end(), contenuto.begin(), contenuto.end());
    return out;
}

// The length octet 0x80 announces no size; two zero octets end the element. This is BER, not DER,
// and needs a constructed tag.
Byte tlv_indefinito(std::uint8_t tag, const Byte& contenuto) {
    Byte out{tag, 0x80};
    out.insert(out.end(), contenuto.begin(), contenuto.end());
    out.push_back(0x00);
    out.push_back(0x00);
    return out;
}

// An empty part adds nothing, which is how optional fields are left out further down.
Byte unisci(std::initializer_list<Byte> parti) {
    Byte out;
    for (const Byte& parte : parti) out.insert(out.end(), parte.begin(), parte.end());
    return out;
}

Byte seq(std::initializer_list<Byte> figli) {
    return tlv(0x30, unisci(figli));
}
// Members stay in the order given; the sorting DER asks of a SET OF is up to the caller.
Byte set(std::initializer_list<Byte> figli) {
    return tlv(0x31, unisci(figli));
}

namespace {

// Base-128 digits, most significant first, high bit set on all but the last.
void aggiungi_base128(Byte& out, std::uint64_t valore) {
    // The last digit is stored before the loop, so 0 still gives one octet. 840 gives 48, then 86
    // in front: 86 48.
    Byte cifre{static_cast<std::uint8_t>(valore & 0x7F)};
    for (valore >>= 7; valore != 0; valore >>= 7) {
        cifre.insert(cifre.begin(), static_cast<std::uint8_t>(0x80 | (valore & 0x7F)));
    }
    out.insert(out.end(), cifre.begin(), cifre.end());
}

std::vector<std::uint64_t> archi(std::string_view puntato) {
    std::vector<std::uint64_t> out;
    while (!puntato.empty()) {
        const std::size_t punto = puntato.find('.');
        const std::string_view pezzo = puntato.substr(0, punto);
        std::uint64_t arco = 0;
        const auto [fine, esito] = std::from_chars(pezzo.data(), pezzo.data() + pezzo.size(), arco);
        // Parsing stops at the first non-digit, so the end must be checked too; empty pieces and
        // overflow also throw.
        if (esito != std::errc{} || fine != pezzo.data() + pezzo.size()) {
            throw std::invalid_argument("OID non valido: " + std::string(puntato));
        }
        out.push_back(arco);
        puntato = punto == std::string_view::npos ? std::string_view{} : puntato.substr(punto + 1);
    }
    // oid reads the first two arcs without checking.
    if (out.size() < 2) throw std::invalid_argument("OID con meno di due archi");
    return out;
}

}  // namespace

Byte oid(std::string_view puntato) {
    const std::vector<std::uint64_t> a = archi(puntato);
    Byte contenuto;
    // X.690 8.19.4: the first two arcs share one subidentifier, 40 * x + y.
    aggiungi_base128(contenuto, a[0] * 40 + a[1]);
    for (std::size_t i = 2; i < a.size(); ++i) aggiungi_base128(contenuto, a[i]);
    return tlv(0x06, contenuto);
}

// Writes all eight octets, then trims. 128 stays 00 80, as 80 alone would mean -128; 0 keeps its
// single octet.
Byte intero(std::int64_t n) {
    Byte contenuto;
    for (int i = 7; i >= 0; --i)
        contenuto.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(n) >> (8 * i)));
    // Drop leading octets that only repeat the sign (X.690 8.3.2).
    while (contenuto.size() > 1 && ((contenuto[0] == 0x00 && (contenuto[1] & 0x80) == 0) ||
                                    (contenuto[0] == 0xFF && (contenuto[1] & 0x80) != 0))) {
        contenuto.erase(contenuto.begin());
    }
    return tlv(0x02, contenuto);
}

// Takes the octets as they are, so a serial can exceed 64 bits or carry redundant leading octets.
Byte intero_grezzo(const Byte& contenuto) {
    return tlv(0x02, contenuto);
}

Byte ottetti(const Byte& contenuto) {
    return tlv(0x04, contenuto);
}

Byte ottetti_a_segmenti(const std::vector<Byte>& segmenti, bool indefinito) {
    Byte figli;
    for (const Byte& segmento : segmenti) {
        const Byte s = ottetti(segmento);
        figli.insert(figli.end(), s.begin(), s.end());
    }
    // The flag changes only the outer length form; the segments inside keep definite lengths.
    return indefinito ? tlv_indefinito(0x24, figli) : tlv(0x24, figli);
}

// n must stay below 31, where the one-octet tag form ends.
Byte esplicito(unsigned n, const Byte& contenuto) {
    return tlv(static_cast<std::uint8_t>(0xA0 | n), contenuto);
}

Byte content_info(std::string_view oid_puntato, const Byte& contenuto_esplicito) {
    return seq({oid(oid_puntato), esplicito(0, contenuto_esplicito)});
}

Byte signed_data(std::optional<Byte> econtent_elemento, const Byte& certificati_set_contenuto,
                 const Byte& signer_infos_contenuto) {
    // Without an element only the content type is written, as in a detached signature.
    const Byte encap = econtent_elemento ? seq({oid("1.2.840.113549.1.7.1"), esplicito(0, *econtent_elemento)})
                                         : seq({oid("1.2.840.113549.1.7.1")});
    // Here A0 replaces the SET tag, so the argument is the bare certificates in a row. When empty
    // the field disappears, whereas empty signer infos still leave a 31 00.
    const Byte certificati = certificati_set_contenuto.empty() ? Byte{} : tlv(0xA0, certificati_set_contenuto);
    const Byte corpo = seq({intero(1), set({}), encap, certificati, tlv(0x31, signer_infos_contenuto)});
    return content_info("1.2.840.113549.1.7.2", corpo);
}

namespace {

// RFC 5652 5.3, after the sid: digestAlgorithm, signatureAlgorithm, signature.
Byte signer_info(std::int64_t versione, const Byte& sid) {
    return seq({intero(versione), sid, seq({oid("2.16.840.1.101.3.4.2.1")}), seq({oid("1.2.840.10045.4.3.2")}),
                ottetti({0x00})});
}

}  // namespace

Byte signer_info_seriale(const Byte& seriale_contenuto) {
    // The issuer is fixed, so signers built here differ only by serial.
    const Byte emittente = seq({set({seq({oid("2.5.4.3"), tlv(0x0C, bytes("CA di prova"))})})});
    return signer_info(1, seq({emittente, intero_grezzo(seriale_contenuto)}));
}

Byte signer_info_keyid(const Byte& identificatore) {
    // Tag 80 stands in place of the OCTET STRING tag, so the identifier is passed bare.
    return signer_info(3, tlv(0x80, identificatore));
}

Byte time_stamped_data(std::optional<Byte> contenuto_ottetti, std::optional<std::string> data_uri) {
    // An absent value drops the field; an empty text keeps it, as 16 00.
    const Byte uri = data_uri ? tlv(0x16, bytes(*data_uri)) : Byte{};
    const Byte contenuto = contenuto_ottetti ? ottetti(*contenuto_ottetti) : Byte{};
    // tstEvidence [0] IMPLICIT SEQUENCE OF TimeStampAndCRL (RFC 5544 2.3),
    // here one entry whose token is a bare ContentInfo header: nobody reads it.
    const Byte evidenza = esplicito(0, seq({seq({oid("1.2.840.113549.1.7.2")})}));
    return content_info("1.2.840.113549.1.9.16.1.31", seq({intero(1), uri, contenuto, evidenza}));
}

}  // namespace zomirel::prova
