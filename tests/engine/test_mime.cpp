#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/busta.h"
#include "engine/mime.h"
#include "tests/support/der.h"
#include "tests/support/fixtures.h"

namespace zomirel {
namespace {

using prova::Byte;

const std::string NESSUNA = "!Contenitore MIME senza busta firmata leggibile";

Byte busta_di(const std::string& documento) {
    return prova::signed_data(prova::ottetti(prova::bytes(documento)));
}

std::string testo(const Byte& b) {
    return std::string(b.begin(), b.end());
}

// Quoted-printable with every byte escaped and soft line breaks (RFC 2045 6.7).
std::string quoted_printable(const Byte& dati) {
    std::string out;
    for (std::size_t i = 0; i < dati.size(); ++i) {
        char esadecimale[4];
        std::snprintf(esadecimale, sizeof esadecimale, "=%02X", dati[i]);
        out += esadecimale;
        if (i % 20 == 19) out += "=\r\n";
    }
    return out;
}

enum class Codifica { nessuna, base64, quoted_printable, binaria };

struct Parte {
    std::string tipo;  // the Content-Type value; empty: no Content-Type header
    Byte corpo;
    Codifica codifica = Codifica::base64;
};

std::string entita(const Parte& p) {
    std::string out;
    if (!p.tipo.empty()) out += "Content-Type: " + p.tipo + "\r\n";
    switch (p.codifica) {
        case Codifica::nessuna: return out + "\r\n" + testo(p.corpo);
        case Codifica::base64:
            return out + "Content-Transfer-Encoding: base64\r\n\r\n" + prova::base64_a_righe(p.corpo, 76, "\r\n");
        case Codifica::quoted_printable:
            return out + "Content-Transfer-Encoding: quoted-printable\r\n\r\n" + quoted_printable(p.corpo);
        case Codifica::binaria: return out + "Content-Transfer-Encoding: binary\r\n\r\n" + testo(p.corpo);
    }
    return out;
}

std::string multipart(const std::vector<Parte>& parti, const std::string& confine = "confine") {
    std::string out = "Content-Type: multipart/mixed; boundary=\"" + confine + "\"\r\n\r\npreambolo\r\n";
    for (const Parte& p : parti) out += "--" + confine + "\r\n" + entita(p) + "\r\n";
    return out + "--" + confine + "--\r\n";
}

std::string messaggio(const std::vector<Parte>& parti) {
    return "MIME-Version: 1.0\r\n" + multipart(parti);
}

std::string in_testo(const Esito<Bytes>& e) {
    return e.ok() ? std::string(e.valore().vista.begin(), e.valore().vista.end()) : "!" + e.errore();
}

// The document, or the error's message prefixed with "!".
std::string esito(const std::string& input) {
    const Byte dati = prova::bytes(input);
    return in_testo(_estrai_da_mime(Bytes::di(dati), 0));
}

// The same through the engine's entry point, which sniffs the input first.
std::string esito_completo(const std::string& input) {
    const Byte dati = prova::bytes(input);
    return in_testo(estrai_contenuto(dati));
}

TEST(SembraMime, CercaIMarcatoriNeiPrimi300ByteSenzaBadareAlleMaiuscole) {
    const std::string riempitivo(290, 'x');
    struct Caso {
        std::string testa;
        bool atteso;
    } casi[] = {
        {"mIME-vERSION: 1.0\r\n", true},
        {"CONTENT-TYPE:application/pkcs7-mime", true},
        {"X-Mailer: prova\r\nContent-Type: text/plain\r\n", true},
        {riempitivo + "mime-version:", false},            // ends at byte 303
        {std::string(287, 'x') + "content-type:", true},  // ends at byte 300
        {"Content-Type text/plain", false},
        {"", false},
        {testo(busta_di("documento")), false},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.testa);
        EXPECT_EQ(_sembra_mime(prova::bytes(c.testa)), c.atteso);
    }
}

TEST(Mime, LaParteFirmataVieneProvataPrimaDelleAltre) {
    // Every part is a valid envelope, so the order of the attempts shows.
    EXPECT_EQ(esito(messaggio({{"text/plain", busta_di("testo")},
                               {"application/timestamp-reply", busta_di("marca")},
                               {"application/pkcs7-mime; smime-type=signed-data; name=atto.p7m", busta_di("pkcs7")}})),
              "pkcs7");
    EXPECT_EQ(esito(messaggio({{"application/octet-stream", busta_di("primo")},
                               {"application/octet-stream", busta_di("secondo")}})),
              "secondo");
}

// Four parts, each a valid envelope or garbage: the first valid one in the
// order marked-last-to-first, then the others in document order, wins.
TEST(Mime, OrdineDeiCandidati) {
    const std::vector<std::string> tipi = {"text/plain", "application/octet-stream", "Application/PKCS7-Signature",
                                           "image/png"};
    struct Caso {
        const char* valide;  // one letter per part: v valid envelope, g garbage
        std::string atteso;
    } casi[] = {
        {"vvvv", "2"}, {"vvgv", "1"}, {"vggv", "0"}, {"gggv", "3"}, {"gggg", NESSUNA},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.valide);
        std::vector<Parte> parti;
        for (std::size_t i = 0; i < tipi.size(); ++i) {
            parti.push_back({tipi[i], c.valide[i] == 'v' ? busta_di(std::to_string(i)) : prova::bytes("spazzatura")});
        }
        EXPECT_EQ(esito(messaggio(parti)), c.atteso);
    }
}

