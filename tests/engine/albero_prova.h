#pragma once
// Temporary trees of files for the tests of the walk, the analysis and the
// batch, and a guard that makes permission bits bind even for root.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zomirel::prova {

// A fresh folder under the system's temporary folder, removed with all its
// contents (permissions restored first) when the object goes.
class CartellaTemporanea {
public:
    CartellaTemporanea();
    ~CartellaTemporanea();
    CartellaTemporanea(const CartellaTemporanea&) = delete;
    CartellaTemporanea& operator=(const CartellaTemporanea&) = delete;

    const std::filesystem::path& percorso() const { return percorso_; }
    std::filesystem::path operator/(const std::string& rel) const { return percorso_ / rel; }

private:
    std::filesystem::path percorso_;
};

// Writes `contenuto` to `percorso`, creating its folders.
void scrivi(const std::filesystem::path& percorso, const std::vector<std::uint8_t>& contenuto);
void scrivi(const std::filesystem::path& percorso, std::string_view contenuto);
std::vector<std::uint8_t> leggi(const std::filesystem::path& percorso);

// Every file (not folder) under `radice` as a path relative to it, sorted.
std::vector<std::string> file_sotto(const std::filesystem::path& radice);

// While it lives, the calling thread works without the administrator's
// right to bypass file permissions, so a folder of mode 000 really is
// unreadable in tests run as root. Does nothing for other users.
class SenzaScavalcarePermessi {
public:
    SenzaScavalcarePermessi();
    ~SenzaScavalcarePermessi();
    SenzaScavalcarePermessi(const SenzaScavalcarePermessi&) = delete;
    SenzaScavalcarePermessi& operator=(const SenzaScavalcarePermessi&) = delete;

private:
    bool attivo_ = false;
    std::uint32_t efficaci_[2] = {0, 0};
};

}  // namespace zomirel::prova
