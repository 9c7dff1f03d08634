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

bool e_xml(const std::filesystem::path& percorso) { return finisce_con(percorso.native(), ".xml"); }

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
    const std::vector<std::uint8_t> inizio = fs::leggi_inizio(percorso, INIZIO_FATTURA);
    return std::search(inizio.begin(), inizio.end(), MARCATORE_FATTURA.begin(), MARCATORE_FATTURA.end()) !=
           inizio.end();
}

TipoFile _classifica(const std::filesystem::path& path) {
    if (e_nome_firmato(path.native())) return TipoFile::firmato;
    if (e_fattura_elettronica(path)) return TipoFile::fattura;
    return TipoFile::altro;
}

ConteggioTipi analizza_files(const std::vector<std::filesystem::path>& file_list) {
    ConteggioTipi conteggio;
    for (const std::filesystem::path& percorso : file_list) {
        switch (_classifica(percorso)) {
            case TipoFile::firmato: ++conteggio.firmati; break;
            case TipoFile::fattura: ++conteggio.fatture; break;
            case TipoFile::altro: ++conteggio.altri; break;
        }
    }
    conteggio.totale = file_list.size();
    return conteggio;
}

ConteggioTipi analizza_cartella(const std::filesystem::path& cartella) {
    return analizza_files(elenca_albero(cartella, contiene_cartella_uscita));
}

}  // namespace zomirel
