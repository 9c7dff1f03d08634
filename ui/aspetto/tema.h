#pragma once
// The theme: named colours and the accent palette.
#include <array>
#include <string_view>

#include <QColor>

namespace zomirel {

// A colour for the light appearance and one for the dark; the window runs
// light, so only `chiaro` is shown.
struct CoppiaColori {
    std::string_view chiaro, scuro;
};

inline constexpr CoppiaColori BG{"#EFF3FF", "#07090F"};
inline constexpr CoppiaColori CARD{"#FFFFFF", "#0D0F1C"};
inline constexpr CoppiaColori CARD2{"#F4F7FF", "#131627"};
inline constexpr CoppiaColori CARD_B{"#D8E0F5", "#18192E"};
inline constexpr CoppiaColori TXT{"#1A1B2E", "#E2E6FF"};
inline constexpr CoppiaColori MUTED{"#9096B8", "#4E527A"};
inline constexpr CoppiaColori SOFT{"#EEF2FF", "#181B32"};
inline constexpr CoppiaColori SOFT_H{"#E2E8FF", "#1E2240"};
inline constexpr CoppiaColori FOOT_C{"#9BA3CC", "#3C4068"};
inline constexpr CoppiaColori PROG_BG{"#DDE5FF", "#151829"};

inline constexpr std::string_view OK_C = "#2A9D5C";
inline constexpr std::string_view ERR_C = "#D83A3A";
inline constexpr std::string_view SCRIPT_C = "#7AA3F7";

// An accent colour and the colour of a widget filled with it under the pointer.
struct CoppiaAccento {
    std::string_view colore, hover;
};

// The index into this palette is what the preference `accent` stores.
inline constexpr std::array<CoppiaAccento, 6> ACCENT_PALETTE{{
    {"#3D5CF5", "#3150E0"},
    {"#2DB87A", "#249A67"},
    {"#7B5CF5", "#6347E0"},
    {"#F56B2A", "#E05520"},
    {"#D63B78", "#BE2F65"},
    {"#0EA5C9", "#0B8EAD"},
}};

// "#RRGGBB" as an opaque colour; anything malformed gives opaque black.
QColor colore(std::string_view esadecimale);

}  // namespace zomirel
