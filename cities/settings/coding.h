#pragma once

#include <string>
#include <string_view>

namespace nimbrel {

// The additive byte cipher that keeps ProxyPassword from being readable at a glance in
// data.ini. It is not encryption: the key is built into the program.
std::string Scramble(std::string_view password);
std::string Unscramble(std::string_view scrambled);

// The ProxyPassword value as stored: the scrambled bytes as they are, unless they hold a
// CR or LF, begin or end with a byte the file's trimming removes, or begin with "#"; those
// (possible only for passwords with bytes above 127) are stored as "#X" and the scrambled
// bytes in hexadecimal, so they stay on their line and keep their edges. A plain scrambled
// value never begins with "#", so the two forms cannot be confused.
std::string PasswordToFileValue(std::string_view password);
std::string PasswordFromFileValue(std::string_view value);

} // namespace nimbrel
