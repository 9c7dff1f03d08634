/*
 * Sorts files into signed, invoice and other, and counts each kind. The name is examined first; a
 * file is opened only when it is not signed by name and ends in ".xml", and then only its
 * beginning is read. A folder count feeds paths from the tree walk straight into the classifier as
 * text, while a list count converts its path objects to text first.
 */
#include "engine/classifica.h"

#include <algorithm>
#include <string>

#include "engine/cammino.h"
#include "engine/file_sistema.h"
#include "engine/nomi.h"

namespace zomirel {

namespace {

constexpr std::size_t INIZIO_FATTURA = 4096;
constexpr std::string_view MARCATORE_FATTURA = "FatturaElettronica";

bool e_xml(const std::filesystem::path& percorso) {
    return finisce_con(testo_percorso(percorso), ".xml");
}

void conta(ConteggioTipi& conteggio, TipoFile tipo) {
    switch (tipo) {
        case TipoFile::firmato: ++conteggio.firmati; break;
        case TipoFile::fattura: ++conteggio.fatture; break;
        case TipoFile::altro: ++conteggio.altri; break;
    }
    // Raised for each kind, so the total equals the sum of the three counters.
    ++conteggio.totale;
}

}  // namespace

std::string_view nome_tipo(TipoFile tipo) {
    switch (tipo) {
        case TipoFile::firmato: return "firmato";
        case TipoFile::fattura: return "fattura";
        case TipoFile::altro: break;
    }
    return "altro";
}

bool e_fattura_elettronica(const std::filesystem::path& percorso) {
    if (!e_xml(percorso)) return false;
    const Esito<std::vector<std::uint8_t>> inizio = fs::leggi_inizio(percorso, INIZIO_FATTURA);
    // A failed read stops here and counts as no invoice. The span views the buffer held by
    // `inizio`, which outlives the call.
    return inizio.ok() && e_fattura_elettronica(testo_percorso(percorso), Span(inizio.valore()));
}

bool e_fattura_elettronica(std::string_view nome, Span contenuto) {
    if (!finisce_con(nome, ".xml")) return false;
    // Clamped because first() must not ask for more than the span holds. The 18-character marker
    // has to lie wholly within the window: starting at offset 4078 it is found, at 4079 it is not.
    const Span inizio = contenuto.first(std::min(contenuto.size(), INIZIO_FATTURA));
    return std::search(inizio.begin(), inizio.end(), MARCATORE_FATTURA.begin(), MARCATORE_FATTURA.end()) !=
           inizio.end();
}

// By the name alone where it decides, so that a walk needs no path objects.
TipoFile classifica_testo(std::string_view percorso) {
    if (e_nome_firmato(percorso)) return TipoFile::firmato;
    // The extension is tested before the call so that other files cost no path object.
    if (finisce_con(percorso, ".xml") && e_fattura_elettronica(percorso_da_testo(percorso))) {
        return TipoFile::fattura;
    }
    return TipoFile::altro;
}

TipoFile _classifica(const std::filesystem::path& path) {
    return classifica_testo(testo_percorso(path));
}

ConteggioTipi analizza_files(const std::vector<std::filesystem::path>& file_list) {
    ConteggioTipi conteggio;
    for (const std::filesystem::path& percorso : file_list) conta(conteggio, _classifica(percorso));
    return conteggio;
}

ConteggioTipi analizza_cartella(const std::filesystem::path& cartella) {
    ConteggioTipi conteggio;
    visita_albero(cartella, contiene_cartella_uscita,
                  [&](std::string&& percorso) { conta(conteggio, classifica_testo(percorso)); });
    return conteggio;
}

}  // namespace zomirel
