#pragma once
// The tests' temporary folders.
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/utf8_percorsi.h"

namespace zomirel::prova {

// A fresh, empty folder in the system's temporary folder, named
// `prefisso` and random characters; removed with all it holds (folders a
// test left closed are opened first) when the object goes.
class CartellaTemporanea {
public:
    explicit CartellaTemporanea(std::string_view prefisso = "zomirel-prova-");
    ~CartellaTemporanea();
    CartellaTemporanea(const CartellaTemporanea&) = delete;
    CartellaTemporanea& operator=(const CartellaTemporanea&) = delete;

    const std::filesystem::path& percorso() const { return percorso_; }
    // A path inside the folder, with the system's separators as the program
    // writes them; `rel` as text is UTF-8 on every system.
    std::filesystem::path operator/(const std::filesystem::path& rel) const {
        return (percorso_ / rel).make_preferred();
    }
    std::filesystem::path operator/(const std::string& rel) const { return *this / percorso_da_testo(rel); }
    std::filesystem::path operator/(const char* rel) const { return *this / percorso_da_testo(rel); }

    // Creates the file `rel` (and its folders); returns its path.
    std::filesystem::path file(const std::string& rel, std::string_view contenuto = "x") const;
    // Creates the folder `rel` (and those above it); returns its path.
    std::filesystem::path cartella(const std::string& rel) const;

private:
    std::filesystem::path percorso_;
};

}  // namespace zomirel::prova
