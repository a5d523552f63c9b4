#include "base/text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

using namespace nimbrel;

// The two trims differ only in DEL: the settings file trims it as an ASCII control
// character, the city search keeps it as part of the typed text.
TEST(Text, TrimsTakeTheirOwnBytesFromBothEndsOnly)
{
    const struct
    {
        std::string text;
        std::string blanks;       // TrimBlanks
        std::string blanksAndDel; // TrimBlanksAndDel
    } cases[] = {
        {"", "", ""},
        {" \t\r\n", "", ""},
        {"  New York \t\r\n", "New York", "New York"},
        {"a  b", "a  b", "a  b"},
        {std::string("\0x\0", 3), "x", "x"},
        {"\x01\x1F Oslo\x7F", "Oslo\x7F", "Oslo"},
        {"\x7F key = v \x7F", "\x7F key = v \x7F", "key = v"},
        {"\xCC\xEE \xA0", "\xCC\xEE \xA0", "\xCC\xEE \xA0"}, // high bytes are text
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrimBlanks(c.text), c.blanks) << c.text;
        EXPECT_EQ(TrimBlanksAndDel(c.text), c.blanksAndDel) << c.text;
        EXPECT_EQ(IsBlankText(c.text), c.blanks.empty()) << c.text;
    }
}

TEST(Text, HexDigitValues)
{
    const std::string digits = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(HexDigitValue(digits[i]), i);
        EXPECT_EQ(HexDigitValue(static_cast<char>(std::toupper(digits[i]))), i);
    }
    for (const char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0', '\xB0'})
        EXPECT_EQ(HexDigitValue(c), -1) << static_cast<int>(c);
}

TEST(Text, SameIgnoringAsciiCaseFoldsOnlyAsciiLetters)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"New York", "new york", true},
        {"SAO PAULO", "Sao Paulo", true},
        {"", "", true},
        {"Oslo", "Oslo ", false},
        {"Oslo", "Osla", false},
        {"@[`{", "@[`{", true},
        {"@", "`", false}, // next to the letters, not letters
        {"[", "{", false},
        {"\xC3\x89vry", "\xC3\xA9vry", false}, // UTF-8 letters compare as bytes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameIgnoringAsciiCase(c.a, c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(SameIgnoringAsciiCase(c.b, c.a), c.same) << c.b << " / " << c.a;
    }
}
