#pragma once

#include <cstdint>

namespace nimbrel {

// Colours hold red in the low byte, then green, then blue, as the settings file stores them.
using TColor = std::uint32_t;

// The look a settings file starts with when it has no [Icon] or [Hint] values.
constexpr TColor kIconTextColor = 8404992;  // red 0, green 64, blue 128
constexpr TColor kIconBackColor = 13628410; // red 250, green 243, blue 207
constexpr TColor kHintTextColor = 6176512;  // red 0, green 63, blue 94
constexpr TColor kHintBackColor = 13303807; // red 255, green 255, blue 202
constexpr TColor kHintTopColor1 = 7721192;  // red 232, green 208, blue 117
constexpr TColor kHintTopColor2 = 13628410; // red 250, green 243, blue 207

// The settings dialog's default look gives the icon other colours than a new file:
// pale yellow on blue.
constexpr TColor kDefaultLookIconTextColor = 12581887; // red 255, green 251, blue 191
constexpr TColor kDefaultLookIconBackColor = 9723664;  // red 16, green 95, blue 148

// The frame drawn around the tray icon's picture: navy.
constexpr TColor kIconFrameColor = 8388608; // red 0, green 0, blue 128

// The greeting flashes the icon's background between these two.
constexpr TColor kGreetingFlashColor1 = kDefaultLookIconBackColor;
constexpr TColor kGreetingFlashColor2 = 128; // red 128

// The About window and the greeting.
constexpr TColor kDialogFrameColor = 13421772; // grey 204: frames and rules
constexpr TColor kDialogPaleColor = 15658734;  // grey 238: text and fills over the pictures
constexpr TColor kDialogHeaderColor = 26367;   // red 255, green 102, blue 0

} // namespace nimbrel
