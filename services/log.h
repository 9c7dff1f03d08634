#pragma once
// The diagnostic log: dated lines appended to ".zomirel.log" in the home folder.
#include <filesystem>
#include <string_view>

namespace zomirel {

// The log file's full path, fixed when first asked for.
const std::filesystem::path& LOG_PATH();

// Appends one entry "[YYYY-mm-dd HH:MM:SS] messaggio" with the platform's
// line end. Callable from any thread at any time; never fails.
void _log(std::string_view messaggio) noexcept;

}  // namespace zomirel
