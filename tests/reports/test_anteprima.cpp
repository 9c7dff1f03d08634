/*
 * Checks the step from an invoice file to an HTML page through trasforma_fattura, scrivi_anteprima
 * and _anteprima_fattura, and the removal of old pages by _pulisci_html_temp. Two invoice
 * templates are completed by con_spazio_nomi or tutto_prefissato, written into the test's own
 * folder by the Anteprima fixture, rendered with the shipped stylesheet and searched for the texts
 * in the CAMPI and ASSENTI lists. Where the whole hand-off is run, ServiziFinti takes the place of
 * the desktop and records what was logged and opened. On Linux, two watchers also show whether a
 * document with external entities made the parser read a file or open a connection.
 */
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/utf8_percorsi.h"
#include "reports/anteprima_fattura.h"
#include "reports/anteprima_sistema.h"
#include "engine/limiti_fattura.h"
#include "tests/reports/cartella_prova.h"

#ifdef __linux__
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace zomirel {
namespace {

namespace fs = std::filesystem;
using prova::leggi;

// The stylesheet the program ships, in the source tree.
const fs::path FOGLIO =
    fs::path(__FILE__).parent_path().parent_path().parent_path() / "resources" / "fattura_stile.xsl";

const std::string NS_FATTURE = "http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2";
// Used both in the template and in ASSENTI: the attachment's name must reach the page, its content
// must not.
const std::string BASE64_ALLEGATO = "QkFTRTY0X0FMTEVHQVRPX05PTl9NT1NUUkFUTw==";

// An ordinary invoice with two bodies. The root element is written as
// "{R}FatturaElettronica" with the namespace declaration {NS}.
const std::string FATTURA_ORDINARIA = R"(<?xml version="1.0" encoding="UTF-8"?>
<{R}FatturaElettronica versione="FPA12" {NS}>
<FatturaElettronicaHeader>
  <DatiTrasmissione>
    <IdTrasmittente><IdPaese>IT</IdPaese><IdCodice>TRASM0001</IdCodice></IdTrasmittente>
    <ProgressivoInvio>PRG77</ProgressivoInvio>
    <FormatoTrasmissione>FPA12</FormatoTrasmissione>
    <CodiceDestinatario>UFABC1</CodiceDestinatario>
    <PECDestinatario>dest@pec.example.it</PECDestinatario>
  </DatiTrasmissione>
  <CedentePrestatore>
    <DatiAnagrafici>
      <IdFiscaleIVA><IdPaese>IT</IdPaese><IdCodice>01234567890</IdCodice></IdFiscaleIVA>
      <CodiceFiscale>RSSMRA80A01H501U</CodiceFiscale>
      <Anagrafica><Denominazione>ALFA FORNITURE SRL</Denominazione></Anagrafica>
      <RegimeFiscale>RF01</RegimeFiscale>
    </DatiAnagrafici>
    <Sede><Indirizzo>VIA ROMA 1</Indirizzo><CAP>00185</CAP><Comune>ROMA</Comune><Provincia>RM</Provincia><Nazione>IT</Nazione></Sede>
  </CedentePrestatore>
  <CessionarioCommittente>
    <DatiAnagrafici>
      <CodiceFiscale>80012345678</CodiceFiscale>
      <Anagrafica><Nome>MARIO</Nome><Cognome>BIANCHI</Cognome></Anagrafica>
    </DatiAnagrafici>
    <Sede><Indirizzo>PIAZZA DUOMO 2</Indirizzo><CAP>20121</CAP><Comune>MILANO</Comune><Provincia>MI</Provincia><Nazione>IT</Nazione></Sede>
  </CessionarioCommittente>
</FatturaElettronicaHeader>
<FatturaElettronicaBody>
  <DatiGenerali>
    <DatiGeneraliDocumento>
      <TipoDocumento>TD01</TipoDocumento><Divisa>EUR</Divisa><Data>2023-03-15</Data><Numero>FT-2023/001</Numero>
      <DatiRitenuta><TipoRitenuta>RT01</TipoRitenuta><ImportoRitenuta>11.11</ImportoRitenuta><AliquotaRitenuta>20.00</AliquotaRitenuta><CausalePagamento>A</CausalePagamento></DatiRitenuta>
      <DatiCassaPrevidenziale><TipoCassa>TC22</TipoCassa><AlCassa>4.00</AlCassa><ImportoContributoCassa>4.53</ImportoContributoCassa><ImponibileCassa>113.25</ImponibileCassa><AliquotaIVA>22.00</AliquotaIVA></DatiCassaPrevidenziale>
      <ImportoTotaleDocumento>138.17</ImportoTotaleDocumento>
      <Causale>FORNITURA DI MARZO</Causale>
    </DatiGeneraliDocumento>
    <DatiOrdineAcquisto><IdDocumento>ORD-555</IdDocumento><CodiceCUP>CUP123</CodiceCUP><CodiceCIG>CIG456</CodiceCIG></DatiOrdineAcquisto>
    <DatiContratto><IdDocumento>CTR-9</IdDocumento><Data>2022-12-01</Data></DatiContratto>
    <DatiDDT><NumeroDDT>DDT-42</NumeroDDT><DataDDT>2023-03-10</DataDDT></DatiDDT>
  </DatiGenerali>
  <DatiBeniServizi>
    <DettaglioLinee>
      <NumeroLinea>1</NumeroLinea><Descrizione>CARTA A4</Descrizione><Quantita>10.00</Quantita><UnitaMisura>RISME</UnitaMisura>
      <PrezzoUnitario>3.50000000</PrezzoUnitario><ScontoMaggiorazione><Tipo>SC</Tipo><Percentuale>5.00</Percentuale></ScontoMaggiorazione>
      <PrezzoTotale>33.25</PrezzoTotale><AliquotaIVA>22.00</AliquotaIVA>
    </DettaglioLinee>
    <DettaglioLinee>
      <NumeroLinea>2</NumeroLinea><Descrizione>TONER NERO</Descrizione><Quantita>1.00</Quantita>
      <PrezzoUnitario>80.00</PrezzoUnitario><PrezzoTotale>80.00</PrezzoTotale><AliquotaIVA>22.00</AliquotaIVA>
    </DettaglioLinee>
    <DatiRiepilogo><AliquotaIVA>22.00</AliquotaIVA><ImponibileImporto>113.25</ImponibileImporto><Imposta>24.92</Imposta><EsigibilitaIVA>I</EsigibilitaIVA></DatiRiepilogo>
  </DatiBeniServizi>
  <DatiPagamento>
    <CondizioniPagamento>TP02</CondizioniPagamento>
    <DettaglioPagamento><ModalitaPagamento>MP05</ModalitaPagamento><DataScadenzaPagamento>2023-04-14</DataScadenzaPagamento><ImportoPagamento>126.06</ImportoPagamento><IBAN>IT60X0542811101000000123456</IBAN></DettaglioPagamento>
  </DatiPagamento>
  <Allegati><NomeAttachment>dettaglio.pdf</NomeAttachment><FormatoAttachment>PDF</FormatoAttachment><Attachment>)" +
                                      BASE64_ALLEGATO + R"(</Attachment></Allegati>
</FatturaElettronicaBody>
<FatturaElettronicaBody>
  <DatiGenerali>
    <DatiGeneraliDocumento><TipoDocumento>TD04</TipoDocumento><Divisa>EUR</Divisa><Data>2023-04-01</Data><Numero>NC-2023/002</Numero><ImportoTotaleDocumento>1234.5</ImportoTotaleDocumento></DatiGeneraliDocumento>
  </DatiGenerali>
  <DatiBeniServizi>
    <DettaglioLinee><NumeroLinea>1</NumeroLinea><Descrizione>RESO TONER</Descrizione><PrezzoUnitario>1234.5</PrezzoUnitario><PrezzoTotale>1234.5</PrezzoTotale><AliquotaIVA>0.00</AliquotaIVA><Natura>N2.2</Natura></DettaglioLinee>
    <DatiRiepilogo><AliquotaIVA>0.00</AliquotaIVA><Natura>N2.2</Natura><ImponibileImporto>1234.5</ImponibileImporto><Imposta>0.00</Imposta></DatiRiepilogo>
  </DatiBeniServizi>
</FatturaElettronicaBody>
</{R}FatturaElettronica>
)";