// Without a Content-Type, or with one that does not parse, an entity is
// text/plain (RFC 2045 5.2): not marked, tried after the marked ones.
TEST(Mime, TipoAssenteOInvalidoValeTextPlain) {
    const char* const tipi[] = {"", "bogus", "application/"};
    for (const char* tipo : tipi) {
        SCOPED_TRACE(tipo);
        EXPECT_EQ(esito(messaggio({{"application/octet-stream", busta_di("marcata")}, {tipo, busta_di("altra")}})),
                  "marcata");
        EXPECT_EQ(esito(messaggio({{tipo, busta_di("altra")}, {"text/plain", busta_di("testo")}})), "altra");
    }
}

TEST(Mime, CodificheDiTrasferimento) {
    const Byte der = prova::firma(prova::bytes("Il documento."));
    const struct {
        const char* nome;
        Parte parte;
    } casi[] = {
        {"base64", {"application/pkcs7-mime", der, Codifica::base64}},
        {"quoted_printable", {"application/pkcs7-mime", der, Codifica::quoted_printable}},
        {"binaria", {"application/pkcs7-mime", der, Codifica::binaria}},
        // A body left as base64 text goes through the text pre-pass of every candidate.
        {"pem_senza_codifica", {"application/pkcs7-mime", prova::bytes(prova::pem(der)), Codifica::nessuna}},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(esito(messaggio({c.parte})), "Il documento.");
        // The same entity as the whole message, with no multipart around it.
        EXPECT_EQ(esito("MIME-Version: 1.0\r\n" + entita(c.parte)), "Il documento.");
    }
}

// Random bytes, fixed by their number: about one line in 400 bytes holds a
// colon, and now and then one starts with "--".
Byte casuali(std::size_t quanti) {
    std::mt19937 generatore(static_cast<std::mt19937::result_type>(quanti));
    Byte out(quanti);
    for (std::uint8_t& b : out) b = static_cast<std::uint8_t>(generatore());
    return out;
}

// Lines of a body that a reader of structure could take for headers or
// boundaries; the container's boundary is "confine".
Byte righe_come_struttura(std::size_t volte) {
    std::string out;
    for (std::size_t i = 0; i < volte; ++i) {
        out +=
            "X: y\r\nContent-Type: multipart/mixed; boundary=interno\r\n--interno\r\n"
            "--confine-bis\r\n--confinex --\r\n--\r\n\r\n";
    }
    return prova::bytes(out);
}

