#include "forecast/forecast_readers.h"
#include "forecast/reader_support.h"
#include "forecast/xoap_reader.h"
#include "lang/program_texts.h"
#include "tests/forecast/test_support.h"

#include <gtest/gtest.h>

namespace nimbrel {
namespace {

using test::At;

struct XoapDay
{
    std::string Hi = "5";
    std::string Low = "1";
    std::string DayIcon = "26";
    std::string DayText = "Cloudy";
    std::string Speed = "18";
    std::string Direction = "NW";
    std::string NightIcon = "27";
    std::string Humidity = "70";
};

// A small daily document of the XOAP shape, on one line per element.
std::string XoapDocument(const std::string& unit, const std::string& lsup, XoapDay day = {})
{
    std::string doc = "<weather>\r\n<head>\r\n  <ut>" + unit +
                      "</ut>\r\n</head>\r\n<cc>\r\n  <lsup>" + lsup +
                      "</lsup>\r\n  <tmp>-3</tmp>\r\n</cc>\r\n<dayf>\r\n";
    for (int n = 0; n <= 8; ++n)
        doc += "<day d=\"" + std::to_string(n) + "\" t=\"Day\">\r\n  <hi>" + day.Hi + "</hi><low>" +
               day.Low + "</low>\r\n  <part p=\"d\"><icon>" + day.DayIcon + "</icon><t>" +
               day.DayText + "</t><wind><s>" + day.Speed + "</s><t>" + day.Direction +
               "</t></wind><ppcp>30</ppcp><hmid>" + day.Humidity +
               "</hmid></part>\r\n  <part p=\"n\"><icon>" + day.NightIcon +
               "</icon><t>Night</t></part>\r\n</day>\r\n";
    return doc + "</dayf>\r\n</weather>\r\n";
}

class XoapReader : public testing::Test
{
protected:
    TDailyReading Daily(const std::string& doc)
    {
        city.Site = "W";
        return ReadXoapDaily(doc, city, {lang, names, At(2007, 1, 15, 10), texts});
    }
    THourlyReading Hourly(const std::string& doc)
    {
        return ReadXoapHourly(doc, city, {lang, names, At(2007, 1, 15, 10), texts});
    }

    test::MapLang lang;
    ProgramTexts texts;
    TDateNames names = EnglishDateNames();
    TCityInfo city;
};

TEST_F(XoapReader, UnitsFollowTheUnitMarker)
{
    const struct
    {
        const char* unit;
        const char* temp;
        const char* wind;
    } cases[] = {
        {"C", "5°C/1°C", "nw 5 m/s"},
        {"F", "5°F/1°F", "nw 18 mph"},
        {"", "5°F/1°F", "nw 18 mph"},
        {"c", "5°F/1°F", "nw 18 mph"},
    };
    for (const auto& c : cases) {
        const TDailyReading r = Daily(XoapDocument(c.unit, "1/15/07 9:50 AM Local Time"));
        ASSERT_TRUE(r.Ok()) << c.unit;
        EXPECT_EQ(r.Forecast.Days[0].TempText, c.temp) << c.unit;
        EXPECT_EQ(r.Forecast.Days[0].WindText, c.wind) << c.unit;
    }
}

// Numbers no weather has (an overflow upstream, a broken answer) read as N/A, not as the
// number they were rounded or cut into; ordinary extremes stay.
TEST_F(XoapReader, NumbersOutOfEveryRangeReadAsNotAvailable)
{
    const struct
    {
        const char* hi;
        const char* low;
        const char* humidity;
        const char* temp;
        const char* extra;
    } cases[] = {
        {"1e308", "-1e308", "1e9", "N/A°C/N/A°C", "Humidity N/A %"},
        {"inf", "nan", "-1", "N/A°C/N/A°C", "Humidity N/A %"},
        {"1e400", "-151", "101", "N/A°C/N/A°C", "Humidity N/A %"},
        {"56", "-89", "100", "56°C/-89°C", "Humidity 100 %"},
        {"N/A", "", "0", "°C/°C", "Humidity 0 %"},
    };
    texts.sTHumidity = "Humidity";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hi);
        XoapDay day;
        day.Hi = c.hi;
        day.Low = c.low;
        day.Humidity = c.humidity;
        const TDailyReading r = Daily(XoapDocument("C", "1/15/07 9:50 AM Local Time", day));
        ASSERT_TRUE(r.Ok()) << r.Message;
        EXPECT_EQ(r.Forecast.Days[0].TempText, c.temp);
        EXPECT_EQ(r.Forecast.Days[0].ExtraText, c.extra);
    }
    std::string cached = "<cc><tmp>3</tmp></cc>";
    EXPECT_EQ(ReadCurrentTemperature("<tmp>-1e308</tmp>", cached, "<tmp>", "</tmp>"), "N/A");
}

