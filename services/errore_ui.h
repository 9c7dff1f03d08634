#pragma once
// The log text for an error that escaped an interface callback.
#include <exception>

#include "services/log.h"

namespace zomirel {

// "Errore UI: " followed by the error's type and message, then one line per
// call that led to the throw, innermost first, each indented by two spaces. When those calls are not
// known (an error not derived from std::exception, not thrown on this thread,
// or not the last one thrown there), the calls that led to the caller of
// this function instead. Meant to be called from the handler that caught the
// error, and logged as one entry.
MessaggioSuPiuRighe testo_errore_ui(std::exception_ptr errore) noexcept;

}  // namespace zomirel
