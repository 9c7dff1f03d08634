#pragma once
// Checks shared by the fuzz targets. A broken promise aborts, which libFuzzer
// treats as a crash: it keeps the input and stops the run.
#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace zomirel::fuzz {

inline void verifica(bool mantenuta, const char* promessa) {
    if (mantenuta) return;
    std::fprintf(stderr, "Promessa non mantenuta: %s\n", promessa);
    std::abort();
}

// Where leggi_tutto() leaves its sum, so the reads are not optimised away.
inline volatile std::uint8_t pozzo = 0;

// Reads every byte, so that a view into freed memory shows up under ASan.
inline void leggi_tutto(std::span<const std::uint8_t> dati) {
    std::uint8_t somma = 0;
    for (std::uint8_t b : dati) somma = static_cast<std::uint8_t>(somma + b);
    pozzo = somma;
}

// Live heap bytes as the sanitizer's allocation hooks see them, for every
// allocation in the process (libraries included). Single-threaded use.
namespace memoria {
inline std::atomic<std::int64_t> vivi{0};
inline std::atomic<std::int64_t> picco{0};
inline bool installata = false;

inline void dopo_malloc(const volatile void*, std::size_t n) {
    const std::int64_t ora = vivi += static_cast<std::int64_t>(n);
    if (ora > picco) picco = ora;
}
inline void prima_di_free(const volatile void* p) {
    if (p != nullptr) vivi -= static_cast<std::int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(p)));
}
}  // namespace memoria

// The largest heap growth during one call, against the size of its input:
// the check behind "no input of size N makes the engine hold much more than
// a few times N". The figures of the run go to stderr when the process ends.
class PiccoMemoria {
public:
    // Growth allowed for an input of n bytes: fattore * n + fisso.
    PiccoMemoria(std::size_t n, std::int64_t fattore, std::int64_t fisso)
        : n_(n), limite_(fattore * static_cast<std::int64_t>(n) + fisso) {
        if (!memoria::installata) {
            memoria::installata = true;
            __sanitizer_install_malloc_and_free_hooks(memoria::dopo_malloc, memoria::prima_di_free);
            std::atexit(riepilogo);
        }
        inizio_ = memoria::vivi;
        memoria::picco = inizio_;
    }

    // Call while the results of the measured call are still alive.
    void verifica_limite() {
        const std::int64_t crescita = memoria::picco - inizio_;
        if (crescita > massima_crescita()) {
            massima_crescita() = crescita;
            dimensione_del_massimo() = n_;
        }
        if (n_ >= 16384) {
            rapporto_massimo() = std::max(rapporto_massimo(), static_cast<double>(crescita) / static_cast<double>(n_));
        }
        if (crescita > limite_) {
            std::fprintf(stderr, "Memoria: %lld byte per un input di %zu byte (limite %lld)\n",
                         static_cast<long long>(crescita), n_, static_cast<long long>(limite_));
        }
        verifica(crescita <= limite_, "la memoria usata resta lineare nella dimensione dell'input");
    }

private:
    static std::int64_t& massima_crescita() {
        static std::int64_t v = 0;
        return v;
    }
    static std::size_t& dimensione_del_massimo() {
        static std::size_t v = 0;
        return v;
    }
    static double& rapporto_massimo() {
        static double v = 0;
        return v;
    }
    static void riepilogo() {
        std::fprintf(stderr,
                     "picco_memoria: %lld byte (input di %zu byte); "
                     "rapporto massimo per input da 16 KiB in su: %.1f\n",
                     static_cast<long long>(massima_crescita()), dimensione_del_massimo(), rapporto_massimo());
    }

    std::size_t n_;
    std::int64_t limite_;
    std::int64_t inizio_ = 0;
};

}  // namespace zomirel::fuzz