TEST_F(XoapReader, HeaderAndCaptionsCountFromTheLastUpdate)
{
    const TDailyReading r = Daily(XoapDocument("C", "1/15/07 9:50 AM and more words"));
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(r.Forecast.Header, "На 9:50, Monday, 15 January");
    EXPECT_EQ(r.Forecast.Days[0].Caption, "Mon 15 Jan");
    EXPECT_EQ(r.Forecast.Days[8].Caption, "Tue 23 Jan");
    EXPECT_EQ(r.Forecast.Days[0].PrecipText, "precip. 30%");
    EXPECT_EQ(r.Forecast.Days[0].ExtraText, "вл. 70 %");
}

TEST_F(XoapReader, LanguageTextsReachEveryLine)
{
    texts.sTOn = "On";
    texts.sTHumidity = "hum.";
    lang = test::MapLang{
        {"sStormProbability", "prob."},   {"sWindSpeedM", "mps"},   {"sGradM", "C"},
        {"sWindDirectionN", "С"},         {"sWindDirectionW", "З"}, {"sTxtLong07", "Облачно"},
        {"sLongDayNames2", "Понедельник"}};
    const TDailyReading r = Daily(XoapDocument("C", "1/15/07 9:50 AM "));
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(r.Forecast.Header, "On 9:50, Понедельник, 15 January");
    const TDayForecast& d = r.Forecast.Days[0];
    EXPECT_EQ(d.TempText, "5C/1C");
    EXPECT_EQ(d.WindText, "сз 5 mps");
    EXPECT_EQ(d.PrecipText, "prob. 30%");
    EXPECT_EQ(d.ExtraText, "hum. 70 %");
    EXPECT_EQ(d.DayHint, "Облачно");
    EXPECT_EQ(d.NightHint, "Night");
}

TEST_F(XoapReader, PicturesOfTheParts)
{
    const struct
    {
        const char* icon;
        TPictureOrder expected;
        const char* hint;
    } cases[] = {
        {"26", TPictureOrder::MakeLoad("07", "large"), "Cloudy"},
        {"0", TPictureOrder::MakeLoad("15", "large"), "Cloudy"},
        {"na", TPictureOrder::MakeClear(), ""},
        {"-", TPictureOrder::MakeClear(), ""},
        {"", TPictureOrder::MakeClear(), ""},
        // Outside the table: no picture rather than a wrong one.
        {"49", TPictureOrder::MakeClear(), ""},
        {"-1", TPictureOrder::MakeClear(), ""},
    };
    for (const auto& c : cases) {
        XoapDay day;
        day.DayIcon = c.icon;
        const TDailyReading r = Daily(XoapDocument("C", "1/15/07 9:50 AM ", day));
        ASSERT_TRUE(r.Ok()) << c.icon;
        EXPECT_EQ(r.Forecast.Days[3].DayPicture, c.expected) << c.icon;
        EXPECT_EQ(r.Forecast.Days[3].DayHint, c.hint) << c.icon;
        EXPECT_EQ(r.Forecast.Days[3].NightPicture, TPictureOrder::MakeLoad("36", "large"));
    }
}

TEST_F(XoapReader, NonNumericIconIsAnOtherFailureAfterTheTrimmedDocumentIsStored)
{
    XoapDay day;
    day.NightIcon = "cloudy";
    const TDailyReading r = Daily(XoapDocument("C", "1/15/07 9:50 AM ", day));
    EXPECT_EQ(r.Failure, TReadFailure::Other);
    EXPECT_NE(r.Message.find("cloudy"), std::string::npos);
    EXPECT_EQ(city.XML.find("\r\n"), std::string::npos);
    EXPECT_EQ(city.XML.rfind("<head>", 0), 0u);
}