// A simplified invoice, with the supplier's data directly under CedentePrestatore and the
// customer's under AltriDatiIdentificativi. Its three goods lines differ in their tax data: a rate
// alone, a tax amount alone, and a zero rate with a Natura. Placeholders are as in the ordinary
// template.
const std::string FATTURA_SEMPLIFICATA = R"(<?xml version="1.0" encoding="UTF-8"?>
<{R}FatturaElettronicaSemplificata versione="FSM10" {NS}>
<FatturaElettronicaHeader>
  <DatiTrasmissione>
    <IdTrasmittente><IdPaese>IT</IdPaese><IdCodice>TRASM0002</IdCodice></IdTrasmittente>
    <ProgressivoInvio>PRG88</ProgressivoInvio><FormatoTrasmissione>FSM10</FormatoTrasmissione><CodiceDestinatario>0000000</CodiceDestinatario>
  </DatiTrasmissione>
  <CedentePrestatore>
    <IdFiscaleIVA><IdPaese>IT</IdPaese><IdCodice>09876543210</IdCodice></IdFiscaleIVA>
    <Denominazione>BETA RIPARAZIONI SNC</Denominazione>
    <Sede><Indirizzo>VIA VERDI 3</Indirizzo><CAP>10121</CAP><Comune>TORINO</Comune><Provincia>TO</Provincia><Nazione>IT</Nazione></Sede>
    <RegimeFiscale>RF19</RegimeFiscale>
  </CedentePrestatore>
  <CessionarioCommittente>
    <IdentificativiFiscali><CodiceFiscale>GLLGPP70B02F205X</CodiceFiscale></IdentificativiFiscali>
    <AltriDatiIdentificativi>
      <Nome>GIUSEPPE</Nome><Cognome>GIALLI</Cognome>
      <Sede><Indirizzo>CORSO FRANCIA 9</Indirizzo><CAP>10138</CAP><Comune>COLLEGNO</Comune><Nazione>IT</Nazione></Sede>
    </AltriDatiIdentificativi>
  </CessionarioCommittente>
</FatturaElettronicaHeader>
<FatturaElettronicaBody>
  <DatiGenerali><DatiGeneraliDocumento><TipoDocumento>TD07</TipoDocumento><Divisa>EUR</Divisa><Data>2024-01-31</Data><Numero>S-17</Numero></DatiGeneraliDocumento></DatiGenerali>
  <DatiBeniServizi><Descrizione>RIPARAZIONE BICI</Descrizione><Importo>45.00</Importo><DatiIVA><Aliquota>22.00</Aliquota></DatiIVA></DatiBeniServizi>
  <DatiBeniServizi><Descrizione>CAMERA ARIA</Descrizione><Importo>7.5</Importo><DatiIVA><Imposta>1.35</Imposta></DatiIVA></DatiBeniServizi>
  <DatiBeniServizi><Descrizione>BOLLO</Descrizione><Importo>2.00</Importo><DatiIVA><Aliquota>0.00</Aliquota></DatiIVA><Natura>N2.2</Natura></DatiBeniServizi>
</FatturaElettronicaBody>
</{R}FatturaElettronicaSemplificata>
)";

// Replaces every occurrence. The search resumes after the inserted value, so a value that contains
// the placeholder is not replaced again. The placeholder must not be empty: an empty one is found
// at every position and the loop would not end.
std::string sostituisci(std::string testo, std::string_view segnaposto, std::string_view valore) {
    for (std::size_t p = testo.find(segnaposto); p != std::string::npos; p = testo.find(segnaposto, p + valore.size()))
        testo.replace(p, segnaposto.size(), valore);
    return testo;
}

// The invoice with its root prefixed `radice` and the namespace declared as `ns`.
std::string con_spazio_nomi(const std::string& modello, std::string_view radice, std::string_view ns) {
    // "{R}" stands in both the opening and the closing root tag, so one call keeps them matched.
    // Empty arguments give a root with no prefix and no declaration, which is still well-formed.
    return sostituisci(sostituisci(modello, "{R}", radice), "{NS}", ns);
}

// Every element of the invoice, not only the root, prefixed "ns2:".
std::string tutto_prefissato(const std::string& modello) {
    // Only names that start with a capital are matched, which leaves the "<?xml" declaration
    // alone. "<Sede" becomes "<ns2:Sede" and "</Sede" becomes "</ns2:Sede", the slash being kept
    // by the first group. The root is first written without a prefix so that it does not get two.
    static const std::regex tag(R"(<(/?)([A-Z][A-Za-z0-9]*))");
    const std::string xml = con_spazio_nomi(modello, "", "xmlns:ns2=\"" + NS_FATTURE + "\"");
    return std::regex_replace(xml, tag, "<$1ns2:$2");
}

// Moves on by one character after each hit, so overlapping occurrences count: "aa" is found twice
// in "aaa".
std::size_t conta(const std::string& testo, std::string_view cosa) {
    std::size_t n = 0;
    for (std::size_t p = testo.find(cosa); p != std::string::npos; p = testo.find(cosa, p + 1)) ++n;
    return n;
}

// Texts as the page shows them, not always as the XML has them. Country and code are joined
// ("IT01234567890"), as are first and last name ("MARIO BIANCHI"); dates are turned round,
// 2023-03-15 giving "15/03/2023"; codes gain a description, such as "Fattura" for TD01 and
// "Ordinario" for RF01. Amounts keep the digits of the source, so "3.50000000" stays whole.
const std::vector<std::string> CAMPI_ORDINARIA = {
    // transmission
    "ITTRASM0001",
    "PRG77",
    "UFABC1",
    "dest@pec.example.it",
    // supplier and customer
    "ALFA FORNITURE SRL",
    "IT01234567890",
    "RSSMRA80A01H501U",
    "RF01",
    "Ordinario",
    "VIA ROMA 1",
    "00185",
    "ROMA",
    "MARIO BIANCHI",
    "80012345678",
    "PIAZZA DUOMO 2",
    "20121",
    "MILANO",
    // first body
    "TD01",
    "Fattura",
    "FT-2023/001",
    "15/03/2023",
    "FORNITURA DI MARZO",
    "ORD-555",
    "CUP123",
    "CIG456",
    "CTR-9",
    "01/12/2022",
    "DDT-42",
    "10/03/2023",
    "CARTA A4",
    "10.00",
    "RISME",
    "3.50000000",
    "Sconto 5.00%",
    "33.25",
    "TONER NERO",
    "80.00",
    "22.00",
    "113.25",
    "24.92",
    "RT01",
    "11.11",
    "20.00",
    "TC22",
    "4.00",
    "4.53",
    "138.17",
    "TP02",
    "MP05",
    "14/04/2023",
    "126.06",
    "IT60X0542811101000000123456",
    "dettaglio.pdf",
    // second body
    "TD04",
    "Nota di credito",
    "NC-2023/002",
    "01/04/2023",
    "RESO TONER",
    "1234.5",
    "N2.2",
};

