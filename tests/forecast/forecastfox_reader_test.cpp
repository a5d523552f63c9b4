#include "forecast/forecastfox_reader.h"
#include "forecast/reader_support.h"
#include "tests/forecast/test_support.h"

#include <gtest/gtest.h>

namespace nimbrel {
namespace {

using test::At;

class ForecastfoxReader : public testing::Test
{
protected:
    TReadContext Context() const { return {lang, names, At(2007, 1, 15, 16)}; }

    test::MapLang lang;
    TDateNames names = EnglishDateNames();
    TCityInfo city;
};

TEST(ForecastfoxHour, AmPmTexts)
{
    const struct
    {
        const char* text;
        int hour;
    } cases[] = {
        {"1am", 1},   {"12am", 0},  {"1pm", 13}, {"12pm", 12},
        {"11pm", 23}, {"noon", 12}, {"", 12},    {" 9 am", 9},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ForecastfoxHour(c.text), c.hour) << c.text;
    EXPECT_THROW(ForecastfoxHour("pm"), ReadError);
    EXPECT_THROW(ForecastfoxHour("x1am"), ReadError);
}

TEST_F(ForecastfoxReader, UrlWithoutClosingMarkerEndsTheRemoval)
{
    const std::string head = "<units>C</units><temperature>1</temperature><time>9:00</time>";
    const std::string trimmed = TrimForecastfoxDaily(
        head + "<forecast><url>a</url><day number=\"1\"><url>b</day></forecast>");
    EXPECT_EQ(trimmed, head + "<forecast><day number=\"1\"><url>b</day></forecast>");
}

TEST_F(ForecastfoxReader, UnreadableDatesAreDateFailures)
{
    std::string doc = test::ReadFixture("forecastfox_daily_metric.xml");
    std::string firstBroken = doc;
    firstBroken.replace(firstBroken.find("1/15/2007"), 9, "15.1.2007");
    TDailyReading r = ReadForecastfoxDaily(firstBroken, city, Context());
    EXPECT_EQ(r.Failure, TReadFailure::DateUnreadable);
    EXPECT_NE(city.XML.find("<forecast>"), std::string::npos); // stored before the failure

    std::string laterBroken = doc;
    laterBroken.replace(laterBroken.find("1/20/2007"), 9, "1/40/2007");
    r = ReadForecastfoxDaily(laterBroken, city, Context());
    EXPECT_EQ(r.Failure, TReadFailure::DateUnreadable);
    EXPECT_NE(r.Message.find("1/40/2007"), std::string::npos);
}

TEST_F(ForecastfoxReader, ImperialUnits)
{
    std::string doc = test::ReadFixture("forecastfox_daily_metric.xml");
    doc.replace(doc.find("<temp>C</temp>"), 14, "<temp>F</temp>");
    const TDailyReading r = ReadForecastfoxDaily(doc, city, Context());
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(r.Forecast.Days[0].TempText, "2°F/-5°F");
    EXPECT_EQ(r.Forecast.Days[0].WindText, "wnw 16 mph");
    EXPECT_EQ(r.Forecast.Days[0].ExtraText, "0.0 in");
    EXPECT_EQ(r.Forecast.Days[1].TempText, "-7°F"); // an empty high shows the low alone
}

// A temperature no weather has reads as N/A, not as the number it overflowed into.
TEST_F(ForecastfoxReader, TemperaturesOutOfEveryRangeReadAsNotAvailable)
{
    std::string doc = test::ReadFixture("forecastfox_daily_metric.xml");
    const std::size_t high = doc.find("<hightemperature>") + 17;
    doc.replace(high, doc.find("</hightemperature>", high) - high, "1e308");
    const std::size_t low = doc.find("<lowtemperature>") + 16;
    doc.replace(low, doc.find("</lowtemperature>", low) - low, "-1e308");
    const TDailyReading r = ReadForecastfoxDaily(doc, city, Context());
    ASSERT_TRUE(r.Ok()) << r.Message;
    EXPECT_EQ(r.Forecast.Days[0].TempText, "N/A°C/N/A°C");
}

TEST_F(ForecastfoxReader, TemperatureReplacesTheCachedValue)
{
    const std::string doc = test::ReadFixture("forecastfox_daily_metric.xml");
    ASSERT_TRUE(ReadForecastfoxDaily(doc, city, Context()).Ok());
    EXPECT_EQ(ReadForecastfoxTemperature("<temperature>4</temperature>", city), "4");
    EXPECT_NE(city.XML.find("<temperature>4</temperature>"), std::string::npos);
    EXPECT_EQ(city.XML.find("<temperature>-1</temperature>"), std::string::npos);
    EXPECT_EQ(ReadForecastfoxTemperature("<temperature>9", city), std::nullopt);
    EXPECT_NE(city.XML.find("<temperature>4</temperature>"), std::string::npos);
}

TEST_F(ForecastfoxReader, HourlyUnitsFromThePageOrTheRecord)
{
    const std::string page = test::ReadFixture("accu_hourly_metric.html");
    std::string imperial = page;
    for (std::size_t at; (at = imperial.find("&deg;&nbsp;C")) != std::string::npos;)
        imperial.replace(at, 12, "&deg;&nbsp;F");
    std::string neither = page;
    for (std::size_t at; (at = neither.find("&nbsp;C")) != std::string::npos;)
        neither.replace(at, 7, "");

    const struct
    {
        const std::string* page;
        const char* metricBefore;
        const char* metricAfter;
        const char* temp;
        const char* wind;
    } cases[] = {
        {&page, "0", "1", "-1°C", "NNW 14 kph"},    {&imperial, "1", "0", "-1°F", "NNW 14 mph"},
        {&neither, "0", "0", "-1°F", "NNW 14 mph"}, {&neither, "1", "1", "-1°C", "NNW 14 kph"},
        {&neither, "", "", "-1°C", "NNW 14 kph"},
    };
    for (const auto& c : cases) {
        TCityInfo record;
        record.HourlyRaw = *c.page;
        record.Metric = c.metricBefore;
        record.HourlyDay = "0";
        record.HourlyFromHour = "16";
        record.HourlyNow = At(2007, 1, 15);
        const THourlyReading r = ReadForecastfoxHourly(*c.page, record, Context());
        ASSERT_FALSE(r.Error) << *r.Error;
        EXPECT_EQ(record.Metric, c.metricAfter);
        EXPECT_EQ(r.Forecast.Hours[0].TempText, c.temp) << c.metricBefore;
        EXPECT_EQ(r.Forecast.Hours[0].WindText, c.wind) << c.metricBefore;
        EXPECT_TRUE(record.HourlyRaw.empty());
    }
}

TEST_F(ForecastfoxReader, HourlyErrorKeepsTheRowsBeforeIt)
{
    std::string page = test::ReadFixture("accu_hourly_metric.html");
    page.replace(page.find(">6pm<"), 5, ">xpm<");
    city.HourlyRaw = page;
    city.HourlyDay = "0";
    city.HourlyFromHour = "16";
    const THourlyReading r = ReadForecastfoxHourly(page, city, Context());
    ASSERT_TRUE(r.Error);
    EXPECT_EQ(r.Forecast.Hours[1].HourText, "17");
    EXPECT_EQ(r.Forecast.Hours[1].TempText, "-2°C");
    EXPECT_FALSE(r.Forecast.Hours[1].WindText); // the wind table is never reached
    EXPECT_FALSE(r.Forecast.Hours[2].Touched());
    EXPECT_FALSE(city.Hourly1.empty());
}

TEST_F(ForecastfoxReader, HourlyLanguageTexts)
{
    lang = test::MapLang{{"sTHourPick", "Выбор часа"},
                         {"sTxtLong07", "Облачно"},
                         {"sPrecip0%", "нет"},
                         {"sWindDirectionN", "С"},
                         {"sWindDirectionW", "Запад"}};
    const std::string page = test::ReadFixture("accu_hourly_metric.html");
    city.HourlyRaw = page;
    city.HourlyDay = "0";
    city.HourlyFromHour = "16";
    const THourlyReading r = ReadForecastfoxHourly(page, city, Context());
    ASSERT_FALSE(r.Error);
    EXPECT_EQ(r.Forecast.Hours[0].HourHint, "Выбор часа");
    EXPECT_EQ(r.Forecast.Hours[0].PictureHint, "Облачно");
    EXPECT_EQ(r.Forecast.Hours[0].PrecipText, "нет");
    EXPECT_EQ(r.Forecast.Hours[2].PrecipText, "10%");
    EXPECT_EQ(r.Forecast.Hours[0].WindText, "ССЗ 14 kph"); // first letters, case kept
}

} // namespace
} // namespace nimbrel
