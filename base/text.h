#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nimbrel {

// Small byte-text helpers shared by every part of the program. Texts are 8-bit or UTF-8;
// only ASCII bytes have a meaning here, bytes above 127 are always text.

// A blank or an ASCII control character below it (every byte up to 0x20).
inline bool IsBlankByte(unsigned char c)
{
    return c <= 0x20;
}

// As IsBlankByte, and DEL (0x7F) too: every ASCII control character.
inline bool IsBlankOrDelByte(unsigned char c)
{
    return IsBlankByte(c) || c == 0x7F;
}

// The text without the IsBlankByte bytes at both ends.
std::string_view TrimBlanks(std::string_view text);

// The text without the IsBlankOrDelByte bytes at both ends.
std::string_view TrimBlanksAndDel(std::string_view text);

// Empty or only IsBlankByte bytes.
bool IsBlankText(std::string_view text);

// Every occurrence of from replaced by to, left to right, without looking at the replaced text.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// Texts taken apart by plain search count positions in bytes from 1, with 0 for "not found",
// so that arithmetic on missing markers gives the same texts everywhere.
using TPos = std::ptrdiff_t;

// First position of marker at or after from (1 or less: from the beginning); 0 when not found
// or when marker is empty.
TPos PosFrom(std::string_view marker, std::string_view text, TPos from = 1);

// Up to count bytes from position start, as a view into text: a start below 1 is taken as 1;
// past the end, or a count of 0 or less, gives the empty text; the copy stops at the end.
std::string_view CopyView(std::string_view text, TPos start, TPos count);

// Equal but for the case of ASCII letters; other bytes compare as they are.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b);

// 0..15 for a hexadecimal digit of either case, -1 for anything else.
int HexDigitValue(char c);

} // namespace nimbrel
