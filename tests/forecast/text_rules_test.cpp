#include "forecast/forecast_model.h"
#include "forecast/icon_code_map.h"
#include "forecast/text_rules.h"
#include "tests/forecast/test_support.h"

#include <gtest/gtest.h>

namespace nimbrel {
namespace {

struct CopyCase
{
    const char* text;
    TPos start;
    TPos count;
    const char* expected;
};

TEST(TextRules, CopyClampsStartAndCount)
{
    const CopyCase cases[] = {
        {"abcdef", 2, 3, "bcd"}, {"abcdef", 0, 3, "abc"}, {"abcdef", -5, 2, "ab"},
        {"abcdef", 7, 1, ""},    {"abcdef", 6, 9, "f"},   {"abcdef", 3, 0, ""},
        {"abcdef", 3, -2, ""},   {"", 1, 1, ""},
    };
    for (const CopyCase& c : cases)
        EXPECT_EQ(Copy(c.text, c.start, c.count), c.expected) << c.text << " " << c.start;
}

TEST(TextRules, PosFromCountsFromOneAndGivesZeroWhenMissing)
{
    EXPECT_EQ(PosFrom("b", "abcb"), 2);
    EXPECT_EQ(PosFrom("b", "abcb", 3), 4);
    EXPECT_EQ(PosFrom("b", "abcb", 4), 4);
    EXPECT_EQ(PosFrom("b", "abcb", 5), 0);
    EXPECT_EQ(PosFrom("b", "abcb", -3), 2);
    EXPECT_EQ(PosFrom("x", "abcb"), 0);
    EXPECT_EQ(PosFrom("", "abcb"), 0);
}

struct MarkerCase
{
    const char* text;
    const char* expected;
};

TEST(TextRules, TagTextAtMissingMarkers)
{
    const MarkerCase cases[] = {
        {"xx<hi>25</hi>yy", "25"},  {"xx<hi>25 yy", ""}, // no closing marker
        {"</hi>xx<hi>25", ""},                           // closing before opening
        {"abcdefgh</hi>", "defgh"}, // no opening: from character 4 (its length)
        {"<hi></hi>", ""},          {"<hi>1</hi><hi>2</hi>", "1"}, // the first occurrence counts
    };
    for (const MarkerCase& c : cases)
        EXPECT_EQ(TagText(c.text, "<hi>", "</hi>"), c.expected) << c.text;
}

TEST(TextRules, TagTextAfterTakesTheNextCloseAfterTheOpening)
{
    EXPECT_EQ(TagTextAfter("</d>x<d a>1</d>", "<d ", "</d>"), "a>1");
    EXPECT_EQ(TagTextAfter("<d a>1", "<d ", "</d>"), "");
    // A missing opening marker starts at the position of its length.
    EXPECT_EQ(TagTextAfter("abcdefg</d>", "<d ", "</d>"), "cdefg");
}

struct ElementCase
{
    const char* text;
    TCloseSearch search;
    const char* expected;
};

TEST(TextRules, ElementCopyBothForms)
{
    const ElementCase cases[] = {
        {"a<e>1</e>b", TCloseSearch::FromStart, "<e>1</e>"},
        {"a<e>1</e>b", TCloseSearch::FromOpen, "<e>1</e>"},
        {"</e>a<e>1</e>", TCloseSearch::FromOpen, "<e>1</e>"},
        {"</e>a<e>1</e>", TCloseSearch::FromStart, ""},    // close before open
        {"xyz<e>1", TCloseSearch::FromOpen, ""},           // no close
        {"0123456789<e>1", TCloseSearch::FromStart, ""},   // no close: count 4 - p < 0
        {"a<e>123", TCloseSearch::FromStart, "<e"},        // no close: a short copy
        {"ab1</e>cd", TCloseSearch::FromOpen, "ab1</e>c"}, // no open: from the beginning
    };
    for (const ElementCase& c : cases)
        EXPECT_EQ(ElementCopy(c.text, "<e>", "</e>", c.search), c.expected) << c.text;
}

TEST(TextRules, CompactLines)
{
    const MarkerCase cases[] = {
        {"<a>\r\n   <b>", "<a><b>"},
        {"<a>\r\n text \r\n<b>\r\n\t<c>", "<a><b><c>"},
        {"<a>\r\n no tag follows", "<a>\r\n no tag follows"},
        {"<a>\n  <b>", "<a>\n  <b>"}, // a bare LF is not a line break here
        {"<a>x\r\n<b>", "<a>x\r\n<b>"},
    };
    for (const MarkerCase& c : cases)
        EXPECT_EQ(CompactLines(c.text), c.expected) << c.text;
}

TEST(TextRules, DropRangeRemovesComments)
{
    EXPECT_EQ(DropRange("one<!-- a -->two<!-- b -->three", "<!--", "-->"), "onetwothree");
    EXPECT_EQ(DropRange("one<!-- open", "<!--", "-->"), "one<!-- open");
    EXPECT_EQ(DropRange("a<url>x</url>b<url>y", "<url>", "</url>"), "ab<url>y");
    // A deletion that brings a new start together is found again.
    EXPECT_EQ(DropRange("<!<!--x-->--y-->z", "<!--", "-->"), "z");
}

TEST(TextRules, DropTailStripsAttributes)
{
    EXPECT_EQ(DropTail("<td class=\"a\" width=\"3\">1</td><td>2</td>", "<td ", ">"),
              "<td>1</td><td>2</td>");
    EXPECT_EQ(DropTail("<img 31x24/07.gif\" alt=\"\" width=\"31\">", ".gif\" ", ">"),
              "<img 31x24/07.gif\">");
    EXPECT_EQ(DropTail("<td class=a", "<td ", ">"), "<td class=a");
    // A head whose last character starts the stop would delete nothing forever: it ends.
    EXPECT_EQ(DropTail("x<td>y<td>", "<td>", ">"), "x<td>y<td>");
}

TEST(TextRules, DeleteAllIncludingJoinedOccurrences)
{
    EXPECT_EQ(DeleteAll("<hi>N/A</hi><s>N/A</s>", "N/A"), "<hi></hi><s></s>");
    EXPECT_EQ(DeleteAll("NN/A/A", "N/A"), "");
    EXPECT_EQ(DeleteChar("a\tb\t\tc", '\t'), "abc");
}

TEST(TextRules, WindFactorRoundsHalvesUp)
{
    const double kmhToMs = 1 / 3.6;
    const struct
    {
        const char* speed;
        double factor;
        const char* expected;
    } cases[] = {
        {"9", kmhToMs, "3"},
        {"18", kmhToMs, "5"},
        {"45", kmhToMs, "13"},
        {"27", kmhToMs, "8"},
        {"0", kmhToMs, "0"},
        {"calm", kmhToMs, "calm"},
        {"", kmhToMs, ""},
        {"12.5", kmhToMs, "12.5"},
        {"09", 1, "9"},
        {"-9", kmhToMs, "-2"},
        {"99999999999", 1, "99999999999"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApplyWindFactor(c.speed, c.factor), c.expected) << c.speed;
}

TEST(TextRules, TranslateWindDirection)
{
    const LangLookup builtIn{};
    EXPECT_EQ(TranslateWindDirection("NNW", TWindMode::Whole, builtIn), "nnw");
    EXPECT_EQ(TranslateWindDirection("NNW", TWindMode::First, builtIn), "NNW");

    const test::MapLang russian{{"sWindDirectionN", "С"},
                                {"sWindDirectionW", "З"},
                                {"sWindDirectionE", "Восток"},
                                {"sWindDirectionS", ""}};
    EXPECT_EQ(TranslateWindDirection("NW", TWindMode::Whole, russian), "сз");
    EXPECT_EQ(TranslateWindDirection("NE", TWindMode::Whole, russian), "свосток");
    EXPECT_EQ(TranslateWindDirection("NE", TWindMode::First, russian), "СВ");
    // An empty language text has no first character; the letter is kept.
    EXPECT_EQ(TranslateWindDirection("SW", TWindMode::First, russian), "SЗ");
    EXPECT_EQ(TranslateWindDirection("SW", TWindMode::Whole, russian), "з");
}

TEST(TextRules, LowerCaseOfLatinAndCyrillic)
{
    EXPECT_EQ(LowerCase("ABC xyz"), "abc xyz");
    EXPECT_EQ(LowerCase("СЕВЕР Ёж"), "север ёж");
    EXPECT_EQ(LowerCase("ÀÉÖ"), "àéö");
    EXPECT_EQ(LowerCase(std::string("A\xff\xc3") + "B"), std::string("a\xff\xc3") + "b");
}

TEST(TextRules, PictureHintUsesTheLanguageTextOfTheCode)
{
    const test::MapLang lang{{"sTxtLong07", "Облачно"}};
    EXPECT_EQ(PictureHint("07", "Cloudy", lang), "Облачно");
    EXPECT_EQ(PictureHint("12", "Rain", lang), "Rain");
}

TEST(TextRules, IconCodeMapHas49Entries)
{
    EXPECT_STREQ(IconCodeMap(0), "15");
    EXPECT_STREQ(IconCodeMap(5), "12");
    EXPECT_STREQ(IconCodeMap(19), "05");
    EXPECT_STREQ(IconCodeMap(32), "01");
    EXPECT_STREQ(IconCodeMap(44), "01");
    EXPECT_STREQ(IconCodeMap(48), "13");
    EXPECT_EQ(IconCodeMap(49), nullptr);
    EXPECT_EQ(IconCodeMap(-1), nullptr);
}

TEST(TextRules, PictureRelativePathNamesOnlyPlainCodes)
{
    EXPECT_EQ(PictureRelativePath(TPictureOrder::MakeLoad("07", "large")), "large/07.png");
    EXPECT_EQ(PictureRelativePath(TPictureOrder::MakeLoad("12", "small")), "small/12.png");
    EXPECT_EQ(PictureRelativePath(TPictureOrder::MakeLoad("", "large")), "");
    EXPECT_EQ(PictureRelativePath(TPictureOrder::MakeLoad("../../x", "large")), "");
    EXPECT_EQ(PictureRelativePath(TPictureOrder::MakeLoad("a\\b", "small")), "");
    EXPECT_EQ(PictureRelativePath(TPictureOrder::MakeClear()), "");
}

} // namespace
} // namespace nimbrel
