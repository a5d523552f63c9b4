#pragma once

#include <string>

namespace nimbrel {

// The picture code for each XOAP icon number 0 to 48; the picture packs are named by these
// two-digit codes. Numbers outside the table have no code.
inline constexpr int kIconCodeCount = 49;
const char* IconCodeMap(int iconNumber); // nullptr outside 0 to 48

} // namespace nimbrel