TEST_F(XoapReader, UnreadableLastUpdateIsADateFailure)
{
    const char* updates[] = {
        "1/15/07 21:50 Local Time", // a 24-hour clock: neither " AM " nor " PM "
        "noon",
        "15.01.2007 9:50 AM ",
        "1/15/07 13:50 PM ",
    };
    for (const char* update : updates) {
        city.XML.clear();
        const TDailyReading r = Daily(XoapDocument("C", update));
        EXPECT_EQ(r.Failure, TReadFailure::DateUnreadable) << update;
        EXPECT_NE(city.XML.find("<dayf>"), std::string::npos) << update;
    }
}

TEST_F(XoapReader, AnAfternoonObservationReadsWhenALaterStampSaysAm)
{
    std::string doc = XoapDocument("C", "1/15/07 3:50 PM Local Time");
    doc.insert(doc.find("<dayf>") + 6, "<lsup>1/15/07 7:50 AM Local Time</lsup>");
    const TDailyReading r = Daily(doc);
    ASSERT_TRUE(r.Ok()) << r.Message;
    EXPECT_EQ(r.Forecast.Header, "На 15:50, Monday, 15 January");
}

TEST_F(XoapReader, MissingDayMarkerReadsTheFirstDay)
{
    std::string doc = XoapDocument("C", "1/15/07 9:50 AM ");
    const auto at = doc.find("<day d=\"4\"");
    doc.replace(at, 10, "<day x=\"4\"");
    const TDailyReading r = Daily(doc);
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(r.Forecast.Days[4].TempText, r.Forecast.Days[0].TempText);
    EXPECT_EQ(r.Forecast.Days[4].Caption, "Fri 19 Jan");
}

TEST_F(XoapReader, TemperatureReplacesTheCachedValue)
{
    city.XML = "<cc><tmp>-3</tmp></cc><x><tmp>-3</tmp></x>";
    EXPECT_EQ(ReadXoapTemperature("<cc><tmp>5</tmp></cc>", city), "5");
    EXPECT_EQ(city.XML, "<cc><tmp>5</tmp></cc><x><tmp>5</tmp></x>");

    // No closing marker: nothing read, nothing changed.
    EXPECT_EQ(ReadXoapTemperature("<cc><tmp>7", city), std::nullopt);
    EXPECT_EQ(city.XML, "<cc><tmp>5</tmp></cc><x><tmp>5</tmp></x>");

    // An emptied value ("N/A" deleted) is replaced too, so the cache carries the latest.
    city.XML = "<cc><tmp></tmp></cc>";
    EXPECT_EQ(ReadXoapTemperature("<tmp>2</tmp>", city), "2");
    EXPECT_EQ(city.XML, "<cc><tmp>2</tmp></cc>");

    city.XML = "<cc>no temperature</cc>";
    EXPECT_EQ(ReadXoapTemperature("<tmp>2</tmp>", city), "2");
    EXPECT_EQ(city.XML, "<cc>no temperature</cc>");
}

