#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nimbrel {

// Language files hold UTF-8 text in memory. On disk they may come in UTF-16 LE (FF FE),
// UTF-16 BE (FE FF), UTF-8 (EF BB BF) or without a mark; they are always written back as
// UTF-16 LE with FF FE and CR LF after every line, the form older copies of the program read.
//
// Text without a mark that is valid UTF-8 is UTF-8. Anything else without a mark was written
// by the Windows program in its ANSI code page, which a UTF-8 locale does not name: see
// LegacyCharset.

// The 8-bit charset a language file without a mark is read in when its text is not UTF-8.
// An 8-bit locale (ru_RU.CP1251, ru_RU.KOI8-R) names its own codeset. A UTF-8 or ASCII
// locale names none, so the Windows ANSI code page of the locale's language is taken
// (ru, uk, bg... CP1251; de, fr... CP1252; pl, cs... CP1250...). Without a language
// (C, POSIX) or for a language that has no such page, CP1251: the code page of the
// program's own built-in language, and so of the language files made for it.
std::string LegacyCharset(const std::string& localeName, const std::string& codeset);
// The same for the running process: LC_CTYPE as set, else LC_ALL, LC_CTYPE or LANG from the
// environment when the process never chose a locale (or the named one is not installed).
std::string LocaleLegacyCharset();

struct DecodedLangText
{
    std::string Text;
    // False when some bytes had no character and became U+FFFD: such a file must not be
    // written back, or the original text would be destroyed.
    bool Lossless = true;
};

// The file's text as UTF-8, without the mark and cut at the first NUL. Bytes that do not
// decode become U+FFFD. legacyCharset names the encoding of a file without a mark whose
// text is not valid UTF-8; a UTF-8 or empty name leaves such bytes undecoded.
DecodedLangText DecodeLangFile(std::string_view bytes, const std::string& legacyCharset);

// UTF-16 code units without a mark as UTF-8. A lone surrogate becomes U+FFFD and an odd last
// byte is dropped; either clears Lossless. untilNul stops the text at the first U+0000.
DecodedLangText DecodeUtf16(std::string_view bytes, bool bigEndian, bool untilNul);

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

} // namespace nimbrel
