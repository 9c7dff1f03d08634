#include "services/errore_ui.h"

#include <cxxabi.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#include <boost/stacktrace/frame.hpp>

#include "services/lanci.h"
#include "services/moduli.h"

namespace zomirel {
namespace {

using servizi::Chiamate;

std::string nome_leggibile(const char* nome) {
    int stato = 0;
    const std::unique_ptr<char, decltype(&std::free)> chiaro(abi::__cxa_demangle(nome, nullptr, nullptr, &stato),
                                                             &std::free);
    if (stato == 0 && chiaro) {
        return chiaro.get();
    }
    return nome;
}

std::string tipo_e_messaggio(const std::exception_ptr& errore) {
    if (!errore) {
        return "errore sconosciuto";
    }
    try {
        std::rethrow_exception(errore);
    } catch (const std::exception& e) {
        return nome_leggibile(typeid(e).name()) + ": " + e.what();
    } catch (...) {
        if (const std::type_info* tipo = abi::__cxa_current_exception_type(); tipo != nullptr) {
            return nome_leggibile(tipo->name());
        }
        return "eccezione di tipo sconosciuto";
    }
}

// The calls recorded when `errore` was thrown. Only an exception of the
// library or of the program (a class derived from std::exception) can be
// told apart from others by its address; for other types there are none.
Chiamate chiamate_del_lancio(const std::exception_ptr& errore) {
    if (!errore) {
        return {};
    }
    try {
        std::rethrow_exception(errore);
    } catch (const std::exception& e) {
        return servizi::chiamate_del_lancio(dynamic_cast<const void*>(&e), typeid(e));
    } catch (...) {
        return {};
    }
}

// "function (file:line)" from the debugging information, else the
// function's symbol and the place in its module.
std::string descrivi_chiamata(const void* ritorno) {
    // A return address may lie past the end of its function (a call that
    // does not return); one byte back stays inside the caller.
    const auto indirizzo = reinterpret_cast<std::uintptr_t>(ritorno) - 1;
    const std::uintptr_t per_i_simboli = servizi::indirizzo_per_i_simboli(indirizzo);
    if (per_i_simboli == 0) {
        return "??" + servizi::modulo_e_scostamento(indirizzo);
    }
    const boost::stacktrace::frame chiamata(reinterpret_cast<const void*>(per_i_simboli));
    std::string riga = chiamata.name();
    if (riga.empty()) {
        riga = "??";
    }
    if (const std::size_t linea = chiamata.source_line(); linea != 0) {
        return riga + " (" + chiamata.source_file() + ":" + std::to_string(linea) + ")";
    }
    return riga + servizi::modulo_e_scostamento(indirizzo);
}

void aggiungi_chiamate(const Chiamate& chiamate, MessaggioSuPiuRighe& messaggio) {
    for (int i = 0; i < chiamate.quante; ++i) {
        messaggio.righe.push_back("  " + descrivi_chiamata(chiamate.ritorni[i]));
    }
}

}  // namespace

MessaggioSuPiuRighe testo_errore_ui(std::exception_ptr errore) noexcept {
    try {
        Chiamate chiamate = chiamate_del_lancio(errore);
        if (chiamate.quante == 0) {
            // Not thrown on this thread, or another error was thrown since:
            // the calls that led to the handler are the nearest known.
            servizi::raccogli_chiamate(__builtin_return_address(0), chiamate);
        }
        MessaggioSuPiuRighe messaggio{{"Errore UI: " + tipo_e_messaggio(errore)}};
        aggiungi_chiamate(chiamate, messaggio);
        return messaggio;
    } catch (...) {
        return {{"Errore UI: "}};
    }
}

}  // namespace zomirel
