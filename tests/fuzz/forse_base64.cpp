// The base64 pre-pass against a plain model of its rule: armour lines and
// blanks dropped, then strict RFC 4648 decoding, or the input unchanged;
// decoded bytes that are no ContentInfo are decoded again, at most three
// passes in all, when that gives one.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "engine/base64.h"
#include "engine/cms.h"
#include "tests/fuzz/controlli.h"

using namespace zomirel;

namespace {

bool interruzione(char c) {
    return c == '\n' || c == '\r' || c == '\v' || c == '\f' || (c >= 0x1C && c <= 0x1E);
}
bool bianco(char c) {
    return c == ' ' || c == '\t' || c == 0x1F || interruzione(c);
}
bool lettera(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

enum class Atteso { invariato, decodificato, a_scelta };

struct Modello {
    Atteso atteso = Atteso::invariato;
    std::vector<std::uint8_t> decodificati;
};

// The letters that remain once the text is trimmed, cut into lines, rid of
// its armour lines, joined, and rid of spaces and tabs.
std::string lettere(const std::string& testo) {
    std::size_t inizio = 0, fine = testo.size();
    while (inizio < fine && bianco(testo[inizio])) ++inizio;
    while (fine > inizio && bianco(testo[fine - 1])) --fine;
    std::string unite;
    std::size_t riga = inizio;
    while (riga <= fine) {
        std::size_t termine = riga;
        while (termine < fine && !interruzione(testo[termine])) ++termine;
        std::size_t primo = riga;
        while (primo < termine && bianco(testo[primo])) ++primo;
        if (testo.compare(primo, 5, "-----") != 0 || termine - primo < 5) {
            for (std::size_t i = riga; i < termine; ++i) {
                if (testo[i] != ' ' && testo[i] != '\t') unite += testo[i];
            }
        }
        riga = termine + 1;
    }
    return unite;
}

// One pass of the rule.
Modello passaggio(const std::uint8_t* dati, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (dati[i] >= 0x80) return {};
    }
    const std::string testo = lettere(std::string(reinterpret_cast<const char*>(dati), n));
    if (testo.empty() || testo.size() % 4 != 0) return {};
    std::size_t pad = 0;
    bool regolare = true;
    for (char c : testo) {
        if (c == '=') {
            ++pad;
        } else if (!lettera(c)) {
            return {};
        } else if (pad > 0) {
            regolare = false;  // a letter after a pad: lenient decoders may differ
        }
    }
    if (!regolare || pad > 2) return {Atteso::a_scelta, {}};
    std::vector<std::uint8_t> out(testo.size() / 4 * 3);
    const int scritti = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(testo.data()),
                                        static_cast<int>(testo.size()));
    fuzz::verifica(scritti == static_cast<int>(out.size()), "il modello decodifica gruppi completi");
    out.resize(out.size() - pad);
    return {Atteso::decodificato, std::move(out)};
}

bool content_info(const std::vector<std::uint8_t>& dati) {
    cms::ContentInfo info;
    std::string errore;
    return cms::leggi_content_info(dati, info, errore);
}

// The first pass's bytes, unless they are no ContentInfo and a second or
// third pass gives one.
Modello modello(const std::uint8_t* dati, std::size_t n) {
    const Modello primo = passaggio(dati, n);
    Modello ultimo = primo;
    for (int passaggi = 1; passaggi < 3; ++passaggi) {
        if (ultimo.atteso != Atteso::decodificato || content_info(ultimo.decodificati)) break;
        ultimo = passaggio(ultimo.decodificati.data(), ultimo.decodificati.size());
    }
    if (ultimo.atteso == Atteso::a_scelta) return ultimo;
    return ultimo.atteso == Atteso::decodificato && content_info(ultimo.decodificati) ? ultimo : primo;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
    fuzz::PiccoMemoria memoria(n, 2, 1 << 20);
    const Bytes ingresso = Bytes::di(Span(dati, n));
    const Bytes uscita = _forse_base64(ingresso);
    memoria.verifica_limite();
    const bool invariato = uscita.vista.data() == dati && uscita.vista.size() == n;
    const Modello m = modello(dati, n);
    switch (m.atteso) {
        case Atteso::invariato: fuzz::verifica(invariato, "un testo che non è base64 torna invariato"); break;
        case Atteso::decodificato:
            fuzz::verifica(!invariato && uscita.memoria != nullptr, "un testo base64 viene decodificato");
            fuzz::verifica(std::vector<std::uint8_t>(uscita.vista.begin(), uscita.vista.end()) == m.decodificati,
                           "la decodifica dà i byte del testo base64");
            break;
        case Atteso::a_scelta: fuzz::leggi_tutto(uscita.vista); break;
    }
    return 0;
}
