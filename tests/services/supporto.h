#pragma once
// Helpers shared by the services tests. Linking supporto.cpp gives the test
// process a fresh, empty home folder before anything resolves it, so no
// test ever touches the user's own preferences or log.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/file_prova.h"

namespace zomirel::prova {

// Empties the temporary home folder, for tests that need a clean start.
void svuota_home();

// The lines of the log file, split at the platform's line terminator.
std::vector<std::string> righe_del_log();

// Sets an environment variable for the life of the object, then restores it.
class VariabileAmbiente {
public:
    VariabileAmbiente(std::string nome, const std::string& valore);
    ~VariabileAmbiente();
    VariabileAmbiente(const VariabileAmbiente&) = delete;
    VariabileAmbiente& operator=(const VariabileAmbiente&) = delete;

private:
    std::string nome_;
    bool c_era_ = false;
    std::string prima_;
};

}  // namespace zomirel::prova