// A signed document in a part left in binary comes out as from the bare
// envelope, whatever its bytes and its size.
TEST(Mime, ParteBinariaComeLaBustaNuda) {
    const struct {
        const char* nome;
        Byte documento;
    } casi[] = {
        {"100 KB casuali", casuali(100 * 1024)},
        {"2 MB casuali", casuali(2 * 1024 * 1024)},
        {"5 MB casuali", casuali(5 * 1024 * 1024)},
        {"righe come intestazioni e confini", righe_come_struttura(2000)},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.nome);
        const Byte der = prova::firma(c.documento);
        const std::string atteso = in_testo(estrai_contenuto(der));
        ASSERT_TRUE(atteso == testo(c.documento));
        const std::string estratto =
            esito(messaggio({{"text/plain", prova::bytes("vedi allegato"), Codifica::nessuna},
                             {"application/pkcs7-mime", der, Codifica::binaria},
                             {"application/timestamp-reply", prova::bytes("marca"), Codifica::binaria}}));
        EXPECT_EQ(estratto.size(), atteso.size()) << estratto.substr(0, 100);
        EXPECT_TRUE(estratto == atteso);
    }
}

TEST(Mime, SenzaBustaFirmata) {
    EXPECT_EQ(esito(messaggio({{"text/plain", prova::bytes("Ciao"), Codifica::nessuna},
                               {"application/pkcs7-signature", prova::bytes("non DER")}})),
              NESSUNA);
    EXPECT_EQ(esito(messaggio({})), NESSUNA);
    EXPECT_EQ(esito("MIME-Version: 1.0\r\nContent-Type: application/pkcs7-mime\r\n\r\n"), NESSUNA);  // empty body
    EXPECT_EQ(esito("Content-Type: text/plain\r\n\r\n"), NESSUNA);
    EXPECT_EQ(esito("content-type: senza intestazioni vere"), NESSUNA);
    EXPECT_EQ(esito(""), NESSUNA);
    // A detached signature is no document: the container has none to give.
    prova::OpzioniFirma staccata;
    staccata.detached = true;
    EXPECT_EQ(esito(messaggio({{"application/pkcs7-signature", prova::firma(prova::bytes("x"), staccata)}})), NESSUNA);
}

TEST(Mime, ContenitoriDentroContenitori) {
    // multipart > message/rfc822 > multipart > pkcs7 part.
    const std::string interno =
        "Subject: inoltro\r\n" + multipart({{"application/pkcs7-mime", busta_di("dentro")}}, "interno");
    EXPECT_EQ(esito(messaggio({{"text/plain", prova::bytes("vedi allegato"), Codifica::nessuna},
                               {"message/rfc822", prova::bytes(interno), Codifica::nessuna}})),
              "dentro");
    // A text part that is itself a MIME message is unwrapped as a candidate.
    EXPECT_EQ(esito(messaggio({{"text/plain",
                                prova::bytes(messaggio({{"application/pkcs7-mime", busta_di("giu")}}))}})),
              "giu");
}

TEST(Mime, IContenitoriInCandidatiSiFermanoAlLimite) {
    auto annidato = [](int livelli) {
        std::string m = messaggio({{"application/pkcs7-mime", busta_di("fondo")}});
        for (int i = 1; i < livelli; ++i) m = messaggio({{"text/plain", prova::bytes(m)}});
        return m;
    };
    EXPECT_EQ(esito(annidato(3)), "fondo");
    EXPECT_EQ(esito(annidato(PROFONDITA_BUSTE + 3)), NESSUNA);
}

TEST(Mime, EntraDaEstraiContenuto) {
    const std::string m7m =
        "Mime-Version: 1.0\r\n" + multipart({{"application/pkcs7-mime", prova::firma(prova::bytes("m7m"))},
                                             {"application/timestamp-reply", prova::bytes("token")}});
    EXPECT_EQ(esito_completo(m7m), "m7m");
    // The whole container stored as base64 text.
    EXPECT_EQ(esito_completo(prova::base64_a_righe(prova::bytes(m7m), 64, "\r\n")), "m7m");
    EXPECT_EQ(esito_completo(messaggio({{"text/plain", prova::bytes("Ciao")}})), NESSUNA);
}

