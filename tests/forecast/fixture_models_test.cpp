// The readers on the sample documents, compared as whole models with the models that
// make_fixtures.py works out from its own day tables; and the trimmed copies read again.

#include "forecast/forecast_readers.h"
#include "tests/forecast/test_support.h"
#include "tools/nimbrel_read/model_json.h"

#include <gtest/gtest.h>

namespace nimbrel {
namespace {

using test::At;

struct FixtureCase
{
    const char* site;
    bool hourly;
    const char* document;
    const char* expected;
    double now;
    double hourlyNow;
    const char* day;
    const char* from;
};

class FixtureModels : public testing::TestWithParam<FixtureCase>
{
protected:
    TCityInfo NewCity() const
    {
        const FixtureCase& c = GetParam();
        TCityInfo city;
        city.Site = c.site;
        city.HourlyNow = c.hourlyNow;
        city.HourlyDay = c.day;
        city.HourlyFromHour = c.from;
        return city;
    }
    TReadContext Context() const { return {lang, names, GetParam().now}; }

    nlohmann::json Read(const std::string& document, TCityInfo& city) const
    {
        if (GetParam().hourly) {
            city.HourlyRaw = document;
            return HourlyJson(*ReadHourly(document, city, Context()));
        }
        const TDailyReading reading = *ReadDaily(document, city, Context());
        EXPECT_TRUE(reading.Ok()) << reading.Message;
        return DailyJson(reading.Forecast);
    }

    const LangLookup lang{};
    const TDateNames names = EnglishDateNames();
};

TEST_P(FixtureModels, ReadsTheExpectedModel)
{
    TCityInfo city = NewCity();
    const nlohmann::json expected =
        nlohmann::json::parse(test::ReadFixture(std::string("expected/") + GetParam().expected));
    EXPECT_EQ(Read(test::ReadFixture(GetParam().document), city), expected);
}

TEST_P(FixtureModels, ReadingTheTrimmedCopyAgainGivesTheSameModel)
{
    TCityInfo city = NewCity();
    const nlohmann::json first = Read(test::ReadFixture(GetParam().document), city);

    TCityInfo cached = NewCity();
    nlohmann::json second;
    if (GetParam().hourly) {
        // As after a restart: the downloaded page is gone, the condensed tables remain.
        cached.Hourly1 = city.Hourly1;
        cached.Hourly2 = city.Hourly2;
        cached.Metric = city.Metric;
        second = HourlyJson(*ReadHourly("", cached, Context()));
        EXPECT_EQ(cached.Hourly1, city.Hourly1);
        EXPECT_EQ(cached.Metric, city.Metric);
    } else {
        second = Read(city.XML, cached);
        EXPECT_EQ(cached.XML, city.XML); // trimming a trimmed document changes nothing
    }
    EXPECT_EQ(second, first);
}

const FixtureCase kFixtures[] = {
    {"W", false, "xoap_daily_metric.xml", "xoap_daily_metric.json", At(2007, 1, 15, 10), 0, "0",
     "0"},
    {"W", false, "xoap_daily_imperial.xml", "xoap_daily_imperial.json", At(2007, 3, 4, 16, 30), 0,
     "0", "0"},
    {"W", true, "xoap_hourly_metric.xml", "xoap_hourly_metric.json", At(2007, 1, 15, 15, 20),
     At(2007, 1, 15, 15, 16), "0", "16"},
    {"A", false, "forecastfox_daily_metric.xml", "forecastfox_daily_metric.json",
     At(2007, 1, 15, 16), 0, "0", "0"},
    {"A", true, "accu_hourly_metric.html", "accu_hourly_metric.json", At(2007, 1, 15, 16),
     At(2007, 1, 15), "0", "16"},
};

INSTANTIATE_TEST_SUITE_P(Documents, FixtureModels, testing::ValuesIn(kFixtures),
                         [](const testing::TestParamInfo<FixtureCase>& info) {
                             std::string name = info.param.document;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
} // namespace nimbrel
