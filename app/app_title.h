#pragma once

#include <string>

namespace nimbrel {

// The file name without folder, cut before its first ".", every character after the first
// in lower case: "/opt/x/ABCDef.exe" gives "Abcdef". Works on UTF-8 for ASCII letters.
std::string MakeAppTitle(const std::string& executablePath);

} // namespace nimbrel
