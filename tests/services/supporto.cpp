#include "tests/services/supporto.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

#include "services/home.h"
#include "services/log.h"

namespace zomirel::prova {
namespace {

// Made during static initialisation, before main and so before the first
// use of cartella_home(); removed when the process ends.
struct HomeTemporanea {
    std::filesystem::path cartella;

    HomeTemporanea() {
        std::string modello = (std::filesystem::temp_directory_path() / "zomirel-home-XXXXXX").string();
        if (mkdtemp(modello.data()) == nullptr) {
            std::abort();
        }
        cartella = modello;
        setenv("HOME", modello.c_str(), 1);
    }
    ~HomeTemporanea() {
        std::error_code errore;
        std::filesystem::remove_all(cartella, errore);
    }
};

const HomeTemporanea home_temporanea;

}  // namespace

std::string leggi(const std::filesystem::path& file) {
    std::ifstream ingresso(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(ingresso), std::istreambuf_iterator<char>()};
}

void scrivi(const std::filesystem::path& file, std::string_view contenuto) {
    std::ofstream uscita(file, std::ios::binary | std::ios::trunc);
    uscita.write(contenuto.data(), static_cast<std::streamsize>(contenuto.size()));
    if (!uscita) {
        throw std::runtime_error("scrittura fallita: " + file.string());
    }
}

void svuota_home() {
    if (cartella_home() != home_temporanea.cartella) {
        std::abort();  // never empty anything but the test's own folder
    }
    for (const auto& voce : std::filesystem::directory_iterator(home_temporanea.cartella)) {
        std::filesystem::remove_all(voce.path());
    }
}

std::vector<std::string> righe_del_log() {
    std::istringstream testo(leggi(LOG_PATH()));
    std::vector<std::string> righe;
    for (std::string riga; std::getline(testo, riga);) {
        righe.push_back(riga);
    }
    return righe;
}

VariabileAmbiente::VariabileAmbiente(std::string nome, const std::string& valore) : nome_(std::move(nome)) {
    if (const char* attuale = std::getenv(nome_.c_str())) {
        c_era_ = true;
        prima_ = attuale;
    }
    setenv(nome_.c_str(), valore.c_str(), 1);
}

VariabileAmbiente::~VariabileAmbiente() {
    if (c_era_) {
        setenv(nome_.c_str(), prima_.c_str(), 1);
    } else {
        unsetenv(nome_.c_str());
    }
}

}  // namespace zomirel::prova
