#include "forecast/date_rules.h"
#include "tests/forecast/test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nimbrel {
namespace {

using test::At;

TEST(DateRules, EncodeAndDecodeAroundTheEpoch)
{
    EXPECT_EQ(At(1899, 12, 30), 0.0);
    EXPECT_EQ(At(1900, 1, 1), 2.0);
    EXPECT_EQ(At(2007, 1, 15), 39097.0);
    EXPECT_DOUBLE_EQ(At(2007, 1, 15, 18), 39097.75);
    TDateTimeParts parts;
    ASSERT_TRUE(DecodeDateTime(39097.75, parts));
    EXPECT_EQ(parts.Year, 2007);
    EXPECT_EQ(parts.Month, 1);
    EXPECT_EQ(parts.Day, 15);
    EXPECT_EQ(parts.Hour, 18);
    EXPECT_EQ(parts.DayOfWeek, 2); // Monday
    double t;
    EXPECT_FALSE(EncodeDateTime(2007, 2, 29, 0, 0, 0, t));
    EXPECT_FALSE(DecodeDateTime(1e300, parts));
    EXPECT_FALSE(DecodeDateTime(std::nan(""), parts));
}

TEST(DateRules, FormatForecastDateKnowsFourPatterns)
{
    const TDateNames names = EnglishDateNames();
    const double t = At(2007, 3, 5, 9, 7);
    const struct
    {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"DDDD, d MMMM", "Monday, 5 March"},
        {"h:nn, DDDD, d MMMM", "9:07, Monday, 5 March"},
        {"h:nn, DDDD, dd MMMM", "9:07, Monday, 05 March"},
        {"DDD dd MMM", "Mon 05 Mar"},
        {"dd.mm.yyyy", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatForecastDate(c.pattern, t, names), c.expected) << c.pattern;

    TDateNames dotted = names;
    dotted.TimeSeparator.assign(1, '.');
    EXPECT_EQ(FormatForecastDate("h:nn, DDDD, d MMMM", t, dotted), "9.07, Monday, 5 March");
}

TEST(DateRules, LanguageTextsReplaceLocaleNames)
{
    const test::MapLang lang{{"sLongDayNames1", "Воскресенье"}, {"sShortMonthNames3", "мар"}};
    const TDateNames names = LocalizedDateNames(EnglishDateNames(), lang);
    EXPECT_EQ(names.LongDayNames[1], "Воскресенье");
    EXPECT_EQ(names.LongDayNames[2], "Monday");
    EXPECT_EQ(names.ShortMonthNames[3], "мар");
    EXPECT_EQ(FormatForecastDate("DDD dd MMM", At(2007, 3, 4), names), "Sun 04 мар");
}

TEST(DateRules, TwoDigitYearWindow)
{
    const struct
    {
        int twoDigits;
        int current;
        int expected;
    } cases[] = {
        {7, 2007, 2007},  {7, 2024, 2007},  {74, 2024, 2074}, {75, 2024, 1975},
        {99, 2000, 1999}, {50, 2000, 2050}, {51, 2000, 1951}, {0, 1999, 2000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowYear(c.twoDigits, c.current), c.expected)
            << c.twoDigits << " " << c.current;
}

TEST(DateRules, UsDateTimeWithAmPm)
{
    const double now = At(2007, 6, 1);
    const struct
    {
        const char* text;
        bool ok;
        double expected;
    } cases[] = {
        {"1/15/07 9:50 AM ", true, At(2007, 1, 15, 9, 50)},
        {"1/15/07 12:05 AM ", true, At(2007, 1, 15, 0, 5)},
        {"1/15/07 12:05 PM ", true, At(2007, 1, 15, 12, 5)},
        {"1/15/07 1:05 PM ", true, At(2007, 1, 15, 13, 5)},
        {"12/31/2006 11:59:30 pm", true, At(2006, 12, 31, 23, 59, 30)},
        {"1/15/07 13:05 PM ", false, 0},
        {"1/15/07 9:50 ", false, 0},
        {"15.01.07 9:50 AM ", false, 0},
        {"2/30/07 9:50 AM ", false, 0},
        {"1/15/07 9:50 AM Local Time", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        double t = -1;
        ASSERT_EQ(ReadUsDateTime12(c.text, now, t), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(t, c.expected) << c.text;
        }
    }
    double t;
    ASSERT_TRUE(ReadUsDate(" 1/15/2007 ", now, t));
    EXPECT_EQ(t, At(2007, 1, 15));
    EXPECT_FALSE(ReadUsDate("1/15/2007 9:00", now, t));
    EXPECT_FALSE(ReadUsDate("13/1/2007", now, t));
}

} // namespace
} // namespace nimbrel
