#pragma once
// A fresh, empty folder for one test, removed with everything in it after.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace zomirel::prova {

class CartellaProva : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device caso;
        std::string nome = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : nome)
            if (c == '/') c = '_';  // parameterised tests carry "/" in their names
        cartella = std::filesystem::temp_directory_path() / ("zomirel_" + nome + "_" + std::to_string(caso()));
        std::filesystem::create_directories(cartella);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(cartella, ec);
    }

    static std::string leggi(const std::filesystem::path& file) {
        std::ifstream ingresso(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(ingresso), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path cartella;
};

}  // namespace zomirel::prova