// The same conventions for the simplified template: 2024-01-31 is expected as "31/01/2024", and
// TD07 with "Fattura semplificata" beside it.
const std::vector<std::string> CAMPI_SEMPLIFICATA = {
    "ITTRASM0002",
    "PRG88",
    "BETA RIPARAZIONI SNC",
    "IT09876543210",
    "RF19",
    "VIA VERDI 3",
    "10121",
    "TORINO",
    "GIUSEPPE GIALLI",
    "GLLGPP70B02F205X",
    "CORSO FRANCIA 9",
    "COLLEGNO",
    "TD07",
    "Fattura semplificata",
    "S-17",
    "31/01/2024",
    "RIPARAZIONE BICI",
    "45.00",
    "22.00",
    "CAMERA ARIA",
    "7.5",
    "1.35",
    "BOLLO",
    "N2.2",
};

// Text that must not reach the page: ISO dates, reformatted amounts, the
// attachment's content.
const std::vector<std::string> ASSENTI = {
    "2023-03-15", "2023-04-14", "2024-01-31", "1234.50", "1.234,5", BASE64_ALLEGATO,
};

// The desktop hand-offs, recorded.
struct ServiziFinti {
    // Each call appends, so a test sees how often a service was used as well as with what. A
    // preview that works leaves one log line and one address; one that fails leaves one log line
    // and one opened path.
    std::vector<std::string> log;
    std::vector<std::string> indirizzi;
    std::vector<fs::path> aperti;

    // The callbacks hold a pointer to this object, which must stay alive and in place for as long
    // as they can be called. Their order is fixed by ServiziAnteprima: log, address for the
    // browser, file to open.
    ServiziAnteprima servizi() {
        return {[this](std::string_view m) { log.emplace_back(m); },
                [this](const std::string& url) { indirizzi.push_back(url); },
                [this](const fs::path& p) { aperti.push_back(p); }};
    }
};

// Works on bytes, so "%C3%A8" becomes the two bytes of a UTF-8 letter and not two characters. A
// percent sign with fewer than two characters after it is copied as it is; two that do not begin a
// hexadecimal number make std::stoi throw, and the test fails.
std::string decodifica_percento(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Gives the tests a folder of their own and the helpers that write an invoice into it, render it
// and list what is left behind. The folder comes from CartellaProva, so files of one test are not
// seen by another.
class Anteprima : public prova::CartellaProva {
protected:
    // Overwrites a file of the same name, which lets a loop reuse "fattura.xml" for each case.
    // Names may include a folder, as in "uno/fattura.xml"; callers do not create it first.
    fs::path scrivi(const std::string& nome, const std::string& contenuto) {
        const fs::path p = cartella / nome;
        // The qualification matters: inside the class a plain scrivi is this member. Where
        // fs::path converts to std::string, as on Linux, the call would compile and recurse
        // without end.
        prova::scrivi(p, contenuto);
        return p;
    }

    // A failed transformation marks the test as failed and yields an empty string, so the caller
    // goes on. Searches for text that must be absent succeed on an empty string; it is the
    // expectation here that keeps such a test from passing.
    std::string rendi(const std::string& xml, const fs::path& foglio = FOGLIO) {
        const Esito<std::string> html = trasforma_fattura(scrivi("fattura.xml", xml), foglio);
        // GoogleTest evaluates what follows << only when the check fails, so errore() is not
        // called on a successful result.
        EXPECT_TRUE(html.ok()) << html.errore();
        return html.ok() ? html.valore() : std::string();
    }

    // Lists one level, folders included. Sorted because directory_iterator gives no fixed order
    // and the tests compare whole lists.
    std::vector<std::string> file_in(const fs::path& dove) {
        std::vector<std::string> nomi;
        for (const auto& voce : fs::directory_iterator(dove)) nomi.push_back(voce.path().filename().string());
        std::sort(nomi.begin(), nomi.end());
        return nomi;
    }
};

TEST_F(Anteprima, OgniCampoDellaFatturaCompareSullaPagina) {
    // The root is tried with a prefix, with a default namespace and with none, and the simplified
    // invoice also declares a v1.0 address instead of v1.2. The same fields are expected each
    // time, so the page may not depend on how, or whether, the namespace is declared.
    const std::string p_ns = "xmlns:p=\"" + NS_FATTURE + "\"";
    const std::string ns2 = "xmlns:ns2=\"http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.0\"";
    struct Caso {
        const char* nome;
        std::string xml;
        // A reference, not a copy: it is bound to the lists at namespace scope, which outlive the
        // table.
        const std::vector<std::string>& campi;
    };
    const Caso casi[] = {
        {"ordinaria, radice p:", con_spazio_nomi(FATTURA_ORDINARIA, "p:", p_ns), CAMPI_ORDINARIA},
        {"ordinaria, spazio dei nomi predefinito",
         con_spazio_nomi(FATTURA_ORDINARIA, "", "xmlns=\"" + NS_FATTURE + "\""), CAMPI_ORDINARIA},
        {"ordinaria, ogni elemento ns2:", tutto_prefissato(FATTURA_ORDINARIA), CAMPI_ORDINARIA},
        {"ordinaria, senza spazio dei nomi", con_spazio_nomi(FATTURA_ORDINARIA, "", ""), CAMPI_ORDINARIA},
        {"semplificata, radice ns2:", con_spazio_nomi(FATTURA_SEMPLIFICATA, "ns2:", ns2), CAMPI_SEMPLIFICATA},
        {"semplificata, ogni elemento ns2:", tutto_prefissato(FATTURA_SEMPLIFICATA), CAMPI_SEMPLIFICATA},
    };
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.nome);
        const std::string html = rendi(caso.xml);
        for (const std::string& campo : caso.campi) EXPECT_NE(html.find(campo), std::string::npos) << campo;
        // These are the forms the page must not contain: a date left in ISO order, or 1234.5
        // padded to "1234.50" or rewritten as "1.234,5". The padded form needs this check because
        // a search for "1234.5" would also find it.
        for (const std::string& assente : ASSENTI) EXPECT_EQ(html.find(assente), std::string::npos) << assente;
    }
}

