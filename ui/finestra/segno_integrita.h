#pragma once
// What a document row of the result view says about the integrity check of
// its file: one mark for the worst answer, and the answers in words.
#include <string>
#include <vector>

#include "engine/estrazione.h"

namespace zomirel {

enum class SegnoIntegrita { NESSUNO, INTEGRA, NON_VERIFICABILE, ALTERATA };

struct VerdettoDocumento {
    SegnoIntegrita segno = SegnoIntegrita::NESSUNO;
    // The mark's meaning in `lang`, then one line for each time-stamp of
    // the file and each signature with what lies under it (righe_verifica),
    // in the engine's Italian words and in their readable form: the first
    // 20 of them, and a line that counts the others. Empty when nothing
    // was checked.
    std::vector<std::string> righe;
};

// The worst answer among every signature, countersignature and time-stamp
// of `riga`: altered before not checkable before intact. NESSUNO when the
// row carries no answer (the check was off, or the file was only copied).
VerdettoDocumento verdetto_documento(const RigaRisultato& riga, const std::string& lang);

// "✓", "⚠", "?"; empty for NESSUNO.
std::string simbolo_integrita(SegnoIntegrita segno);

}  // namespace zomirel
