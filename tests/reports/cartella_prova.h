#pragma once
// A fresh, empty folder for each test, removed with everything in it after.
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/cartella_temporanea.h"
#include "tests/support/file_prova.h"

namespace zomirel::prova {

class CartellaProva : public ::testing::Test {
protected:
    CartellaTemporanea temporanea_{"zomirel-report-"};
    const std::filesystem::path cartella = temporanea_.percorso();
};

}  // namespace zomirel::prova
