#pragma once
// The attachments carried inside an invoice, written beside it: each under
// its own name made safe for every file system, in a folder named after the
// invoice; ZIP and RAR attachments unpacked.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fattura.h"
#include "engine/file_sistema.h"

namespace zomirel {

// What the attachments of one invoice may write at most, unpacked archives
// included: a few kilobytes of ZIP can hold gigabytes of zeros.
inline constexpr std::uint64_t MAX_BYTE_ALLEGATI = std::uint64_t{256} << 20;
inline constexpr std::size_t MAX_FILE_ALLEGATI = 10000;

// Writes the attachments of every body of `dati` (AllegatiScritti, fattura.h)
// into the folder
// nome_cartella_allegati(`nome_fattura`) in `cartella`, created when
// missing (an existing one is used: no file in it is replaced). Each file
// takes the first free name. An archive's entries keep their folders below
// it, each component made safe, "." and ".." dropped; links and devices in
// it are left out. An archive that cannot be unpacked, or goes beyond the
// bounds above, stops there and is also written as it is, so that nothing
// the invoice carries is lost. Never fails: what went wrong is in `note`.
AllegatiScritti scrivi_allegati(const fs::Cartella& cartella, const std::string& nome_fattura, const DatiFattura& dati);

}  // namespace zomirel