TEST_F(Anteprima, OgniCorpoMostraSoloIPropriDati) {
    const std::string html = rendi(con_spazio_nomi(FATTURA_ORDINARIA, "p:", "xmlns:p=\"" + NS_FATTURE + "\""));
    // Each of these texts occurs once in the source, in one body only. A count of 2 would mean
    // that a body also shows the data of the other, as happens when a stylesheet path starts from
    // the document instead of the current body.
    for (const char* unico : {"CARTA A4", "TONER NERO", "RESO TONER", "ORD-555", "DDT-42", "dettaglio.pdf",
                              "IT60X0542811101000000123456", "FORNITURA DI MARZO"})
        EXPECT_EQ(conta(html, unico), 1u) << unico;
    const auto primo = html.find("Documento n. FT-2023/001");
    const auto secondo = html.find("Documento n. NC-2023/002");
    // npos is the largest value of its type, so with the second heading missing the check that the
    // IBAN comes before it would pass. A missing first heading needs no such guard, since npos is
    // less than nothing and its comparison fails.
    ASSERT_NE(secondo, std::string::npos);
    // From here the order on the page is checked: first heading, first body's goods, its payment
    // data, second heading, second body's goods. The counts above have already established that
    // the three texts searched for are there.
    EXPECT_LT(primo, html.find("CARTA A4"));
    EXPECT_LT(html.find("IT60X0542811101000000123456"), secondo);
    EXPECT_LT(secondo, html.find("RESO TONER"));
}