TEST(XoapHourlyBase, ClampsToTheAvailableHours)
{
    const struct
    {
        long long day;
        long long from;
        int hourOfNow;
        int base;
    } cases[] = {
        {0, 16, 15, 0},                                         // the next hour: rows 1 to 8
        {0, 13, 15, 0},                                         // before now: clamped up
        {0, 0, 23, 0},  {0, 17, 15, 0},                         // 8 exactly
        {0, 18, 15, 1}, {1, 10, 15, 17},        {2, 23, 0, 40}, // the most the service gives
        {0, 23, 0, 21}, {1000000000, 0, 0, 40}, {-1000000000, 0, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XoapHourlyBase(c.day, c.from, c.hourOfNow), c.base)
            << c.day << " " << c.from << " " << c.hourOfNow;
}

std::string XoapHourlyDocument(const std::string& unit, int hours, int badIconAt = 0,
                               const std::string& speed = "N/A",
                               const std::string& direction = "SW")
{
    std::string doc = "<weather>\r\n<head>\r\n<ut>" + unit + "</ut>\r\n</head>\r\n<hbhf>\r\n";
    for (int h = 1; h <= hours; ++h)
        doc += "<hour h=\"" + std::to_string(h) + "\" c=\"" + std::to_string(h % 24) +
               "\">\r\n  <tmp>" + std::to_string(h) + "</tmp><icon>" +
               (h == badIconAt ? std::string("x") : std::string("26")) +
               "</icon><t>Cloudy</t><wind><s>" + speed + "</s><gust>N/A</gust><t>" + direction +
               "</t></wind><ppcp>" +
               std::to_string(h) + "0</ppcp>\r\n</hour>\r\n";
    return doc + "</hbhf>\r\n</weather>\r\n";
}

TEST_F(XoapReader, HourlyRowsFromTheBase)
{
    city.HourlyRaw = XoapHourlyDocument("F", 48);
    city.HourlyNow = At(2007, 1, 15, 15, 16);
    city.HourlyDay = "1";
    city.HourlyFromHour = "10";
    const THourlyReading r = Hourly(city.HourlyRaw);
    ASSERT_FALSE(r.Error) << *r.Error;
    EXPECT_EQ(r.Forecast.Header, "На 9:00, Tuesday, 16 January");
    // base 17: rows are hours 18 to 25.
    EXPECT_EQ(r.Forecast.Hours[0].HourText, "18");
    EXPECT_EQ(r.Forecast.Hours[7].HourText, "1");
    EXPECT_EQ(r.Forecast.Hours[0].TempText, "18°F");
    EXPECT_EQ(r.Forecast.Hours[0].WindText, "sw  mph");
    EXPECT_EQ(r.Forecast.Hours[0].PrecipText, "180 %");
    EXPECT_EQ(r.Forecast.Hours[0].Picture, TPictureOrder::MakeLoad("07", "small"));
    EXPECT_EQ(r.Forecast.Hours[0].HourHint, std::nullopt);
    EXPECT_EQ(city.Hourly1.find("N/A"), std::string::npos);
}

// The feed writes a calm wind as a word in place of the speed and of the direction: it
// reads once, in the language's word, without a unit, by the days and by the hours.
TEST_F(XoapReader, ACalmWindReadsOnceInTheLanguagesWord)
{
    const struct
    {
        const char* speed;
        const char* direction;
        const char* unit;
        const char* calmWord; // the language's, or none
        const char* daily;
        const char* hourly;
    } cases[] = {
        {"calm", "CALM", "C", nullptr, "calm", "calm"},
        {"calm", "CALM", "F", "windstill", "windstill", "windstill"},
        {"Calm", "Calm", "C", "штиль", "штиль", "штиль"},
        {"calm", "", "C", "calme", "calme", "calme"},
        {"0", "N", "C", "calme", "n 0 m/s", "n 0 kph"},
        {"9", "NNW", "C", "calme", "nnw 3 m/s", "nnw 9 kph"},
        {"calmer", "CALMS", "F", "calme", "calms calmer mph", "calms calmer mph"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.speed) + " " + c.direction + " " + c.unit);
        lang = c.calmWord ? test::MapLang{{"sWindCalm", c.calmWord}} : test::MapLang{};
        XoapDay day;
        day.Speed = c.speed;
        day.Direction = c.direction;
        const TDailyReading r = Daily(XoapDocument(c.unit, "1/15/07 9:50 AM ", day));
        ASSERT_TRUE(r.Ok()) << r.Message;
        EXPECT_EQ(r.Forecast.Days[0].WindText, c.daily);

        city.HourlyRaw = XoapHourlyDocument(c.unit, 48, 0, c.speed, c.direction);
        city.HourlyNow = At(2007, 1, 15, 15, 16);
        city.HourlyDay = "0";
        city.HourlyFromHour = "16";
        const THourlyReading h = Hourly(city.HourlyRaw);
        ASSERT_FALSE(h.Error) << *h.Error;
        EXPECT_EQ(h.Forecast.Hours[0].WindText, c.hourly);
    }
}

