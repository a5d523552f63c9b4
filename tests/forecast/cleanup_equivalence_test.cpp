// The clean-ups run in one pass; these tests hold them to the literal rule "find the first,
// delete, repeat" on many small random texts, where overlapping and joined markers are common.

#include "forecast/text_rules.h"
#include "tests/forecast/literal_cleanups.h"

#include <gtest/gtest.h>

#include <random>

namespace nimbrel {
namespace {

using test::LiteralCompactLines;
using test::LiteralDropRange;
using test::LiteralDropTail;

std::string RandomText(std::mt19937& rng, std::string_view alphabet, std::size_t maxLength)
{
    std::uniform_int_distribution<std::size_t> length(0, maxLength);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string s(length(rng), ' ');
    for (char& c : s)
        c = alphabet[pick(rng)];
    return s;
}

TEST(CleanupEquivalence, CompactLines)
{
    std::mt19937 rng(1);
    for (int i = 0; i < 20000; ++i) {
        const std::string text = RandomText(rng, "<>\r\na ", 30);
        ASSERT_EQ(CompactLines(text), LiteralCompactLines(text)) << testing::PrintToString(text);
    }
}

TEST(CleanupEquivalence, DropTailWithTheReadersMarkers)
{
    std::mt19937 rng(2);
    for (int i = 0; i < 20000; ++i) {
        const std::string text = RandomText(rng, "<td >x", 30);
        ASSERT_EQ(DropTail(text, "<td ", ">"), LiteralDropTail(text, "<td ", ">")) << text;
    }
}

TEST(CleanupEquivalence, DropRangeWithTheReadersMarkers)
{
    std::mt19937 rng(3);
    for (int i = 0; i < 20000; ++i) {
        const std::string text = RandomText(rng, "<!->x", 30);
        ASSERT_EQ(DropRange(text, "<!--", "-->"), LiteralDropRange(text, "<!--", "-->")) << text;
        const std::string na = RandomText(rng, "N/A", 20);
        ASSERT_EQ(DeleteAll(na, "N/A"), LiteralDropRange(na, "N/A", "N/A")) << na;
    }
}

// Any markers, also ones that overlap themselves and each other.
TEST(CleanupEquivalence, AnyMarkers)
{
    std::mt19937 rng(4);
    for (int i = 0; i < 60000; ++i) {
        const std::string text = RandomText(rng, "abc", 24);
        std::string first = RandomText(rng, "abc", 4);
        std::string second = RandomText(rng, "abc", 3);
        ASSERT_EQ(DropRange(text, first, second), LiteralDropRange(text, first, second))
            << text << " | " << first << " | " << second;
        ASSERT_EQ(DropTail(text, first, second), LiteralDropTail(text, first, second))
            << text << " | " << first << " | " << second;
    }
}

} // namespace
} // namespace nimbrel
