#include "base/value_escaping.h"

#include <gtest/gtest.h>

#include <random>

namespace nimbrel {
namespace {

// The rule older files and language files were written with, as a reference.
std::string ReplaceAllReference(const std::string& text, const std::string& from,
                                const std::string& to)
{
    std::string result;
    std::size_t pos = 0;
    for (std::size_t at; (at = text.find(from, pos)) != std::string::npos; pos = at + from.size())
        result += text.substr(pos, at - pos) + to;
    return result + text.substr(pos);
}
std::string OldEscape(const std::string& text)
{
    return ReplaceAllReference(ReplaceAllReference(text, "\r\n", "#13#10"), "=", "#61");
}
std::string OldUnescape(const std::string& text)
{
    return ReplaceAllReference(ReplaceAllReference(text, "#61", "="), "#13#10", "\r\n");
}

struct EscapeCase
{
    std::string Plain;
    std::string Escaped;
};

TEST(ValueEscapingTest, EscapesAndComesBack)
{
    const EscapeCase cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"a=b", "a#61b"},
        {"First\r\nSecond", "First#13#10Second"},
        {"<a x=\"1\">\r\n</a>\r\n", "<a x#61\"1\">#13#10</a>#13#10"},
        {"==\r\n\r\n", "#61#61#13#10#13#10"},
        {"lf\nonly\n", "lf=0Aonly=0A"},
        {"cr\ronly", "cr=0Donly"},
        {"\r", "=0D"},
        {"\n", "=0A"},
        {"\r\r\n", "=0D#13#10"},
        {"\n\r", "=0A=0D"},
        {"\r\n\n\r\r\n", "#13#10=0A=0D#13#10"},
        {"=\n=", "#61=0A#61"},
        {"\xC0\xFF\t\x01", "\xC0\xFF\t\x01"},
    };
    for (const EscapeCase& c : cases) {
        const std::string escaped = EscapeValue(c.Plain);
        EXPECT_EQ(escaped, c.Escaped);
        EXPECT_EQ(escaped.find_first_of("\r\n"), std::string::npos);
        EXPECT_EQ(UnescapeValue(escaped), c.Plain) << c.Escaped;
    }
}

TEST(ValueEscapingTest, ReadsStoredTextLeftToRightWithoutRescanning)
{
    const EscapeCase cases[] = {
        {"a=b", "a#61b"},
        {"=61", "#6161"},
        {"#6=1", "#6#611"},
        {"\r\n#10", "#13#10#10"},
        {"#13\r\n", "#13#13#10"},
        {"#13=10", "#13#6110"}, // "#61" goes first, so no "#13#10" appears
        {"\r=", "=0D#61"},
        {"=0", "#610"},
        {"a=b=0", "a=b=0"}, // a hand-typed "=" that is no escape stays
    };
    for (const EscapeCase& c : cases)
        EXPECT_EQ(UnescapeValue(c.Escaped), c.Plain) << c.Escaped;
}

TEST(ValueEscapingTest, TextHoldingTheEscapesThemselvesReadsBackEscaped)
{
    // Kept from the old rule: a stored "#61" always reads as "=".
    EXPECT_EQ(UnescapeValue(EscapeValue("x #61 y")), "x = y");
    EXPECT_EQ(UnescapeValue(EscapeValue("#13#10")), "\r\n");
}

TEST(ValueEscapingTest, StaysCompatibleWithTheOldRule)
{
    // Over random texts: where the old rule applies (no lone CR or LF) we write the same, and
    // everything the old rule can have written (no "=" in it) reads the same.
    std::mt19937 random(12345);
    const std::string pieces[] = {"a", "=",   "#",      "1",    "3",   "6",   "0", "D",
                                  "A", "#61", "#13#10", "\r\n", "=0D", "=0A", " "};
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 12);
        for (int i = 0; i < length; ++i)
            text += pieces[random() % std::size(pieces)];
        EXPECT_EQ(EscapeValue(text), OldEscape(text)) << text;
        const std::string stored = OldEscape(text);
        EXPECT_EQ(UnescapeValue(stored), OldUnescape(stored)) << stored;
    }
}

TEST(ValueEscapingTest, ReadingMatchesTheThreeStepsInOrder)
{
    std::mt19937 random(4242);
    const std::string pieces[] = {"=",   "#",      "0",   "1",   "3",  "6",  "D",  "A",
                                  "#61", "#13#10", "=0D", "=0A", "#1", "#6", "=0", "x"};
    for (int round = 0; round < 50000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 10);
        for (int i = 0; i < length; ++i)
            text += pieces[random() % std::size(pieces)];
        const std::string threeSteps =
            OldUnescape(ReplaceAllReference(ReplaceAllReference(text, "=0D", "\r"), "=0A", "\n"));
        ASSERT_EQ(UnescapeValue(text), threeSteps) << text;
    }
}

TEST(ValueEscapingTest, AnyTextWithoutEscapesComesBackUnchanged)
{
    std::mt19937 random(777);
    const char bytes[] = {'a', '=', '\r', '\n', '0', 'D', 'A', '1', '3', '6', ' ', '\xFF'};
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 16);
        for (int i = 0; i < length; ++i)
            text += bytes[random() % std::size(bytes)];
        const std::string escaped = EscapeValue(text);
        ASSERT_EQ(escaped.find_first_of("\r\n"), std::string::npos) << text;
        ASSERT_EQ(UnescapeValue(escaped), text) << escaped;
    }
}

} // namespace
} // namespace nimbrel
