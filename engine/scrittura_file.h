#pragma once
// Writing a whole file in one go, so that no reader ever sees it half
// written and no other file is ever written into on the way. Apart from
// the file system layer (file_sistema.h), which it uses, so that code with
// names of its own for std::filesystem can take it.
#include <filesystem>
#include <optional>
#include <string_view>

#include "engine/esito.h"

namespace zomirel {

// Whether a file given its name may take the place of one already there.
enum class Sostituzione { ammessa, esclusa };

// Writes `contenuto` as the file `destinazione`, in a folder that exists
// (links followed): into a temporary file beside it, created exclusively and
// never through a link, then flushed, closed and renamed to `destinazione`
// in one step; a file of that name gives way with Sostituzione::ammessa, and
// with Sostituzione::esclusa keeps it while the writing fails ("esiste
// già"). The temporary file is a new one of the program's own pattern (see
// fs::crea_file_libero), or, given `temporaneo`, that name, which belongs to
// this file alone: what a killed writer left there is removed first (see
// fs::piattaforma::rimuovi_se_lasciato), while one that a running writer
// holds makes the writing fail. After a crash or a power cut the file holds
// its old content or the new one. On failure `destinazione` is as it was,
// the temporary file is removed, and the error names `destinazione`.
std::optional<Errore> scrivi_file(const std::filesystem::path& destinazione, std::string_view contenuto,
                                  Sostituzione sostituzione, std::string_view temporaneo = {});

}  // namespace zomirel
