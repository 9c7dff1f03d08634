#include "reports/report_pdf.h"

#include <cstdint>
#include <optional>

#include "reports/pagine_pdf.h"
#include "reports/riepilogo.h"
#include "reports/sostituzione_file.h"

namespace zomirel {

using namespace report;

namespace {

struct CodePoint {
    char32_t valore;
    std::size_t lunghezza;
};

// The code point that starts at `i`, or nothing when the bytes there are
// not valid UTF-8 (overlong forms and surrogates included).
std::optional<CodePoint> decodifica(std::string_view s, std::size_t i) {
    const auto primo = static_cast<unsigned char>(s[i]);
    if (primo < 0x80) return CodePoint{primo, 1};
    std::size_t lunghezza = 0;
    char32_t valore = 0;
    char32_t minimo = 0;
    if ((primo & 0xE0) == 0xC0) {
        lunghezza = 2, valore = primo & 0x1F, minimo = 0x80;
    } else if ((primo & 0xF0) == 0xE0) {
        lunghezza = 3, valore = primo & 0x0F, minimo = 0x800;
    } else if ((primo & 0xF8) == 0xF0) {
        lunghezza = 4, valore = primo & 0x07, minimo = 0x10000;
    } else {
        return std::nullopt;
    }
    if (s.size() - i < lunghezza) return std::nullopt;
    for (std::size_t k = 1; k < lunghezza; ++k) {
        const auto seguito = static_cast<unsigned char>(s[i + k]);
        if ((seguito & 0xC0) != 0x80) return std::nullopt;
        valore = (valore << 6) | (seguito & 0x3F);
    }
    if (valore < minimo || valore > 0x10FFFF || (valore >= 0xD800 && valore <= 0xDFFF)) return std::nullopt;
    return CodePoint{valore, lunghezza};
}

std::string verdetto(const InfoFirma& firma) {
    if (!firma.valida) return "n.d.";
    return *firma.valida ? "VALIDA" : "SCADUTA";
}

std::string intestazione(const InfoFirma& firma) {
    return firma.nome + "  [scade " + firma.scade + " - " + verdetto(firma) + "]";
}

void sezione_firmatari(PaginePdf& pagine, const RisultatoEstrazione& risultato) {
    const std::vector<GruppoFirmatario> gruppi = gruppi_firmatari(risultato, intestazione);
    if (gruppi.empty()) return;
    pagine.usa_carattere(Carattere::HelveticaGrassetto, 12);
    pagine.cella("Firmatari", 8);
    pagine.usa_carattere(Carattere::HelveticaCorsivo, 8);
    pagine.cella(_lat1("(verifica base: certificato non scaduto - non e' validazione legale)"), 5);
    for (const GruppoFirmatario& gruppo : gruppi) {
        pagine.usa_carattere(Carattere::HelveticaGrassetto, 9);
        pagine.cella_a_capo(_lat1(gruppo.intestazione), 5);
        pagine.usa_carattere(Carattere::Helvetica, 9);
        for (const std::string& documento : gruppo.documenti) pagine.cella_a_capo(_lat1("       - " + documento), 5);
    }
    pagine.spazio(2);
}

void sezione_file(PaginePdf& pagine, const RisultatoEstrazione& risultato) {
    pagine.usa_carattere(Carattere::HelveticaGrassetto, 12);
    pagine.cella("Dettaglio file", 8);
    pagine.usa_carattere(Carattere::Courier, 8);
    for (const RigaRisultato& riga : risultato.righe) {
        std::string testo = riga_file(riga);
        if (!riga.dettaglio.empty()) testo += "  -> " + su_una_riga(riga.dettaglio);
        pagine.cella_a_capo(_lat1(testo), 4.5);
    }
}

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

std::string _lat1(std::string_view s) {
    std::string latino;
    latino.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::optional<CodePoint> c = decodifica(s, i);
        if (!c) {
            latino += '?';
            ++i;
            continue;
        }
        const bool stampabile = c->valore < 0x80 || (c->valore >= 0xA0 && c->valore <= 0xFF);
        latino += stampabile ? static_cast<char>(c->valore) : '?';
        i += c->lunghezza;
    }
    return latino;
}

Esito<std::filesystem::path> scrivi_report_pdf(const RisultatoEstrazione& risultato,
                                               std::chrono::system_clock::time_point ora) {
    Esito<std::string> documento = impagina(risultato, ora);
    if (!documento.ok()) return Errore{documento.errore()};
    return sostituisci_file(percorso_report(risultato, "ZoMirel_report.pdf"),
                            documento.valore());
}

Esito<std::filesystem::path> scrivi_report_pdf(const RisultatoEstrazione& risultato) {
    return scrivi_report_pdf(risultato, std::chrono::system_clock::now());
}

}  // namespace zomirel