// The header and humidity words are the texts the program keeps in variables, not
// lookups: after a failed language switch the lookup answers with the built-in words
// while the variables keep the last loaded language's.
TEST_F(XoapReader, HeaderAndHumidityWordsAreTheVariableTexts)
{
    lang = test::MapLang{{"sTOn", "Lookup"}, {"sTHumidity", "lookup"}};
    texts.sTOn = "On";
    texts.sTHumidity = "hum.";
    const TDailyReading r = Daily(XoapDocument("C", "1/15/07 9:50 AM "));
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(r.Forecast.Header, "On 9:50, Monday, 15 January");
    EXPECT_EQ(r.Forecast.Days[0].ExtraText, "hum. 70 %");
    city.HourlyRaw = XoapHourlyDocument("F", 48);
    city.HourlyNow = At(2007, 1, 15, 15, 16);
    city.HourlyDay = "1";
    city.HourlyFromHour = "10";
    EXPECT_EQ(Hourly(city.HourlyRaw).Forecast.Header, "On 9:00, Tuesday, 16 January");
}

TEST_F(XoapReader, HourlyErrorKeepsTheRowsBeforeIt)
{
    city.HourlyRaw = XoapHourlyDocument("C", 48, 3);
    city.HourlyNow = At(2007, 1, 15, 15, 16);
    city.HourlyDay = "0";
    city.HourlyFromHour = "16";
    const THourlyReading r = Hourly(city.HourlyRaw);
    ASSERT_TRUE(r.Error);
    EXPECT_NE(r.Error->find("\"x\""), std::string::npos);
    EXPECT_TRUE(r.Forecast.Hours[1].WindText);
    EXPECT_EQ(r.Forecast.Hours[2].HourText, "3");
    EXPECT_EQ(r.Forecast.Hours[2].TempText, "3°C");
    EXPECT_FALSE(r.Forecast.Hours[2].Picture);
    EXPECT_FALSE(r.Forecast.Hours[2].WindText);
    EXPECT_FALSE(r.Forecast.Hours[3].Touched());
}

TEST_F(XoapReader, HourlyIconRules)
{
    const struct
    {
        const char* icon;
        bool error;
        TPictureOrder picture;
    } cases[] = {
        {"na", false, TPictureOrder::MakeClear()},
        {"-", false, TPictureOrder::MakeClear()},
        {"", true, {}},
        {"12", false, TPictureOrder::MakeLoad("12", "small")},
    };
    for (const auto& c : cases) {
        city.HourlyRaw.clear();
        city.Hourly1 = "<ut>C</ut><hour h=\"1\" c=\"4\"><icon>" + std::string(c.icon) +
                       "</icon><t>Rain</t></hour>";
        city.HourlyNow = At(2007, 1, 15, 3);
        city.HourlyDay = "0";
        city.HourlyFromHour = "4";
        const THourlyReading r = Hourly("");
        EXPECT_EQ(r.Error.has_value(), c.error) << c.icon;
        if (!c.error) {
            EXPECT_EQ(r.Forecast.Hours[0].Picture, c.picture) << c.icon;
        }
    }
}

TEST_F(XoapReader, HourlyWithRawButNoDocumentReadsNothing)
{
    city.HourlyRaw = "downloaded";
    city.Hourly1 = "kept";
    const THourlyReading r = Hourly("");
    EXPECT_FALSE(r.Error);
    EXPECT_FALSE(r.Forecast.Header);
    EXPECT_EQ(city.Hourly1, "kept");
}

TEST_F(XoapReader, HourlyBadRecordFieldIsAnError)
{
    city.Hourly1 = XoapHourlyDocument("C", 8);
    city.HourlyDay = "tomorrow";
    city.HourlyFromHour = "4";
    const THourlyReading r = Hourly("");
    ASSERT_TRUE(r.Error);
    EXPECT_FALSE(r.Forecast.Header);
}

TEST(SiteReaders, SiteGHasNoReader)
{
    const test::MapLang lang;
    const TDateNames names = EnglishDateNames();
    TCityInfo city;
    city.Site = "G";
    city.XML = test::ReadFixture("g_page.htm");
    const std::string before = city.XML;
    EXPECT_FALSE(ReadDaily(city.XML, city, {lang, names, 0}));
    EXPECT_FALSE(ReadTemperature(city.XML, city));
    EXPECT_FALSE(ReadHourly(city.XML, city, {lang, names, 0}));
    EXPECT_EQ(city.XML, before);
}

} // namespace
} // namespace nimbrel
