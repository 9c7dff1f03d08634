// estrai_info_firma on any bytes, at a fixed time: never fails, and every
// record is consistent with itself.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/firme.h"
#include "services/utf8.h"
#include "tests/fuzz/controlli.h"

using namespace zomirel;
using zomirel::servizi::e_utf8;

namespace {

// 15/06/2024 12:00:00 UTC.
const std::chrono::system_clock::time_point ORA =
    std::chrono::sys_days{std::chrono::year{2024} / 6 / 15} + std::chrono::hours{12};

bool cifre(const std::string& s, std::size_t da, std::size_t quante) {
    for (std::size_t i = da; i < da + quante; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
    }
    return true;
}

// dd/mm/yyyy with a day and a month that exist.
bool data_di_calendario(const std::string& s) {
    if (s.size() != 10 || s[2] != '/' || s[5] != '/' || !cifre(s, 0, 2) || !cifre(s, 3, 2) || !cifre(s, 6, 4)) {
        return false;
    }
    const int giorno = std::stoi(s.substr(0, 2)), mese = std::stoi(s.substr(3, 2));
    return giorno >= 1 && giorno <= 31 && mese >= 1 && mese <= 12;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
    fuzz::PiccoMemoria memoria(n, 32, 2 << 20);
    for (const InfoFirma& firma : estrai_info_firma(Span(dati, n), ORA)) {
        fuzz::verifica(!firma.nome.empty() && e_utf8(firma.nome), "il nome è un testo UTF-8 non vuoto");
        fuzz::verifica(!firma.scade.empty() && e_utf8(firma.scade), "la scadenza è un testo UTF-8 non vuoto");
        // No certificate, or a certificate whose expiry has no readable text.
        if (firma.scade == "?") fuzz::verifica(!firma.valida, "senza scadenza leggibile, validità assente");
        if (firma.valida) {
            fuzz::verifica(data_di_calendario(firma.scade), "una scadenza confrontata si scrive gg/mm/aaaa");
        }
    }
    memoria.verifica_limite();
    return 0;
}
