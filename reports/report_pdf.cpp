/*
 * Lays out the batch's PDF report and saves it in the output root. impagina builds the whole
 * document in memory through one PaginePdf: title and totals, then the signers, then the file
 * list. Text from the batch passes through _lat1 first, because the pages take one byte per
 * character. scrivi_report_in_uscita then picks the name, using e_report_pdf to tell an earlier
 * report, which may be replaced, from another file.
 */
#include "reports/report_pdf.h"

#include <string>

#include "reports/nome_report.h"
#include "reports/pagine_pdf.h"
#include "reports/riepilogo.h"
#include "reports/righe_verifica.h"
#include "services/forma_leggibile.h"
#include "services/utf8.h"

namespace zomirel {

using namespace report;

namespace {

// A report of ours names the program as its creator (PaginePdf).
bool e_report_pdf(std::string_view inizio) {
    // The closing bracket is part of the search, so a creator that merely begins with the same
    // name does not match. The text must lie within the first PRIMI_BYTE_REPORT bytes, which are
    // all the caller reads.
    const std::string creatore = std::string("/Creator (") + CREATORE_PDF + ")";
    return inizio.starts_with("%PDF-") && inizio.find(creatore) != std::string_view::npos;
}

std::string verdetto(const InfoFirma& firma) {
    // An absent value means validity is not known, which is kept apart from a certificate found
    // expired.
    if (!firma.valida) return "n.d.";
    return *firma.valida ? "VALIDA" : "SCADUTA";
}

// With the check, the signature's own verdict after the certificate's.
std::string intestazione(const InfoFirma& firma) {
    const std::string integrita = firma.integrita ? " - " + verdetto_integrita(*firma.integrita) : "";
    return firma.nome + "  [scade " + firma.scade + " - " + verdetto(firma) + integrita + "]";
}

void sezione_firmatari(PaginePdf& pagine, const RisultatoEstrazione& risultato) {
    // intestazione is passed as the function that words each signer's heading.
    const std::vector<GruppoFirmatario> gruppi = gruppi_firmatari(risultato, intestazione);
    // With no signers the whole section is left out, its title and closing space included.
    if (gruppi.empty()) return;
    pagine.usa_carattere(Carattere::HelveticaGrassetto, 12);
    pagine.cella("Firmatari", 8);
    pagine.usa_carattere(Carattere::HelveticaCorsivo, 8);
    pagine.cella(_lat1("(verifica base: certificato non scaduto - non e' validazione legale)"), 5);
    for (const GruppoFirmatario& gruppo : gruppi) {
        pagine.usa_carattere(Carattere::HelveticaGrassetto, 9);
        pagine.cella_a_capo(_lat1(gruppo.intestazione), 5);
        pagine.usa_carattere(Carattere::Helvetica, 9);
        for (const DocumentoFirmato& documento : gruppo.documenti) {
            pagine.cella_a_capo(_lat1("       - " + documento.nome), 5);
            for (const std::string& riga : documento.righe) pagine.cella_a_capo(_lat1("              " + riga), 5);
        }
    }
    pagine.spazio(2);
}

void sezione_file(PaginePdf& pagine, const RisultatoEstrazione& risultato) {
    pagine.usa_carattere(Carattere::HelveticaGrassetto, 12);
    pagine.cella("Dettaglio file", 8);
    // Set once for the whole list, since PaginePdf keeps the font across lines and page breaks.
    pagine.usa_carattere(Carattere::Courier, 8);
    for (const RigaRisultato& riga : risultato.righe) {
        std::string testo = riga_file(riga);
        if (!riga.dettaglio.empty()) testo += "  -> " + servizi::forma_leggibile(riga.dettaglio);
        pagine.cella_a_capo(_lat1(testo), 4.5);
        for (const std::string& marca : righe_marche_file(riga, std::string(11, ' ')))
            pagine.cella_a_capo(_lat1(marca), 4.5);
    }
}

// No drawing step is checked here: PaginePdf remembers the first failure, and documento returns it
// at the end.
Esito<std::string> impagina(const RisultatoEstrazione& risultato, std::chrono::system_clock::time_point ora) {
    PaginePdf pagine;
    pagine.nuova_pagina();
    pagine.usa_carattere(Carattere::HelveticaGrassetto, 16);
    pagine.cella("ZoMirel - Report di estrazione", 10);
    pagine.linea(200);
    pagine.spazio(3);
    pagine.usa_carattere(Carattere::Helvetica, 10);
    pagine.cella(_lat1("Data: " + timbro_orario(ora)), 6);
    pagine.cella(_lat1("Estratti: " + std::to_string(risultato.estratti) + "    Copiati: " +
                       std::to_string(risultato.copiati) + "    Errori: " + std::to_string(risultato.errori)),
                 6);
    pagine.spazio(2);
    sezione_firmatari(pagine, risultato);
    sezione_file(pagine, risultato);
    return pagine.documento();
}

}  // namespace

// Turns UTF-8 into Latin-1, one byte per character: "è", two bytes in UTF-8, becomes the single
// byte 0xE8, and "€", beyond 0xFF, becomes "?".
std::string _lat1(std::string_view s) {
    std::string latino;
    latino.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        char32_t c = 0;
        const std::size_t lunghezza = servizi::leggi_carattere(s, i, c);
        // A length of 0 marks bytes that cannot be decoded; stepping one byte keeps the loop
        // moving and lets it pick up at the next readable character.
        if (lunghezza == 0) {
            latino += '?';
            ++i;
            continue;
        }
        // 0x80-0x9F are left out because the pages' WinAnsiEncoding shows other signs there than
        // Latin-1 means.
        const bool stampabile = c < 0x80 || (c >= 0xA0 && c <= 0xFF);
        latino += stampabile ? static_cast<char>(c) : '?';
        i += lunghezza;
    }
    return latino;
}

Esito<std::filesystem::path> scrivi_report_pdf(const RisultatoEstrazione& risultato,
                                               std::chrono::system_clock::time_point ora) {
    Esito<std::string> documento = impagina(risultato, ora);
    // Returning before anything is written leaves an earlier report on disk as it was.
    if (!documento.ok()) return Errore{documento.errore()};
    return report::scrivi_report_in_uscita(risultato, "ZoMirel_report.pdf", e_report_pdf, documento.valore());
}

// Stamps the report with the present time; the other overload takes the time from its caller.
Esito<std::filesystem::path> scrivi_report_pdf(const RisultatoEstrazione& risultato) {
    return scrivi_report_pdf(risultato, std::chrono::system_clock::now());
}

}  // namespace zomirel
