#pragma once
// Kinds of file in a selection: signed files, electronic invoices, others.
#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

#include "engine/bytes.h"

namespace zomirel {

enum class TipoFile { firmato, fattura, altro };

// "firmato", "fattura" or "altro".
std::string_view nome_tipo(TipoFile tipo);

struct ConteggioTipi {
    std::size_t firmati = 0;
    std::size_t fatture = 0;
    std::size_t altri = 0;
    std::size_t totale = 0;

    bool operator==(const ConteggioTipi&) const = default;
};

// True for an ".xml" file whose first 4096 bytes hold "FatturaElettronica".
// Never fails: an unreadable file is no invoice.
bool e_fattura_elettronica(const std::filesystem::path& percorso);

// The same test on a name and the bytes of the file.
bool e_fattura_elettronica(std::string_view nome, Span contenuto);

// The kind of a file by its name and, for ".xml", its first bytes.
TipoFile _classifica(const std::filesystem::path& path);

// Kind counts of a list of paths, duplicates counted each time.
ConteggioTipi analizza_files(const std::vector<std::filesystem::path>& file_list);

// Kind counts of every file under a folder, leaving out "ZoMirel_Estratti".
ConteggioTipi analizza_cartella(const std::filesystem::path& cartella);

}  // namespace zomirel
