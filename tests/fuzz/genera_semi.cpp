// Writes the seed corpora of the fuzz targets, built like the test fixtures:
// genera_semi CARTELLA creates CARTELLA/<target>/ with a few valid and
// nearly valid inputs for each target.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "services/preferenze.h"
#include "tests/support/fixtures.h"
#include "tests/support/posta_prova.h"

using namespace zomirel;
using namespace zomirel::prova;
namespace fs = std::filesystem;

namespace {

using Semi = std::map<std::string, Byte>;

Byte testo(const std::string& s) {
    return bytes(s);
}

// Signed, streamed, nested, detached and damaged envelopes as DER or BER.
Semi buste() {
    // One short document is reused below, so the envelopes differ by their options and signers
    // rather than by their content.
    const Byte doc = bytes("Contratto di prova, pagina 1 di 1.\n");
    const Certificato senza_cn = certificato(
        {.cn = "", .seriale_hex = "0A", .altri_campi = {{"O", "Studio Bianchi"}, {"C", "IT"}}, .senza_cn = true});
    // A two-digit year: 30 12 31 23 30 00 reads as 31 December 2030, 23:30:00 UTC.
    const Certificato utc = certificato({.cn = "Anna Verdi", .seriale_hex = "0B", .scadenza = "301231233000Z"});
    // Has the right count of digits for a four-digit-year time, but names month 13, day 99 and
    // hour 99, so a reader that checks only the shape would accept it.
    const Certificato fuori_calendario =
        certificato({.cn = "Luca Neri", .seriale_hex = "0C", .scadenza = "20301399999999Z"});
    // 200 hex digits make a serial of 100 octets, far beyond the 20 that RFC 5280 allows for
    // certificates.
    const Certificato seriale_lungo = certificato({.cn = "Seriale Lungo", .seriale_hex = std::string(200, '7')});
    const Byte firma_semplice = firma(doc);
    Byte oltre_il_limite = doc;  // more nested envelopes than the engine enters
    // Each round signs the result of the previous one, so after 20 rounds the document lies under
    // 20 envelopes and every layer has to be opened to reach it.
    for (int livello = 0; livello < 20; ++livello) oltre_il_limite = firma(oltre_il_limite);
    // The keys become file names in scrivi_semi, so they must be unique here and valid as names on
    // disk. firma_semplice serves three times: alone, signed again in doppia.p7m.p7m, and wrapped
    // in marca.tsd.
    return {
        {"firma.p7m", firma_semplice},
        {"firma_ber.p7m", firma(doc, {.streaming = true})},
        {"doppia.p7m.p7m", firma(firma_semplice)},
        {"detached.p7m", firma(doc, {.detached = true})},
        {"keyid.p7m", firma(doc, {.keyid = true})},
        {"senza_certificati.p7m", firma(doc, {.senza_certificati = true})},
        {"due_firmatari.p7m", firma(doc, {.firmatari = {certificato(), senza_cn}})},
        {"scadenze.p7m", firma(doc, {.firmatari = {utc, fuori_calendario}})},
        {"seriale_lungo.p7m", firma(doc, {.firmatari = {seriale_lungo}})},
        {"cifrata.p7m", cifra(doc)},
        {"marca.tsd", time_stamped_data(firma_semplice)},
        {"marca_uri.tsd", time_stamped_data(std::nullopt, "https://example.invalid/documento.pdf")},
        {"segmenti.p7m", signed_data(ottetti_a_segmenti({bytes("Contratto "), bytes("a segmenti")}, true),
                                     der(certificato()), signer_info_seriale({0x01}))},
        {"vuota.p7m", signed_data(ottetti({}))},
        {"venti_livelli.p7m", oltre_il_limite},
    };
}

// The same envelope as PEM and as base64 text, encoded once to three times,
// and short texts near the rule.
Semi testi_base64() {
    const Byte busta = firma(bytes("Documento in base64.\n"));
    // The short texts sit on the edges of the rule: gruppo_incompleto has 6 letters, not a
    // multiple of 4, while the ordinary word "ciao" is one full group and so decodes to 3 bytes.
    // In armatura.txt the armour lines go and the vertical tab and the 0x1C act as line breaks,
    // which leaves 12 letters, or 9 bytes. The last two entries nest the encodings: base64 inside
    // PEM makes two passes, PEM inside base64 twice makes three.
    return {
        {"pem.p7m", testo(pem(busta))},
        {"base64_crlf.p7m", testo(base64_a_righe(busta, 64, "\r\n"))},
        {"base64_una_riga.p7m", testo(base64_a_righe(busta, 0, ""))},
        {"gruppo_incompleto.txt", testo("QUJDRA")},
        {"quattro_lettere.txt", testo("ciao")},
        {"armatura.txt", testo("  -----BEGIN CMS-----\r\nQUJD\vREVG\x1cR0hJ\n-----END CMS-----\n")},
        {"base64_due_volte.p7m", testo(pem(testo(base64_a_righe(busta, 76, "\n"))))},
        {"base64_tre_volte.p7m",
         testo(base64_a_righe(testo(base64_a_righe(testo(pem(busta)), 64, "\r\n")), 64, "\r\n"))},
    };
}

// The signed envelope comes last, after a text part and a timestamp part that is also base64, so a
// reader must choose by content and not take the first encoded part. The closing delimiter has to
// start a line, and that line break has to come from base64_a_righe.
std::string mime_multiparte(const Byte& busta) {
    return "MIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"confine\"\r\n\r\n"
           "--confine\r\nContent-Type: text/plain\r\n\r\nNota di accompagnamento\r\n"
           "--confine\r\nContent-Type: application/timestamp-reply\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\nMIIBAA==\r\n"
           "--confine\r\nContent-Type: application/pkcs7-mime; smime-type=signed-data\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" +
           base64_a_righe(busta, 76, "\r\n") + "--confine--\r\n";
}

Semi contenitori_mime() {
    const Byte busta = firma(bytes("Documento in un contenitore MIME.\n"));
    std::string matrioska = mime_multiparte(busta);  // containers nested past the depth bound
    // Each round puts a header and the blank line that ends it in front, which turns all the
    // previous text into the body. After 20 rounds the multipart lies under 20 message/rfc822
    // layers.
    for (int livello = 0; livello < 20; ++livello) matrioska = "Content-Type: message/rfc822\r\n\r\n" + matrioska;
    return {
        {"contenitore.m7m", testo(mime_multiparte(busta))},
        {"parte_unica.m7m",
         testo("Mime-Version: 1.0\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64_a_righe(busta, 64, "\n"))},
        {"annidato.m7m", testo("Content-Type: message/rfc822\r\n\r\n" + mime_multiparte(busta))},
        {"quoted_printable.m7m", testo("Content-Type: application/octet-stream\r\n"
                                       "Content-Transfer-Encoding: quoted-printable\r\n\r\n=30=80=00=00\r\n")},
        {"matrioska.m7m", testo(matrioska)},
        {"senza_busta.m7m", testo("MIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\nniente\r\n")},
    };
}

Semi preferenze() {
    // Starting from the defaults keeps every key that is not overwritten below at its default
    // value.
    nlohmann::ordered_json completo = preferenze_predefinite();
    completo["recenti"] = {"/home/utente/Documenti", "C:\\Users\\Anna\\Desktop", "/srv/città ☃ \xF0\x9D\x84\x9E"};
    completo["accent"] = 3;
    completo["lang"] = "en";
    completo["out_mode"] = "fissa";
    completo["out_dir"] = "/srv/estratti";
    completo["versione_vista"] = "1.6.4";
    // The raw string in valori.json leaves its escapes for the JSON parser to resolve, among them
    // a NUL character. It also holds the largest unsigned 64-bit integer and an accent written as
    // a floating-point number. lista.json is valid JSON but no object, and rotto.json stops after
    // a comma, so it does not parse.
    return {
        {"predefinite.json", testo(testo_preferenze(preferenze_predefinite()))},
        {"completo.json", testo(testo_preferenze(completo))},
        {"valori.json",
         testo(
             R"({"x": [1, 2.5, -3e10, 18446744073709551615, true, null, {"y": "\u0000\ud834\udd1e"}], "accent": 9.0})")},
        {"vuoto.json", testo("{}")},
        {"lista.json", testo("[1, 2]")},
        {"rotto.json", testo("{\"lang\": \"it\",")},
    };
}

Semi versioni() {
    // Apart from the first two, each answer departs from the expected form in one way or more: a
    // URL with another scheme, a numeric version with a null URL, a list at the top level. The
    // last is spelled byte by byte because 0xFF cannot occur in UTF-8.
    return {
        {"nuova.json", testo(R"({"versione": "1.7.0", "url": "https://www.zomirel.it/download"})")},
        {"uguale.json", testo(R"({"versione": "1.6.4"})")},
        {"senza_url.json", testo(R"({"versione": "2.0", "url": "ftp://www.zomirel.it/"})")},
        {"numero.json", testo(R"({"versione": 2, "url": null})")},
        {"lista.json", testo("[\"1.7.0\"]")},
        {"non_utf8.json", Byte{'{', '"', 'v', '"', ':', '"', 0xFF, '"', '}'}},
    };
}

const std::string NS_FATTURE = "http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2";

// Both arguments are inserted without escaping. This lets a caller pass entity references in
// denominazione, but a literal ampersand must arrive as &amp;. prologo lands between the XML
// declaration and the root element, the place where a DOCTYPE is allowed. The amounts agree with
// each other: 100.00 at 22% gives 22.00 of tax and a total of 122.00.
std::string fattura(const std::string& prologo, const std::string& denominazione) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
)" + prologo +
           R"(<p:FatturaElettronica versione="FPR12" xmlns:p=")" + NS_FATTURE + R"(">
<FatturaElettronicaHeader>
<DatiTrasmissione><IdTrasmittente><IdPaese>IT</IdPaese><IdCodice>01234567890</IdCodice></IdTrasmittente>
<ProgressivoInvio>00001</ProgressivoInvio><FormatoTrasmissione>FPR12</FormatoTrasmissione><CodiceDestinatario>0000000</CodiceDestinatario></DatiTrasmissione>
<CedentePrestatore><DatiAnagrafici><IdFiscaleIVA><IdPaese>IT</IdPaese><IdCodice>01234567890</IdCodice></IdFiscaleIVA>
<Anagrafica><Denominazione>)" +
           denominazione + R"(</Denominazione></Anagrafica><RegimeFiscale>RF01</RegimeFiscale></DatiAnagrafici>
<Sede><Indirizzo>VIA ROMA 1</Indirizzo><CAP>00100</CAP><Comune>ROMA</Comune><Nazione>IT</Nazione></Sede></CedentePrestatore>
<CessionarioCommittente><DatiAnagrafici><CodiceFiscale>RSSMRA80A01H501U</CodiceFiscale><Anagrafica><Nome>MARIO</Nome><Cognome>ROSSI</Cognome></Anagrafica></DatiAnagrafici>
<Sede><Indirizzo>VIA MILANO 2</Indirizzo><CAP>20100</CAP><Comune>MILANO</Comune><Nazione>IT</Nazione></Sede></CessionarioCommittente>
</FatturaElettronicaHeader>
<FatturaElettronicaBody>
<DatiGenerali><DatiGeneraliDocumento><TipoDocumento>TD01</TipoDocumento><Divisa>EUR</Divisa><Data>2024-01-31</Data><Numero>1</Numero>
<ImportoTotaleDocumento>122.00</ImportoTotaleDocumento><Causale>PROVA</Causale></DatiGeneraliDocumento></DatiGenerali>
<DatiBeniServizi><DettaglioLinee><NumeroLinea>1</NumeroLinea><Descrizione>CONSULENZA</Descrizione><Quantita>1.00</Quantita>
<PrezzoUnitario>100.00</PrezzoUnitario><PrezzoTotale>100.00</PrezzoTotale><AliquotaIVA>22.00</AliquotaIVA></DettaglioLinee>
<DatiRiepilogo><AliquotaIVA>22.00</AliquotaIVA><ImponibileImporto>100.00</ImponibileImporto><Imposta>22.00</Imposta><EsigibilitaIVA>I</EsigibilitaIVA></DatiRiepilogo></DatiBeniServizi>
<DatiPagamento><CondizioniPagamento>TP02</CondizioniPagamento><DettaglioPagamento><ModalitaPagamento>MP05</ModalitaPagamento>
<DataScadenzaPagamento>2024-02-29</DataScadenzaPagamento><ImportoPagamento>122.00</ImportoPagamento><IBAN>IT60X0542811101000000123456</IBAN></DettaglioPagamento></DatiPagamento>
<Allegati><NomeAttachment>nota.txt</NomeAttachment><FormatoAttachment>TXT</FormatoAttachment><Attachment>Tm90YQ==</Attachment></Allegati>
</FatturaElettronicaBody>
</p:FatturaElettronica>
)";
}

Semi fatture() {
    // The external entity names segreto.txt, the file that the preview target creates beside the
    // invoice and watches for opening. In entita_interne.xml, b expands to four times AAAA, so its
    // two references yield 32 letters. semplificata.xml has a different root element, no namespace
    // and an empty header.
    return {
        {"ordinaria.xml", testo(fattura("", "ALFA SRL &amp; FIGLI"))},
        {"entita_esterna.xml",
         testo(fattura("<!DOCTYPE p:FatturaElettronica [<!ENTITY e SYSTEM \"segreto.txt\">]>\n", "ALFA &e;"))},
        {"entita_interne.xml",
         testo(fattura("<!DOCTYPE p:FatturaElettronica [<!ENTITY a \"AAAA\"><!ENTITY b \"&a;&a;&a;&a;\">]>\n",
                       "&b;&b;"))},
        {"semplificata.xml", testo(R"(<?xml version="1.0"?>
<FatturaElettronicaSemplificata versione="FSM10"><FatturaElettronicaHeader/><FatturaElettronicaBody>
<DatiBeniServizi><Descrizione>X</Descrizione><Importo>1.00</Importo></DatiBeniServizi>
</FatturaElettronicaBody></FatturaElettronicaSemplificata>
)")},
    };
}

void scrivi_semi(const fs::path& cartella, const Semi& semi) {
    // Succeeds when the folder already exists. Files of the same name are overwritten, while
    // others, such as inputs saved there by a fuzzing run, are left alone.
    fs::create_directories(cartella);
    for (const auto& [nome, dati] : semi) {
        // Binary mode matters because the seeds contain exact CR and LF bytes, which text mode may
        // translate on some platforms.
        std::ofstream uscita(cartella / nome, std::ios::binary | std::ios::trunc);
        uscita.write(reinterpret_cast<const char*>(dati.data()), static_cast<std::streamsize>(dati.size()));
        // The exception ends the whole run through the handler in main. Seeds written before it
        // stay on disk.
        if (!uscita) throw std::runtime_error("impossibile scrivere " + (cartella / nome).string());
    }
}

Semi unione(std::initializer_list<Semi> gruppi) {
    Semi tutti;
    // Inserting into a map keeps the entry already present, so if two groups shared a file name
    // the earlier group would win without notice.
    for (const Semi& g : gruppi) tutti.insert(g.begin(), g.end());
    return tutti;
}

// Mail messages: a PEC with a signed document in its original, a receipt,
// a plain message with a message inside it.
Semi messaggi() {
    // The same original message is used twice: carried inside the PEC envelope, and attached to
    // inoltro.eml as an inner message. The receipt is given its certification data but no
    // original.
    const Byte busta = prova::firma(prova::bytes("documento"));
    const std::string originale =
        prova::messaggio({.allegati = {{"atto.pdf.p7m", busta}, {"nota.txt", prova::bytes("n")}}});
    return {
        {"pec.eml", testo(prova::busta_pec({.daticert = prova::daticert(), .postacert = originale}))},
        {"ricevuta.eml", testo(prova::busta_pec({.daticert = prova::daticert({.tipo = "avvenuta-consegna"})}))},
        {"inoltro.eml", testo(prova::messaggio({.oggetto = "Inoltro", .messaggi = {originale}}))},
        {"daticert.xml", testo(prova::daticert())},
    };
}

}  // namespace

int main(int argc, char** argv) {
    // Exits with 2 on wrong usage and with 1 when a seed cannot be built or written, so a calling
    // script can tell the two apart.
    if (argc != 2) {
        std::fprintf(stderr, "Uso: genera_semi CARTELLA\n");
        return 2;
    }
    // Covers the building of the seeds as well as the writing, since the fixtures may throw too.
    try {
        const fs::path radice = argv[1];
        // Built once and shared, so targets that take the same group start from identical bytes.
        // unione works on copies and leaves these maps intact for the later calls.
        const Semi der = buste(), b64 = testi_base64(), mime = contenitori_mime();
        scrivi_semi(radice / "estrai_contenuto", unione({der, b64, mime}));
        scrivi_semi(radice / "estrai_info_firma", unione({der, b64}));
        scrivi_semi(radice / "verifica_firme", unione({der, b64, mime}));
        scrivi_semi(radice / "forse_base64", b64);
        scrivi_semi(radice / "mime", mime);
        scrivi_semi(radice / "posta", messaggi());
        // Only the binary envelopes go here, because this target walks the bytes as BER directly,
        // with no base64 or MIME step before it.
        scrivi_semi(radice / "ber", der);
        scrivi_semi(radice / "preferenze", preferenze());
        scrivi_semi(radice / "versione", versioni());
        scrivi_semi(radice / "anteprima", fatture());
        scrivi_semi(radice / "fattura", fatture());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "genera_semi: %s\n", e.what());
        return 1;
    }
    return 0;
}