TEST_F(Anteprima, IlTestoDellaFatturaEEscapatoELaPaginaNonHaScript) {
    // The source and the expected page text are the same string, but not because it is copied
    // through. The parser turns "&lt;" into "<", and the HTML output has to escape it again.
    const std::string denominazione_xml = "Caff\xC3\xA8 &lt;script&gt;alert(1)&lt;/script&gt; &amp; Figli";
    const std::string atteso = "Caff\xC3\xA8 &lt;script&gt;alert(1)&lt;/script&gt; &amp; Figli";
    std::string xml = sostituisci(con_spazio_nomi(FATTURA_ORDINARIA, "", ""), "ALFA FORNITURE SRL", denominazione_xml);
    // Unescaped, this number would close a title element and start a script. It replaces the
    // number wherever the template has it.
    xml = sostituisci(xml, "FT-2023/001", "&lt;/title&gt;&lt;script&gt;x()&lt;/script&gt;");
    // CDATA brings a raw "<" to the stylesheet as plain text, with no entity in the source; on the
    // page it must still come out as "&lt;".
    xml = sostituisci(xml, "CARTA A4", "<![CDATA[<img src=x onerror=alert(1)>]]>");
    // The same text from a Latin-1 file must come out as the same UTF-8.
    std::string latino = sostituisci(xml, "encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\"");
    // In Latin-1 the letter is the single byte E8, in UTF-8 the pair C3 A8. The declaration was
    // changed in the step before; the two must agree, or the parser would read other characters or
    // refuse the file.
    latino = sostituisci(latino, "Caff\xC3\xA8", "Caff\xE8");

    for (const std::string& sorgente : {xml, latino}) {
        const std::string html = rendi(sorgente);
        EXPECT_NE(html.find(atteso), std::string::npos);
        EXPECT_NE(html.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
        std::string minuscolo = html;
        // Lowers only A to Z, by adding 32 ('A' 65 becomes 'a' 97), and leaves the bytes of UTF-8
        // letters as they are. HTML tag names ignore case, so "<SCRIPT" has to be found as well.
        std::transform(minuscolo.begin(), minuscolo.end(), minuscolo.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
        EXPECT_EQ(minuscolo.find("<script"), std::string::npos);
        EXPECT_EQ(minuscolo.find("<img"), std::string::npos);
        EXPECT_NE(minuscolo.find("charset=utf-8"), std::string::npos);
    }
}

// The attachments written beside the invoice, in "<stem> - allegati", are
// listed under it as links; links in that folder, or the folder as a link,
// are not followed. On Linux: links there need no privilege, and the
// addresses are those of its paths.
#ifdef __linux__
TEST_F(Anteprima, GliAllegatiEstrattiAccantoSonoCollegati) {
    // The page without an attachments folder comes first, as the baseline: no list, and the notice
    // that attachments are not shown. Later the list must replace that notice.
    const std::string xml = con_spazio_nomi(FATTURA_ORDINARIA, "", "");
    const std::string senza = rendi(xml);
    EXPECT_EQ(senza.find("Allegati estratti"), std::string::npos);
    EXPECT_NE(senza.find("non sono mostrati in questa anteprima"), std::string::npos);

    // The name follows the stem of "fattura.xml", which is the file that rendi writes.
    const fs::path allegati = cartella / "fattura - allegati";
    scrivi("fattura - allegati/a.pdf", "a");
    // This name needs two different encodings. In the address, space, both quotes and the angle
    // brackets become percent codes; in the visible text only the angle brackets are escaped and
    // the quotes stay.
    scrivi("fattura - allegati/it's \"doppio\" <b>.pdf", "b");
    scrivi("fattura - allegati/sotto/c.txt", "c");
    scrivi("altrove/segreto.txt", "s");
    // A link inside the folder that leads out of it. The target exists, so only the refusal to
    // follow links can keep its name off the page.
    fs::create_symlink(cartella / "altrove/segreto.txt", allegati / "collegamento.txt");
    const std::string html = rendi(xml);
    // The test folder's own path is used as it stands, while the space in the attachments folder
    // is written as "%20". The expected addresses therefore hold only if the temporary path has no
    // character that needs encoding.
    const std::string base = "file://" + (cartella / "fattura%20-%20allegati/").string();
    EXPECT_NE(html.find("<a href=\"" + base + "a.pdf\">a.pdf</a>"), std::string::npos) << html;
    EXPECT_NE(html.find("<a href=\"" + base +
                        "it%27s%20%22doppio%22%20%3Cb%3E.pdf\">it's \"doppio\" &lt;b&gt;.pdf</a>"),
              std::string::npos);
    EXPECT_NE(html.find("<a href=\"" + base + "sotto/c.txt\">sotto/c.txt</a>"), std::string::npos);
    EXPECT_EQ(html.find("collegamento.txt"), std::string::npos);
    EXPECT_EQ(html.find("non sono mostrati in questa anteprima"), std::string::npos);

    // With the three real files already there the folder now has 1003, and "e altri 3 file" shows
    // that the list stops at 1000. The symbolic link is not counted, or the text would say 4.
    for (int i = 0; i < 1000; ++i) scrivi("fattura - allegati/molti/" + std::to_string(i), "");
    EXPECT_NE(rendi(xml).find("e altri 3 file</a>"), std::string::npos);

    // The name has to be free before a link can take it. remove_all deletes the inner link and not
    // its target, so "altrove" still has a file that would be listed if the folder link were
    // followed.
    fs::remove_all(allegati);
    fs::create_directory_symlink(cartella / "altrove", allegati);
    EXPECT_EQ(rendi(xml).find("Allegati estratti"), std::string::npos);
}
#endif

TEST_F(Anteprima, RiuscitaApreIlBrowserSulFileDellaCartellaTemporanea) {
    // A space and a non-ASCII letter in the folder name force the address to be percent-encoded.
    // The text is UTF-8 and goes through percorso_da_testo, since a plain narrow string is not
    // read as UTF-8 on every platform.
    const fs::path temp = cartella / percorso_da_testo("temp con spazio \xC3\xA8");
    fs::create_directories(temp);
    const fs::path xml = scrivi("in/IT01234567890_FPR01.xml", con_spazio_nomi(FATTURA_ORDINARIA, "", ""));
    ServiziFinti finti;

    _anteprima_fattura(xml, FOGLIO, finti.servizi(), temp);

    const fs::path anteprima = temp / "ZoMirel_IT01234567890_FPR01.html";
    EXPECT_EQ(finti.log, std::vector<std::string>{"Anteprima fattura: " + xml.string()});
    EXPECT_TRUE(finti.aperti.empty());
    ASSERT_EQ(finti.indirizzi.size(), 1u);
    const std::string& url = finti.indirizzi[0];
    // Three slashes: the host between the second and the third is empty, and the third begins the
    // absolute path.
    ASSERT_TRUE(url.starts_with("file:///")) << url;
    EXPECT_NE(url.find("temp%20con%20spazio%20%C3%A8/"), std::string::npos) << url;
    // No raw space may remain, nor the byte C3 that begins the accented letter in UTF-8.
    EXPECT_EQ(url.find_first_of(" \x80\xC3"), std::string::npos) << url;
    // The URL's path, "/tmp/..." or "/C:/...", names the file as libxml2's do.
    EXPECT_EQ(percorso_da_libxml(decodifica_percento(url.substr(7))), fs::absolute(anteprima));
    EXPECT_NE(leggi(anteprima).find("ALFA FORNITURE SRL"), std::string::npos);
    // The page must be the only entry, so a file used along the way may not stay in the folder.
    EXPECT_EQ(file_in(temp), std::vector<std::string>{anteprima.filename().string()});
}

TEST_F(Anteprima, IlNomeDellAnteprimaPerdeSoloLUltimaEstensione) {
    // The result is "ZoMirel_", the stem and ".html". Only the last extension goes, in either
    // case, so "a.b.xml" keeps "a.b". For std::filesystem a name such as ".xml" is all stem with
    // no extension, and it is therefore kept whole.
    const std::pair<const char*, const char*> casi[] = {
        {"IT01234567890_FPR01.xml", "ZoMirel_IT01234567890_FPR01.html"},
        {"Fattura.XML", "ZoMirel_Fattura.html"},
        {"a.b.xml", "ZoMirel_a.b.html"},
        {"senza_estensione", "ZoMirel_senza_estensione.html"},
        {".xml", "ZoMirel_.xml.html"},
    };
    for (const auto& [nome, atteso] : casi) EXPECT_EQ(nome_anteprima(fs::path("/cartella") / nome), atteso) << nome;
}

TEST_F(Anteprima, LaStessaFatturaDaDueCartelleSostituisceLAnteprima) {
    const fs::path temp = cartella / "temp";
    fs::create_directories(temp);
    const std::string modello = con_spazio_nomi(FATTURA_ORDINARIA, "", "");
    const fs::path prima = scrivi("uno/fattura.xml", modello);
    // The same file name in another folder, with a different number to tell which of the two
    // invoices the page was made from.
    const fs::path seconda = scrivi("due/fattura.xml", sostituisci(modello, "FT-2023/001", "FT-2023/999"));

    const Esito<fs::path> a = scrivi_anteprima(prima, FOGLIO, temp);
    const Esito<fs::path> b = scrivi_anteprima(seconda, FOGLIO, temp);

    ASSERT_TRUE(a.ok() && b.ok());
    // The page's name takes nothing from the invoice's folder, so both give the same path and the
    // second page takes the place of the first.
    EXPECT_EQ(a.valore(), b.valore());
    const std::string html = leggi(b.valore());
    EXPECT_NE(html.find("FT-2023/999"), std::string::npos);
    EXPECT_EQ(html.find("FT-2023/001"), std::string::npos);
    EXPECT_EQ(file_in(temp), std::vector<std::string>{"ZoMirel_fattura.html"});
}

TEST_F(Anteprima, OgniFallimentoRegistraLErroreEApreLXml) {
    const std::string valida = con_spazio_nomi(FATTURA_ORDINARIA, "", "");
    // Cut off inside a tag, so the stylesheet exists and can be read but is not well-formed XML.
    // This is a different failure, with a different message, from the missing stylesheet.
    const fs::path foglio_rotto =
        scrivi("rotto.xsl",
               "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><xsl:template");
    struct Caso {
        const char* nome;
        const char* contenuto;  // nullptr: no invoice file at all
        fs::path foglio;
        // Empty means the case's own folder made in the loop; a path here replaces it.
        fs::path temp;
        const char* nel_messaggio;
    };
    // Needs a variable of its own: the table keeps only the pointer from c_str(), which is valid
    // as long as this string lives.
    const std::string troncata = valida.substr(0, valida.size() / 2);
    const Caso casi[] = {
        {"XML troncato", troncata.c_str(), FOGLIO, "", "XML non valido: "},
        {"non XML", "questa non è una fattura", FOGLIO, "", "XML non valido: "},
        {"fattura mancante", nullptr, FOGLIO, "", "Impossibile leggere il file"},
        {"foglio di stile mancante", valida.c_str(), cartella / "manca.xsl", "", "Foglio di stile mancante"},
        {"foglio di stile rotto", valida.c_str(), foglio_rotto, "", "Foglio di stile non leggibile"},
        {"cartella temporanea assente", valida.c_str(), FOGLIO, cartella / "non_esiste", "Scrittura non riuscita: "},
    };
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.nome);
        // caso refers to the element inside the array, so the subtraction gives its index, 0 for
        // the first case. Each case gets a new folder, and the check that it stays empty cannot be
        // upset by an earlier one.
        const fs::path temp = cartella / ("temp_" + std::to_string(&caso - casi));
        fs::create_directories(temp);
        const fs::path xml = cartella / "fattura.xml";
        // The invoice of the previous case would otherwise still be there for the case that needs
        // none.
        fs::remove(xml);
        if (caso.contenuto != nullptr) scrivi("fattura.xml", caso.contenuto);
        ServiziFinti finti;

        _anteprima_fattura(xml, caso.foglio, finti.servizi(), caso.temp.empty() ? temp : caso.temp);

        ASSERT_EQ(finti.log.size(), 1u);
        EXPECT_TRUE(finti.log[0].starts_with("Anteprima fattura fallita: ")) << finti.log[0];
        EXPECT_NE(finti.log[0].find(caso.nel_messaggio), std::string::npos) << finti.log[0];
        // The invoice itself is handed to the desktop whatever went wrong, even when it does not
        // exist, and no browser address is passed along with it.
        EXPECT_EQ(finti.aperti, std::vector<fs::path>{xml});
        EXPECT_TRUE(finti.indirizzi.empty());
        EXPECT_TRUE(file_in(temp).empty());
    }
}

