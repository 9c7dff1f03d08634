// Times the integrity check on the envelopes that cost it most, built here
// in memory: many signers on one key that is as costly to use as OpenSSL
// allows, over a small and over a large document, and the same nested as
// deep as the unwrapping goes.
//
//   misura_verifica [FIRMATARI [MIB]]   (defaults: 3000 signers, 64 MiB)
//
// Prints one line per case: the wall time of verifica_firme, the answers
// and how many signers were checked.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "engine/busta.h"
#include "engine/integrita.h"

namespace {

using Byte = std::vector<std::uint8_t>;

Byte tlv(std::uint8_t tag, const Byte& contenuto) {
    Byte out{tag};
    const std::size_t n = contenuto.size();
    if (n < 0x80) {
        out.push_back(static_cast<std::uint8_t>(n));
    } else {
        Byte lunghezza;
        for (std::size_t resto = n; resto != 0; resto >>= 8) lunghezza.insert(lunghezza.begin(), resto & 0xFF);
        out.push_back(static_cast<std::uint8_t>(0x80 | lunghezza.size()));
        out.insert(out.end(), lunghezza.begin(), lunghezza.end());
    }
    out.insert(out.end(), contenuto.begin(), contenuto.end());
    return out;
}

Byte unisci(std::initializer_list<Byte> parti) {
    Byte out;
    for (const Byte& p : parti) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Byte seq(std::initializer_list<Byte> parti) {
    return tlv(0x30, unisci(parti));
}

Byte casuali(std::size_t n) {
    Byte out(n);
    RAND_bytes(out.data(), static_cast<int>(n));
    return out;
}

// An INTEGER of exactly `bit` bits, odd, from random bytes.
Byte intero(std::size_t bit) {
    Byte cifre = casuali((bit + 7) / 8);
    cifre[0] = static_cast<std::uint8_t>((cifre[0] | 0x80) >> ((8 - bit % 8) % 8));
    cifre.back() |= 0x01;
    if (cifre[0] & 0x80) cifre.insert(cifre.begin(), 0x00);
    return tlv(0x02, cifre);
}

const Byte OID_DSA{0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x38, 0x04, 0x01};
const Byte OID_DSA_SHA256{0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x03, 0x02};
const Byte OID_SHA256{0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01};
const Byte OID_DATA{0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};
const Byte NOME = seq({tlv(0x31, seq({Byte{0x06, 0x03, 0x55, 0x04, 0x03}, tlv(0x0C, Byte{'D', 'S', 'A'})}))});

// The costliest key OpenSSL still uses: DSA with a 10,000-bit p (its
// limit) and a 256-bit q. Nothing checks that they are primes, and the
// check costs the same whether the signature verifies or not.
Byte certificato_costoso() {
    const Byte parametri = seq({intero(10000), intero(256), intero(9999)});
    const Byte chiave = tlv(0x03, unisci({Byte{0x00}, intero(9999)}));
    const Byte validita = seq({tlv(0x17, Byte{'2', '0', '0', '1', '0', '1', '0', '0', '0', '0', '0', '0', 'Z'}),
                               tlv(0x17, Byte{'3', '0', '1', '2', '3', '1', '2', '3', '5', '9', '5', '9', 'Z'})});
    const Byte tbs = seq({tlv(0xA0, tlv(0x02, Byte{0x02})), tlv(0x02, Byte{0x07}), seq({OID_DSA_SHA256}), NOME,
                          validita, NOME, seq({seq({OID_DSA, parametri}), chiave})});
    return seq({tbs, seq({OID_DSA_SHA256}), tlv(0x03, Byte{0x00, 0x00})});
}

Byte sha256(const Byte& dati) {
    Byte out(32);
    EVP_Digest(dati.data(), dati.size(), out.data(), nullptr, EVP_sha256(), nullptr);
    return out;
}

// A SignerInfo with the right content-type and message-digest, so that its
// signature (random, with r and s below q) is computed each time.
Byte firmatario(const Byte& impronta) {
    const Byte tipo =
        seq({Byte{0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x03}, tlv(0x31, OID_DATA)});
    const Byte digest =
        seq({Byte{0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x04}, tlv(0x31, tlv(0x04, impronta))});
    const Byte firma = seq({intero(255), intero(255)});
    return seq({tlv(0x02, Byte{0x01}), seq({NOME, tlv(0x02, Byte{0x07})}), seq({OID_SHA256}),
                tlv(0xA0, unisci({tipo, digest})), seq({OID_DSA_SHA256}), tlv(0x04, firma)});
}

Byte busta(const Byte& documento, std::size_t firmatari, const Byte& certificato) {
    const Byte uno = firmatario(sha256(documento));
    Byte tutti;
    for (std::size_t i = 0; i < firmatari; ++i) tutti.insert(tutti.end(), uno.begin(), uno.end());
    const Byte encap = seq({OID_DATA, tlv(0xA0, tlv(0x04, documento))});
    const Byte corpo =
        seq({tlv(0x02, Byte{0x01}), tlv(0x31, seq({OID_SHA256})), encap, tlv(0xA0, certificato), tlv(0x31, tutti)});
    return seq({Byte{0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02}, tlv(0xA0, corpo)});
}

void misura(const char* nome, const Byte& file) {
    const auto inizio = std::chrono::steady_clock::now();
    const zomirel::FirmeVerificate verificate = zomirel::verifica_firme(file);
    const double secondi = std::chrono::duration<double>(std::chrono::steady_clock::now() - inizio).count();
    zomirel::ConteggioIntegrita conteggio;
    zomirel::conta_integrita(verificate.firme, verificate.marche, conteggio);
    std::size_t troppe = 0;
    for (const auto& f : verificate.firme) troppe += f.integrita->motivo == "troppe firme";
    std::printf("%-46s %8.3f s  %6zu MiB  firmatari=%zu verificati=%zu alterate=%zu (%s)\n", nome, secondi,
                file.size() >> 20, verificate.firme.size(), verificate.firme.size() - troppe, conteggio.alterate,
                verificate.firme.front().integrita->motivo.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t firmatari = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 3000;
    const std::size_t mib = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 64;
    const Byte certificato = certificato_costoso();
    const Byte piccolo(1000, 'x');
    misura("una firma, chiave DSA da 10000 bit", busta(piccolo, 1, certificato));
    misura("firmatari su una chiave costosa", busta(piccolo, firmatari, certificato));
    misura("firmatari su un documento grande", busta(Byte(mib << 20, 'y'), firmatari, certificato));
    Byte annidata = busta(piccolo, firmatari, certificato);
    for (int livello = 1; livello <= zomirel::PROFONDITA_BUSTE; ++livello)
        annidata = busta(annidata, firmatari, certificato);
    misura("gli stessi firmatari a ogni livello annidato", annidata);
    return 0;
}