// Hostile shapes must end in the error, without exhausting the stack.
TEST(Mime, AnnidamentiProfondiEMoltiParti) {
    std::string multipart_annidati = "MIME-Version: 1.0\r\n";
    for (int i = 0; i < 1000; ++i) {
        multipart_annidati += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(i) + "\"\r\n\r\n--b" +
                              std::to_string(i) + "\r\n";
    }
    multipart_annidati += "Content-Type: text/plain\r\n\r\nfondo\r\n";
    for (int i = 999; i >= 0; --i) multipart_annidati += "--b" + std::to_string(i) + "--\r\n";

    std::string messaggi_annidati = "MIME-Version: 1.0\r\n";
    for (int i = 0; i < 1000; ++i) messaggi_annidati += "Content-Type: message/rfc822\r\n\r\n";
    messaggi_annidati += "Content-Type: application/pkcs7-mime\r\n\r\nfondo\r\n";

    std::vector<Parte> parti(10000, Parte{"application/octet-stream", prova::bytes("QUJD"), Codifica::nessuna});

    // GMime reads in 4 KB blocks and takes a block that begins inside a line
    // for the start of a line: this boundary, 3,974 bytes into a line, opens a
    // part with 10,000 headers. The container is refused although an
    // envelope follows.
    std::string a_meta_riga = std::string(3974, 'X') + "--confine\r\n";
    for (int i = 0; i < 10000; ++i) a_meta_riga += "a:\r\n";
    const std::string confine_a_meta_riga = messaggio({{"text/plain", prova::bytes(a_meta_riga), Codifica::nessuna},
                                                       {"application/pkcs7-mime", busta_di("dopo")}});

    // A part of a digest without Content-Type is a message: its body opens
    // with headers.
    std::string digest = "MIME-Version: 1.0\r\nContent-Type: multipart/digest; boundary=\"d\"\r\n\r\n--d\r\n\r\n";
    for (int i = 0; i < 10000; ++i) digest += "a:\r\n";
    digest += "\r\n\r\n--d\r\n" + entita({"application/pkcs7-mime", busta_di("dopo")}) + "\r\n--d--\r\n";

    for (const std::string& m :
         {multipart_annidati, messaggi_annidati, messaggio(parti), confine_a_meta_riga, digest}) {
        EXPECT_EQ(esito(m), NESSUNA);
    }
}

// Every boundary is looked for in each later body line that holds "--": a
// container may declare 8.
TEST(Mime, AlPiuOttoConfini) {
    auto annidati = [](int livelli) {
        std::string m = entita({"application/pkcs7-mime", busta_di("fondo")});
        for (int i = 0; i < livelli; ++i) {
            const std::string c = "b" + std::to_string(i);
            m = "Content-Type: multipart/mixed; boundary=\"" + c + "\"\r\n\r\n--" + c + "\r\n" + m + "\r\n--" + c +
                "--\r\n";
        }
        return "MIME-Version: 1.0\r\n" + m;
    };
    EXPECT_EQ(esito(annidati(8)), "fondo");
    EXPECT_EQ(esito(annidati(9)), NESSUNA);
}

TEST(Mime, PiuThreadInsieme) {
    const std::string m = messaggio({{"text/plain", prova::bytes("Ciao"), Codifica::quoted_printable},
                                     {"application/pkcs7-mime", busta_di("parallelo")}});
    std::vector<std::thread> thread;
    std::vector<int> riusciti(8, 0);
    for (int t = 0; t < 8; ++t) {
        thread.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) riusciti[t] += esito(m) == "parallelo";
        });
    }
    for (std::thread& t : thread) t.join();
    for (int r : riusciti) EXPECT_EQ(r, 200);
}

}  // namespace
}  // namespace zomirel