// The log line keeps libxml2's words and names one line: where the parser
// stopped, in the program's own words.
TEST_F(Anteprima, IlMessaggioDiUnXmlRottoEQuelloDelParserConUnaSolaRiga) {
    const std::string valida = con_spazio_nomi(FATTURA_ORDINARIA, "", "");
    // 15 is the length of "<DatiPagamento>", so the text ends just after that start tag. It is
    // then the innermost open element, the one the parser names.
    const std::string troncata = valida.substr(0, valida.find("<DatiPagamento>") + 15);
    struct Caso {
        const char* nome;
        std::string xml;
        std::string errore;
    };
    const Caso casi[] = {
        {"fattura troncata", troncata,
         "Premature end of data in tag DatiPagamento (riga " + std::to_string(conta(troncata, "\n") + 1) + ")"},
        {"elemento non chiuso", "<a>\n<b>\n</a>\n", "Opening and ending tag mismatch: b and a (riga 3)"},
        {"tag interrotto", "<a>\n<b x='1'\n", "Couldn't find end of Start Tag b (riga 3)"},
    };
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.nome);
        ServiziFinti finti;
        _anteprima_fattura(scrivi("fattura.xml", caso.xml), FOGLIO, finti.servizi(), cartella);
        // The whole log is compared, so a second line, or more words after the line number, would
        // fail.
        EXPECT_EQ(finti.log, std::vector<std::string>{"Anteprima fattura fallita: XML non valido: " + caso.errore});
    }
}

// An element with `n` attributes, a1="1" ... an="n".
std::string con_attributi(std::size_t n) {
    std::string tag = "<FatturaElettronica";
    // All attributes stand on one line, so the line in the expected message is the one where the
    // tag is placed.
    for (std::size_t i = 1; i <= n; ++i) tag += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    return tag + "><FatturaElettronicaBody/></FatturaElettronica>";
}

// What the parser would take a time growing with the square of to read, and
// what it could not be shown to be free of, is refused before it reads it;
// markup that only looks like attributes is not counted.
TEST_F(Anteprima, UnaFatturaOltreILimitiERifiutataPrimaDelParser) {
    const std::string attributi = "XML non ammesso: un elemento ha più di 256 attributi (riga ";
    const std::string codifica = "XML non ammesso: codifica non supportata (";
    // Exactly the largest size: four texts, each within the parser's own
    // bound on one text, fill the invoice up to it.
    const std::string apri = "<FatturaElettronica>", chiudi = "</FatturaElettronica>";
    // The space left for text once the markup is taken away: 20 and 21 bytes for the root tags and
    // 4 times 7 for the inner ones, 69 in all. With a limit of 32 MiB, as the message has it,
    // 33,554,363 bytes remain, or 8,388,590 for each text and 3 over.
    const std::size_t testo =
        DIMENSIONE_MASSIMA_FATTURA - apri.size() - chiudi.size() - 4 * std::string("<t></t>").size();
    std::string al_limite = apri;
    // The last text takes the remainder of the division, without which the invoice would fall up
    // to 3 bytes short and the limit would not be tested exactly.
    for (std::size_t i = 0; i < 4; ++i)
        al_limite += "<t>" + std::string(testo / 4 + (i == 3 ? testo % 4 : 0), 'x') + "</t>";
    al_limite += chiudi;
    // The length is given because the text contains NUL bytes: built from the pointer alone, the
    // string would end at the first of them. Ten bytes are the byte order mark and four characters
    // of two bytes each.
    const std::string utf16("\xFF\xFE<\0F\0/\0>\0", 10);
    struct Caso {
        const char* nome;
        std::string xml;
        std::string errore;  // the start of the message; empty: the page is made
    };
    const Caso casi[] = {
        {"256 attributi", con_attributi(256), ""},
        {"257 attributi", con_attributi(257), attributi + "1)"},
        {"200000 attributi alla terza riga", "<?xml version=\"1.0\"?>\n\n" + con_attributi(200000), attributi + "3)"},
        {"uguali nei valori",
         "<FatturaElettronica a=\"" + std::string(1000, '=') + "\" b='>" + std::string(1000, '=') + "'/>", ""},
        {"uguali in commenti, CDATA e istruzioni",
         "<FatturaElettronica><!--" + con_attributi(300) + "--><![CDATA[" + con_attributi(300) + "]]><?x " +
             con_attributi(300) + "?></FatturaElettronica>",
         ""},
        {"dopo un DOCTYPE che confonderebbe le virgolette",
         "<!DOCTYPE FatturaElettronica [<!-- ' --><?x \" ?><!ENTITY e \"]>\">]>\n" + con_attributi(300),
         attributi + "2)"},
        {"al limite di dimensione", al_limite, ""},
        {"oltre il limite di dimensione", al_limite + "\n", "Fattura troppo grande per l'anteprima (oltre 32 MiB): "},
        {"UTF-16", utf16, codifica},
        {"UTF-7 dichiarato", "<?xml version=\"1.0\" encoding=\"UTF-7\"?><FatturaElettronica/>", codifica + "UTF-7)"},
        {"codifica che scriverebbe nel registro caratteri di controllo",
         "<?xml version=\"1.0\" encoding=\"x\x1B[2J\"?><FatturaElettronica/>", codifica + "x??2J)"},
        {"windows-1252 dichiarato",
         "<?xml version='1.0' encoding='windows-1252'?><FatturaElettronica>\xE8</FatturaElettronica>", ""},
    };
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.nome);
        const Esito<std::string> html = trasforma_fattura(scrivi("fattura.xml", caso.xml), FOGLIO);
        if (caso.errore.empty()) {
            EXPECT_TRUE(html.ok()) << html.errore();
        } else {
            // Only the start of the message is compared, which leaves the end free where the table
            // does not give it, as in the message about size.
            EXPECT_TRUE(!html.ok() && html.errore().starts_with(caso.errore))
                << (html.ok() ? "pagina fatta" : html.errore());
        }
    }
}

#ifdef __linux__
// Counts opens and reads of some files while it lives.
class OsservaAccessi {
public:
    // Non-blocking, so that eventi returns when there is nothing to read instead of waiting. The
    // files must already exist: inotify watches what a path leads to at this moment, and opens
    // made earlier are not reported.
    explicit OsservaAccessi(const std::vector<fs::path>& file) : fd_(inotify_init1(IN_NONBLOCK)) {
        for (const fs::path& f : file) inotify_add_watch(fd_, f.c_str(), IN_OPEN | IN_ACCESS);
    }
    // Closing the descriptor also removes its watches.
    ~OsservaAccessi() { close(fd_); }
    // Empties the queue, so each call counts what happened since the one before. The kernel may
    // merge equal events that follow each other; the number is good for a comparison with zero,
    // not as an exact count of accesses.
    int eventi() {
        int n = 0;
        // The kernel writes inotify_event structures into this buffer, and the cast below needs
        // them aligned as such.
        alignas(inotify_event) char buffer[4096];
        // Ends when read returns -1 because no event is waiting.
        for (ssize_t letti; (letti = read(fd_, buffer, sizeof buffer)) > 0;) {
            // Records vary in length: a fixed header, then len bytes of name. The step must add
            // both, or the next header would be read from the wrong place.
            for (char* p = buffer; p < buffer + letti;
                 p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
                ++n;
        }
        return n;
    }

private:
    int fd_;
};

// A listening socket on 127.0.0.1 that reports whether anyone connected.
class AscoltoLocale {
public:
    // The port stays zero from the initialisation, so bind lets the system choose a free one and
    // parallel runs do not collide. getsockname can tell which only after bind. The kernel
    // completes connections to a listening socket by itself, so a client is noticed even if it
    // connected and left before contattato was called.
    AscoltoLocale() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in indirizzo{};
        indirizzo.sin_family = AF_INET;
        indirizzo.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t lunghezza = sizeof indirizzo;
        bind(fd_, reinterpret_cast<sockaddr*>(&indirizzo), sizeof indirizzo);
        listen(fd_, 8);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&indirizzo), &lunghezza);
        // The address structure keeps the port in network byte order; it is converted before it
        // goes into a URL.
        porta_ = ntohs(indirizzo.sin_port);
        // Without this, accept would wait for a client, and the expected outcome is that none
        // comes.
        fcntl(fd_, F_SETFL, O_NONBLOCK);
    }
    ~AscoltoLocale() { close(fd_); }
    int porta() const { return porta_; }
    // Takes one waiting connection from the queue and closes it, so a contact is reported once and
    // does not carry over to the next case.
    bool contattato() {
        const int c = accept(fd_, nullptr, nullptr);
        if (c >= 0) close(c);
        return c >= 0;
    }

