#pragma once
// A4 portrait pages for plain text reports: full-width cells that run down
// the page from a cursor, in millimetres, on the standard PDF fonts.
#include <array>
#include <string>
#include <string_view>

#include <hpdf.h>

#include "engine/esito.h"
#include "reports/a_capo.h"

namespace zomirel::report {

// The creator named in every document's information, and nothing else.
inline constexpr char CREATORE_PDF[] = "ZoMirel";

enum class Carattere { Helvetica, HelveticaGrassetto, HelveticaCorsivo, Courier };

// Pages with margins of 10 mm left, top and right; a line that would reach
// into the bottom 15 mm goes to the top of a new page. Texts are bytes of
// WinAnsiEncoding, which agrees with Latin-1 except in 0x80-0x9F, where it
// has printable signs instead of control characters. The first failure of
// the PDF library is kept and every later call does nothing; documento()
// reports it.
class PaginePdf {
public:
    PaginePdf();
    ~PaginePdf();
    PaginePdf(const PaginePdf&) = delete;
    PaginePdf& operator=(const PaginePdf&) = delete;

    // A new page with the cursor at the top margin; the first cell or rule
    // starts one by itself.
    void nuova_pagina();
    void usa_carattere(Carattere carattere, double punti);
    // One line of `altezza` mm, then the cursor goes below it.
    void cella(std::string_view testo, double altezza);
    // As many lines of `altezza` mm as the width needs.
    void cella_a_capo(std::string_view testo, double altezza);
    // Moves the cursor `mm` lower, at the left margin.
    void spazio(double mm);
    // A rule across the text area at the cursor's height, in an RGB grey.
    void linea(int grigio);
    // The finished document's bytes, or the library's failure.
    Esito<std::string> documento();

private:
    struct Font {
        HPDF_Font font = nullptr;
        LarghezzeByte larghezze{};  // in points at size 1
    };
    const Font& font(Carattere carattere);
    void riga(std::string_view testo, double altezza);
    void verifica(HPDF_STATUS stato);
    bool pronto() const { return errore_.codice == HPDF_OK; }

    struct ErroreHaru {
        HPDF_STATUS codice = HPDF_OK;
        HPDF_STATUS dettaglio = 0;
    };
    static void HPDF_STDCALL registra_errore(HPDF_STATUS codice, HPDF_STATUS dettaglio, void* dati);

    ErroreHaru errore_;
    HPDF_Doc pdf_ = nullptr;
    HPDF_Page pagina_ = nullptr;
    std::array<Font, 4> fonts_{};
    Carattere carattere_ = Carattere::Helvetica;
    double punti_ = 10;
    double y_ = 0;  // mm from the top of the page
};

}  // namespace zomirel::report
