#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nimbrel {

// Language files hold UTF-8 text in memory. On disk they may come in UTF-16 LE (FF FE),
// UTF-16 BE (FE FF), UTF-8 (EF BB BF) or, without a mark, the locale's 8-bit encoding;
// they are always written back as UTF-16 LE with FF FE and CR LF after every line, the
// form older copies of the program read.

// The locale's 8-bit encoding (nl_langinfo(CODESET)), as iconv names it.
std::string LocaleEightBitCharset();

// The file's text as UTF-8, without the mark and cut at the first NUL. Bytes that do not
// decode become U+FFFD. eightBitCharset names the encoding of a file without a mark; an
// empty name, or plain ASCII (the "C" locale), reads such a file as UTF-8.
std::string DecodeLangText(std::string_view bytes, const std::string& eightBitCharset);

// Lines end at CR LF, a lone CR, a lone LF or U+2028. A line end at the very end of the
// text does not start another line.
std::vector<std::string> SplitLangLines(std::string_view text);

// FF FE and every line in UTF-16 LE followed by CR LF.
std::string EncodeLangLines(const std::vector<std::string>& lines);

// Code points of UTF-8 text; a byte that starts no valid sequence gives U+FFFD.
std::u32string Utf8ToUtf32(std::string_view text);
void AppendUtf8(std::string& out, char32_t c);

// Letter case folded for name comparison: Latin, Greek, Cyrillic and Armenian letters
// compare without regard to case; other characters compare as they are.
char32_t FoldCase(char32_t c);
std::u32string FoldName(std::string_view text);

// Empty or only characters up to and including the blank.
bool IsBlankText(std::string_view text);

} // namespace nimbrel