private:
    int fd_;
    int porta_ = 0;
};
#endif

TEST_F(Anteprima, LeEntitaEsterneNonSonoEspanseNeLette) {
    // The marker is in both files, as the text of one and as an entity value in the other. Finding
    // it on a page would prove that one of them had been read.
    const fs::path segreto = scrivi("segreto.txt", "MARCATORE_SEGRETO");
    const fs::path dtd = scrivi("segreto.dtd", "<!ENTITY dtdent \"MARCATORE_SEGRETO\">");
    const std::string url_segreto = "file://" + fs::absolute(segreto).generic_string();
    // Stays in use where the Linux helpers are not compiled; there the test checks only the text
    // of the page.
    std::string http = "http://127.0.0.1:9/";
#ifdef __linux__
    AscoltoLocale server;
    http = "http://127.0.0.1:" + std::to_string(server.porta()) + "/segreto";
    // Built after both files are written, so that writing them leaves no events.
    OsservaAccessi accessi({segreto, dtd});
    std::ifstream(segreto).get();  // the watch itself works
    // Proves that the watch reports a read, since a watch that failed to start would also give the
    // zeros expected below. The call empties the queue too, so those counts start from nothing.
    ASSERT_GT(accessi.eventi(), 0);
#endif
    const std::string radice =
        "<FatturaElettronica><FatturaElettronicaHeader><CedentePrestatore><DatiAnagrafici><Anagrafica>"
        "<Denominazione>INIZIO{REF}FINE</Denominazione></Anagrafica></DatiAnagrafici>"
        "</CedentePrestatore></FatturaElettronicaHeader></FatturaElettronica>";
    struct Caso {
        const char* nome;
        std::string doctype;
        const char* riferimento;
    };
    // The outside source is reached through a general entity, a parameter entity used inside the
    // DTD itself, or an external DTD. The relative names lead to files beside the invoice, where
    // they do exist. An empty reference means that the DOCTYPE alone would cause the access.
    const Caso casi[] = {
        {"entità file:", "<!DOCTYPE FatturaElettronica [<!ENTITY e SYSTEM \"" + url_segreto + "\">]>", "&e;"},
        {"entità relativa", "<!DOCTYPE FatturaElettronica [<!ENTITY e SYSTEM \"segreto.txt\">]>", "&e;"},
        {"entità di parametro", "<!DOCTYPE FatturaElettronica [<!ENTITY % p SYSTEM \"" + url_segreto + "\"> %p;]>", ""},
        {"DTD esterno", "<!DOCTYPE FatturaElettronica SYSTEM \"segreto.dtd\">", "&dtdent;"},
        {"entità in rete", "<!DOCTYPE FatturaElettronica [<!ENTITY e SYSTEM \"" + http + "\">]>", "&e;"},
        {"DTD in rete", "<!DOCTYPE FatturaElettronica SYSTEM \"" + http + "\">", ""},
    };
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.nome);
        const Esito<std::string> html =
            trasforma_fattura(scrivi("fattura.xml", caso.doctype + sostituisci(radice, "{REF}", caso.riferimento)),
                              FOGLIO);
        // Two outcomes are accepted: the invoice is refused, or the page is made without the
        // entity's text. In both, the checks after this require that no file was opened and nobody
        // connected.
        if (html.ok()) {
            EXPECT_NE(html.valore().find("INIZIO"), std::string::npos);
            EXPECT_EQ(html.valore().find("MARCATORE_SEGRETO"), std::string::npos);
        }
#ifdef __linux__
        EXPECT_EQ(accessi.eventi(), 0);
        EXPECT_FALSE(server.contattato());
#endif
    }
}

TEST_F(Anteprima, UnaValangaDiEntitaNonEsplode) {
    std::string dtd = "<!DOCTYPE FatturaElettronica [<!ENTITY l0 \"risata\">";
    // Each level refers ten times to the one below. "risata" has 6 letters, so l1 stands for 60
    // bytes, l2 for 600, and l9 for 6 times 10 to the ninth, about 6 GB, from a DTD of less than a
    // kilobyte.
    for (int i = 1; i <= 9; ++i) {
        dtd += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) dtd += "&l" + std::to_string(i - 1) + ";";
        dtd += "\">";
    }
    dtd += "]>";
    const fs::path xml =
        scrivi("fattura.xml",
               dtd +
                   "<FatturaElettronica><FatturaElettronicaBody><DatiGenerali>"
                   "<DatiGeneraliDocumento><Numero>&l9;</Numero>"
                   "</DatiGeneraliDocumento></DatiGenerali></FatturaElettronicaBody></FatturaElettronica>");
    const Esito<std::string> html = trasforma_fattura(xml, FOGLIO);
    // Refusing the invoice is fine; if a page is made, it must stay under 1 MiB, far from the full
    // expansion.
    if (html.ok()) {
        EXPECT_LT(html.valore().size(), 1u << 20);
    }
}

