#pragma once
// The pieces of an extraction run that the window hands between its UI
// thread and the run's worker thread.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QString>

namespace zomirel {

// What a run works on, fixed on the UI thread when it starts and handed to
// the worker by value.
struct ParametriCorsa {
    std::string modo;  // "files", or "dir" for the folder
    std::vector<std::filesystem::path> files;
    std::filesystem::path cartella;
    std::string out_dir;  // "" for the engine's default beside the source
    bool copia_altri = true;
    bool verifica_integrita = false;
    bool estrai_pec = false;
    bool firme_separate = false;
    bool estrai_allegati = false;
    bool registro_fatture = false;
    // The run's own cancel flag, set on the UI thread.
    std::shared_ptr<const std::atomic<bool>> cancel_event;
};

// One progress step as the progress view shows it.
struct PassoAvanzamento {
    double frazione = 0;
    int percento = 0;  // frazione x 100, truncated
    QString nome;      // the base name of the file just done
};

// The step after file `i` of `totale` (from 1), whose relative path is `rel`;
// an empty batch counts as done.
PassoAvanzamento passo_avanzamento(std::size_t i, std::size_t totale, const std::string& rel);

// The worker thread of a run: started detached, so it never keeps the
// program alive, and waited for only when the window is about to go, since
// the worker reads the window's preferences and services.
class FineCorsa {
public:
    FineCorsa() = default;
    FineCorsa(const FineCorsa&) = delete;
    FineCorsa& operator=(const FineCorsa&) = delete;

    // Runs `corpo` on a new detached thread; throws std::system_error when
    // no thread can be made.
    void avvia(std::function<void()> corpo);
    // Blocks until the body of the last thread started has returned.
    void attendi() const;

private:
    struct Stato {
        std::mutex blocco;
        std::condition_variable finita;
        bool in_corso = false;
    };
    std::shared_ptr<Stato> stato_ = std::make_shared<Stato>();
};

}  // namespace zomirel
