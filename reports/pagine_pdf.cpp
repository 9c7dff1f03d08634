/*
 * Draws report text from top to bottom on A4 pages through libharu. usa_carattere picks the font;
 * cella and cella_a_capo both end in riga, which starts a page when needed, writes one line and
 * lowers the cursor y_. Positions are kept in millimetres from the top and turned into points only
 * when handed to the library. errore_ holds the first failure: drawing then stops, and documento
 * returns that failure in place of the bytes.
 */
#include "reports/pagine_pdf.h"

#include <cstdio>

namespace zomirel::report {
namespace {

constexpr double LARGHEZZA_PAGINA = 210;  // A4 portrait, mm
constexpr double ALTEZZA_PAGINA = 297;
constexpr double MARGINE = 10;        // left, top and right
constexpr double MARGINE_BASSO = 15;  // no line reaches into it
constexpr double MARGINE_CELLA = 1;   // text inset inside a cell
constexpr double SPESSORE_LINEA = 0.2;
constexpr double LARGHEZZA_CELLA = LARGHEZZA_PAGINA - 2 * MARGINE;
constexpr double LARGHEZZA_TESTO = LARGHEZZA_CELLA - 2 * MARGINE_CELLA;

// An inch is 25.4 mm or 72 points, so the page width of 210 mm becomes about 595.28 points.
HPDF_REAL punti(double mm) {
    return static_cast<HPDF_REAL>(mm * 72.0 / 25.4);
}

const char* nome_font(Carattere carattere) {
    switch (carattere) {
        case Carattere::Helvetica: return "Helvetica";
        case Carattere::HelveticaGrassetto: return "Helvetica-Bold";
        case Carattere::HelveticaCorsivo: return "Helvetica-Oblique";
        case Carattere::Courier: return "Courier";
    }
    return "Helvetica";
}

}  // namespace

// `dati` is the errore_ whose address the constructor gave to HPDF_New. Only the first failure is
// stored, so those that follow from it do not hide the cause.
void HPDF_STDCALL PaginePdf::registra_errore(HPDF_STATUS codice, HPDF_STATUS dettaglio, void* dati) {
    auto* errore = static_cast<ErroreHaru*>(dati);
    if (errore->codice == HPDF_OK) *errore = {codice, dettaglio};
}

// errore_ is declared before pdf_, so it is already initialised when the library gets its address.
// The handler keeps that address for as long as pdf_ lives.
PaginePdf::PaginePdf() : pdf_(HPDF_New(registra_errore, &errore_)) {
    if (!pdf_) {
        errore_ = {HPDF_FAILD_TO_ALLOC_MEM, 0};
        return;
    }
    verifica(HPDF_SetCompressionMode(pdf_, HPDF_COMP_ALL));
    // The library names itself as the producer; the report carries only
    // its creator, by which the program knows its own reports.
    verifica(HPDF_Dict_RemoveElement(pdf_->info, "Producer"));
    verifica(HPDF_SetInfoAttr(pdf_, HPDF_INFO_CREATOR, CREATORE_PDF));
}

PaginePdf::~PaginePdf() {
    // Pages and fonts belong to the document and go with it.
    if (pdf_) HPDF_Free(pdf_);
}

void PaginePdf::verifica(HPDF_STATUS stato) {
    // The handler has normally recorded the failure already, with its detail.
    if (stato != HPDF_OK && errore_.codice == HPDF_OK) errore_ = {stato, 0};
}

void PaginePdf::nuova_pagina() {
    if (!pronto()) return;
    pagina_ = HPDF_AddPage(pdf_);
    // A null page must leave an error even if the library names none; otherwise pronto() would
    // stay true and drawing would go on without a page.
    if (!pagina_) return verifica(HPDF_GetError(pdf_) ? HPDF_GetError(pdf_) : HPDF_INVALID_PAGE);
    verifica(HPDF_Page_SetWidth(pagina_, punti(LARGHEZZA_PAGINA)));
    verifica(HPDF_Page_SetHeight(pagina_, punti(ALTEZZA_PAGINA)));
    y_ = MARGINE;
}

const PaginePdf::Font& PaginePdf::font(Carattere carattere) {
    // The enumerator's value is the index, so fonts_ needs a slot for each Carattere.
    Font& voce = fonts_[static_cast<std::size_t>(carattere)];
    if (voce.font || !pronto()) return voce;
    voce.font = HPDF_GetFont(pdf_, nome_font(carattere), "WinAnsiEncoding");
    if (!voce.font) {
        verifica(HPDF_GetError(pdf_) ? HPDF_GetError(pdf_) : HPDF_INVALID_FONT);
        return voce;
    }
    // The library gives widths in thousandths of the font size: 556 becomes 0.556 points at size
    // 1. They are measured once per font, since a filled entry returns above.
    for (unsigned b = 0; b < 256; ++b) {
        const auto byte = static_cast<HPDF_BYTE>(b);
        voce.larghezze[b] = HPDF_Font_TextWidth(voce.font, &byte, 1).width / 1000.0;
    }
    return voce;
}

void PaginePdf::usa_carattere(Carattere carattere, double punti_carattere) {
    carattere_ = carattere;
    punti_ = punti_carattere;
    font(carattere);
}

void PaginePdf::cella(std::string_view testo, double altezza) {
    riga(testo, altezza);
}

// At 8 points the 188 mm of text width, about 532.9 points, give a limit of 66.6 at size 1.
void PaginePdf::cella_a_capo(std::string_view testo, double altezza) {
    // Font widths are per point of size; the line width is in points too.
    const double larghezza = punti(LARGHEZZA_TESTO) / punti_;
    for (std::string_view parte : spezza_righe(testo, larghezza, font(carattere_).larghezze)) riga(parte, altezza);
}

void PaginePdf::riga(std::string_view testo, double altezza) {
    if (!pronto()) return;
    // A line may end exactly at 282 mm: with y_ at 274 a height of 8 stays, while 8.5 moves to a
    // new page, where y_ is 10 again.
    if (!pagina_ || y_ + altezza > ALTEZZA_PAGINA - MARGINE_BASSO) nuova_pagina();
    const Font& f = font(carattere_);
    // Starting the page or loading the font may just have failed and left a null handle.
    if (!pronto()) return;
    // An empty text draws nothing but still takes up its height.
    if (!testo.empty()) {
        // Centred on the capital letters' height, as a line of text reads.
        const double centro = y_ + altezza / 2;
        const double alto_maiuscole = HPDF_Font_GetCapHeight(f.font) / 1000.0 * punti_;
        // PDF heights run upwards from the bottom edge, hence the subtraction. Capitals 7 points
        // high put the baseline 3.5 points below the centre.
        const HPDF_REAL base = punti(ALTEZZA_PAGINA - centro) - static_cast<HPDF_REAL>(alto_maiuscole / 2);
        // The library wants a terminating zero, which a string_view does not promise.
        const std::string stringa(testo);
        verifica(HPDF_Page_BeginText(pagina_));
        verifica(HPDF_Page_SetFontAndSize(pagina_, f.font, static_cast<HPDF_REAL>(punti_)));
        verifica(HPDF_Page_TextOut(pagina_, punti(MARGINE + MARGINE_CELLA), base, stringa.c_str()));
        verifica(HPDF_Page_EndText(pagina_));
    }
    y_ += altezza;
}

// Starts no page itself; the next riga checks the new y_ against the bottom limit.
void PaginePdf::spazio(double mm) {
    y_ += mm;
}

void PaginePdf::linea(int grigio) {
    if (!pagina_) nuova_pagina();
    if (!pronto()) return;
    const HPDF_REAL y = punti(ALTEZZA_PAGINA - y_);
    const auto tono = static_cast<HPDF_REAL>(grigio / 255.0);
    verifica(HPDF_Page_SetRGBStroke(pagina_, tono, tono, tono));
    verifica(HPDF_Page_SetLineWidth(pagina_, punti(SPESSORE_LINEA)));
    verifica(HPDF_Page_MoveTo(pagina_, punti(MARGINE), y));
    verifica(HPDF_Page_LineTo(pagina_, punti(LARGHEZZA_PAGINA - MARGINE), y));
    verifica(HPDF_Page_Stroke(pagina_));
}

Esito<std::string> PaginePdf::documento() {
    std::string byte;
    if (pronto()) {
        verifica(HPDF_SaveToStream(pdf_));
        HPDF_UINT32 dimensione = pronto() ? HPDF_GetStreamSize(pdf_) : 0;
        byte.resize(dimensione);
        if (pronto() && dimensione > 0) {
            // `dimensione` goes in as the room in `byte` and comes back as the count read; a
            // difference is a failure, so no partial document is returned.
            verifica(HPDF_ReadFromStream(pdf_, reinterpret_cast<HPDF_BYTE*>(byte.data()), &dimensione));
            if (pronto() && dimensione != byte.size()) errore_ = {HPDF_STREAM_EOF, 0};
        }
        if (pronto() && byte.empty()) errore_ = {HPDF_STREAM_EOF, 0};
    }
    if (pronto()) return byte;
    char messaggio[96];
    std::snprintf(messaggio, sizeof messaggio, "Errore nella creazione del PDF (libharu 0x%04X, dettaglio %u)",
                  static_cast<unsigned>(errore_.codice), static_cast<unsigned>(errore_.dettaglio));
    return Errore{messaggio};
}

}  // namespace zomirel::report