TEST_F(Anteprima, IlFoglioDiStileNonLeggeNeScriveAltriFile) {
    const fs::path segreto = scrivi("segreto.xml", "<segreto>MARCATORE_SEGRETO</segreto>");
    // The parent folder does not exist either, so the test also notices a folder created on the
    // way to a file that was never written.
    const fs::path scritto = cartella / "nuova" / "scritto.txt";
    const std::string assoluto = fs::absolute(segreto).generic_string();
    // The path is in the invoice so that one case can pass it to document() from the data and not
    // as a constant in the stylesheet.
    const fs::path xml =
        scrivi("fattura.xml", "<FatturaElettronica><Percorso>" + assoluto + "</Percorso></FatturaElettronica>");
    // Each call rewrites the same "foglio.xsl" around a new body. Version 1.1 is declared because
    // xsl:document comes from XSLT 1.1. The body goes into the only template, which is why the
    // count below is 1.
    const auto foglio = [&](const std::string& corpo) {
        return scrivi("foglio.xsl",
                      "<xsl:stylesheet version=\"1.1\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                      "<xsl:output method=\"html\" encoding=\"UTF-8\"/><xsl:template match=\"/\"><html><body>" +
                          corpo + "</body></html></xsl:template></xsl:stylesheet>");
    };

    // The stylesheet may read itself: document('') is how XSLT 1.0 keeps lookup tables.
    const Esito<std::string> se_stesso =
        trasforma_fattura(xml, foglio("<p><xsl:value-of select=\"count(document('')//xsl:template)\"/></p>"));
    // This one must work: blocking every document() call would satisfy the cases below but break a
    // stylesheet with its own lookup tables.
    ASSERT_TRUE(se_stesso.ok()) << se_stesso.errore();
    EXPECT_NE(se_stesso.valore().find("<p>1</p>"), std::string::npos);

    const std::pair<const char*, std::string> casi[] = {
        {"percorso assoluto", "<xsl:value-of select=\"document('" + assoluto + "')\"/>"},
        {"URI file:", "<xsl:value-of select=\"document('file://" + assoluto + "')\"/>"},
        {"percorso relativo", "<xsl:value-of select=\"document('segreto.xml')\"/>"},
        {"percorso dalla fattura", "<xsl:value-of select=\"document(string(//Percorso))\"/>"},
        {"xsl:document",
         "<xsl:document href=\"" + fs::absolute(scritto).generic_string() + "\">MARCATORE_SEGRETO</xsl:document>"},
    };
    for (const auto& [nome, corpo] : casi) {
        SCOPED_TRACE(nome);
        const Esito<std::string> html = trasforma_fattura(xml, foglio(corpo));
        // The transformation may fail or go on without the other file; the marker may not appear
        // in either case.
        if (html.ok()) {
            EXPECT_EQ(html.valore().find("MARCATORE_SEGRETO"), std::string::npos);
        }
        EXPECT_FALSE(fs::exists(scritto.parent_path()));
    }
}

TEST_F(Anteprima, LaPuliziaEliminaSoloLeAnteprime) {
    struct Caso {
        const char* nome;
        bool eliminato;
    };
    // Both the "ZoMirel_" prefix and the ".html" ending are needed, and anything may stand between
    // them, even nothing. "ZoMirel.html" stays because it lacks the underscore,
    // "ZoMirel_d.html.tmp" because ".html" is not at the end. Case is ignored on Windows only.
    const Caso casi[] = {
        {"ZoMirel_a.html", true}, {"ZoMirel_.html", true},       {"ZoMirel_mia fattura.pdf.html", true},
#ifdef _WIN32
        {"zomirel_b.HTML", true},
#else
        {"zomirel_b.HTML", false},
#endif
        {"ZoMirel_c.htm", false}, {"ZoMirel_d.html.tmp", false}, {"XZoMirel_e.html", false},
        {"ZoMirel.html", false},
    };
    for (const Caso& caso : casi) scrivi(caso.nome, "x");
    // Its name fits the pattern in full, so being a folder is the one thing that keeps it.
    fs::create_directories(cartella / "ZoMirel_cartella.html");

    _pulisci_html_temp(cartella);

    for (const Caso& caso : casi) EXPECT_EQ(fs::exists(cartella / caso.nome), !caso.eliminato) << caso.nome;
    EXPECT_TRUE(fs::is_directory(cartella / "ZoMirel_cartella.html"));
    _pulisci_html_temp(cartella / "non_esiste");  // nothing to list, nothing happens
}

// The sample invoices named by ZOMIREL_CORPUS: each renders, and the values of
// its key fields appear on the page (dates as dd/mm/yyyy).
TEST_F(Anteprima, LeFattureDelCorpusSiVedonoComplete) {
    const char* corpus = std::getenv("ZOMIREL_CORPUS");
    // An empty variable counts as unset. Skipping is reported as such, so a run without the
    // samples does not look like one that checked them.
    if (corpus == nullptr || *corpus == '\0') GTEST_SKIP() << "ZOMIREL_CORPUS non impostata";
    // Values of these elements are looked for exactly as the source writes them. Dates are kept in
    // a list of their own because the page shows them in another order.
    const char* campi[] = {"Denominazione",
                           "Nome",
                           "Cognome",
                           "IdCodice",
                           "CodiceFiscale",
                           "Indirizzo",
                           "CAP",
                           "Comune",
                           "TipoDocumento",
                           "Numero",
                           "Causale",
                           "IdDocumento",
                           "NumeroDDT",
                           "NumeroLinea",
                           "Descrizione",
                           "Quantita",
                           "UnitaMisura",
                           "PrezzoUnitario",
                           "PrezzoTotale",
                           "AliquotaIVA",
                           "ImponibileImporto",
                           "Imposta",
                           "ImportoRitenuta",
                           "ImportoContributoCassa",
                           "ImportoTotaleDocumento",
                           "ImportoPagamento",
                           "IBAN",
                           "NomeAttachment",
                           "Importo"};
    const char* date[] = {"Data", "DataDDT", "DataScadenzaPagamento"};
    int fatture = 0;
    for (const auto& voce : fs::directory_iterator(fs::path(corpus) / "fatturapa")) {
        // The comparison is exact, so a file ending in ".XML" is passed over on every platform.
        if (voce.path().extension() != ".xml") continue;
        SCOPED_TRACE(voce.path().filename().string());
        ++fatture;
        // Expected values are taken from the raw text with a regular expression, not with the
        // parser under test, so a mistake there cannot hide itself.
        const std::string xml = leggi(voce.path());
        const Esito<std::string> html = trasforma_fattura(voce.path(), FOGLIO);
        ASSERT_TRUE(html.ok()) << html.errore();
        const auto valori = [&](const char* nome) {
            std::vector<std::string> trovati;
            // Allows a namespace prefix and attributes. The name must be followed by a space or
            // ">", so "Numero" does not match "NumeroLinea". The text may hold no "<" or "&":
            // elements with children are left out, and so are values whose escapes may be written
            // differently on the page.
            const std::regex elemento("<(?:[A-Za-z_][\\w.-]*:)?" + std::string(nome) + "(?:\\s[^>]*)?>([^<&]*)</");
            for (std::sregex_iterator it(xml.begin(), xml.end(), elemento), fine; it != fine; ++it) {
                const std::string v = (*it)[1];
                // Only printable ASCII is kept. Other letters may have different bytes in the file
                // than on the UTF-8 page, and a value spread over lines contains newlines.
                const auto stampabile = [](unsigned char c) { return c >= 0x20 && c < 0x7F; };
                if (!v.empty() && std::all_of(v.begin(), v.end(), stampabile)) trovati.push_back(v);
            }
            return trovati;
        };
        for (const char* campo : campi)
            for (const std::string& v : valori(campo))
                EXPECT_NE(html.valore().find(v), std::string::npos) << campo << ": " << v;
        for (const char* campo : date)
            for (const std::string& v : valori(campo)) {
                // Too short for yyyy-mm-dd; substr(8, 2) would throw on fewer than 8 characters.
                // Longer values are fine, as only the first ten are used.
                if (v.size() < 10) continue;
                // From "2023-03-15", positions 8, 5 and 0 give "15", "03" and "2023", joined as
                // "15/03/2023".
                const std::string gg_mm_aaaa = v.substr(8, 2) + "/" + v.substr(5, 2) + "/" + v.substr(0, 4);
                EXPECT_NE(html.valore().find(gg_mm_aaaa), std::string::npos) << campo << ": " << v;
            }
    }
    // A folder with no sample in it would otherwise pass without a single check.
    EXPECT_GT(fatture, 0);
}

}  // namespace
}  // namespace zomirel
