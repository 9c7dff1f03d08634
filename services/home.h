#pragma once
// The user's home folder (the profile folder on Windows), where the
// preferences file and the diagnostic log live.
#include <filesystem>

namespace zomirel {

// Resolved on first use and fixed for the rest of the process. Empty when
// the system names no home folder, so the files land in the working folder.
const std::filesystem::path& cartella_home() noexcept;

}  // namespace zomirel
