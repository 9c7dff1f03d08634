#pragma once
// Invoices and archives made for the tests: FatturaPA XML with the bodies
// and attachments a case needs, and ZIP archives (libarchive's writer) with
// any entry names, links among them.
#include <cstdint>
#include <string>
#include <vector>

namespace zomirel::prova {

struct AllegatoFatturaProva {
    std::string nome;
    std::string contenuto;
    std::string compressione{};  // "ZIP" or empty
    std::string formato{};
};

struct CorpoProva {
    std::string numero = "1";
    std::string tipo = "TD01";
    // Each summary's taxable amount and VAT, as XML writes them.
    std::vector<std::pair<std::string, std::string>> riepiloghi{{"100.00", "22.00"}};
    std::string totale = "122.00";
    std::vector<AllegatoFatturaProva> allegati{};
};

// A complete ordinary invoice with the "p:" prefix: supplier "Alfa S.r.l."
// (IT01234567890), customer "Mario Rossi" (tax code RSSMRA80A01H501U).
std::string fattura_xml(const std::vector<CorpoProva>& corpi);

enum class TipoVoceZip { file, cartella, collegamento };

struct VoceZip {
    std::string nome;
    std::string contenuto{};  // a link's target for collegamento
    TipoVoceZip tipo = TipoVoceZip::file;
};

// A ZIP archive of these entries, deflated, names written as they are.
std::string zip(const std::vector<VoceZip>& voci);

// A ZIP archive of one entry of `dimensione` zero bytes: a few hundred
// kilobytes per gigabyte.
std::string zip_di_zeri(const std::string& nome, std::uint64_t dimensione);

}  // namespace zomirel::prova
