#pragma once
// Constants shared by the engine, the reports and the interface.
#include <array>
#include <string_view>

namespace zomirel {

// Extensions that mark a signed file, lower case; names are compared lower-cased.
inline constexpr std::array<std::string_view, 3> SIGNED_EXTS{".p7m", ".m7m", ".tsd"};

// Default output folder, created in the root of a batch and never read as input.
inline constexpr std::string_view OUTPUT_DIR_NAME = "ZoMirel_Estratti";

// The program's version.
inline constexpr std::string_view VERSION = "1.6.4";

}  // namespace zomirel
