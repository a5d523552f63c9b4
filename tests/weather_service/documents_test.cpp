// The service's documents read by the program's own readers and search answer readers, and
// asked for with the program's own address builders: every marker where the readers look for
// it, in both unit systems, for many cities and moments.

#include "app/download/download_address.h"
#include "app/download/request_profiles.h"
#include "cities/city_search.h"
#include "cities/settings/settings.h"
#include "forecast/date_rules.h"
#include "forecast/forecast_readers.h"
#include "forecast/text_rules.h"
#include "lang/lang_lookup.h"

#include "tests/support/client_targets.h"
#include "tests/support/reader_texts.h"
#include "weather_service/forecastfox_writer.h"
#include "weather_service/g_page_writer.h"
#include "weather_service/gazetteer.h"
#include "weather_service/sample_documents.h"
#include "weather_service/weather_model.h"
#include "weather_service/weather_service.h"
#include "weather_service/xoap_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>

using namespace nimbrel::service;
using nimbrel::DownloadAddressInput;
using nimbrel::DownloadKind;
using nimbrel::FoundCity;
using nimbrel::PosFrom;
using nimbrel::TCityInfo;
using nimbrel::TDailyReading;
using nimbrel::THourlyReading;
using nimbrel::TPictureOrder;
using nimbrel::test::BuiltInTexts;
using nimbrel::test::ClientTarget;
using nimbrel::test::EnglishNames;
using nimbrel::test::PathOf;
using nimbrel::test::SearchTarget;

namespace {

const Gazetteer& gz()
{
    return Gazetteer::builtIn();
}

const GazetteerCity& city(std::string_view wId)
{
    const GazetteerCity* c = gz().findW(wId);
    if (!c)
        throw std::runtime_error("no city " + std::string(wId));
    return *c;
}

const GazetteerCity& moscow()
{
    return *gz().search("Moscow").front();
}

LocalTime at(const char* text)
{
    return *parseLocalTime(text);
}

// The service's moment as the readers' date-time.
double dateTime(const LocalTime& t)
{
    double value = 0;
    if (!nimbrel::EncodeDateTime(t.year, t.month, t.day, t.hour, t.minute, t.second, value))
        throw std::runtime_error("bad moment " + formatIso(t));
    return value;
}

bool matches(const std::string& s, const std::string& pattern)
{
    return std::regex_match(s, std::regex(pattern));
}

bool isNumber(const std::string& s)
{
    return matches(s, "-?[0-9]+");
}

std::string formatDate(std::string_view pattern, const LocalTime& t)
{
    return nimbrel::FormatForecastDate(pattern, dateTime(t), EnglishNames());
}

// A daily document read as the forecast window reads a fresh download; the trimmed copy the
// reader keeps is left in record.XML.
TDailyReading readDaily(const char* site, const std::string& document, const LocalTime& now,
                        TCityInfo& record)
{
    record.Site = site;
    return *nimbrel::ReadDaily(document, record, {BuiltInTexts(), EnglishNames(), dateTime(now)});
}

// As readDaily, and then the stored copy read again as after a restart.
TDailyReading readDailyAndItsCopy(const char* site, const std::string& document,
                                  const LocalTime& now, TCityInfo& record)
{
    TDailyReading reading = readDaily(site, document, now, record);
    TCityInfo cached;
    EXPECT_EQ(readDaily(site, record.XML, now, cached).Forecast, reading.Forecast)
        << "the stored copy reads as the download did";
    EXPECT_EQ(cached.XML, record.XML) << "trimming the copy again changes nothing";
    return reading;
}

// An hourly document read as it arrives for a request of `day` and `hour` stamped `stamp`.
THourlyReading readHourly(const char* site, const std::string& document, int day, int hour,
                          const LocalTime& stamp, TCityInfo& record)
{
    record.Site = site;
    record.HourlyRaw = document;
    record.HourlyDay = std::to_string(day);
    record.HourlyFromHour = std::to_string(hour);
    record.HourlyNow = dateTime(stamp);
    return *nimbrel::ReadHourly(document, record,
                                {BuiltInTexts(), EnglishNames(), dateTime(stamp)});
}

// The A hourly page: the program stamps its request with the date alone.
THourlyReading readHourlyPage(const std::string& page, int day, int hour, const LocalTime& now,
                              TCityInfo& record)
{
    return readHourly("A", page, day, hour, LocalTime::fromDays(now.days()), record);
}

const char* const kPartner = "&prod=xoap&par=5550123487&key=a7f0c5e81d92b6e4";

} // namespace

TEST(Gazetteer, HoldsEnoughDistinctRealisticCities)
{
    const auto& cities = gz().cities();
    EXPECT_GE(cities.size(), 300u);
    std::set<std::string> w, a, g;
    int multiWord = 0, nonAscii = 0;
    const std::regex wIdShape("[A-Z]{4}[0-9]{4}");
    for (const auto& c : cities) {
        EXPECT_TRUE(w.insert(c.wId).second) << c.wId;
        EXPECT_TRUE(a.insert(c.aCode).second) << c.aCode;
        EXPECT_TRUE(g.insert(c.gId).second) << c.gId;
        EXPECT_TRUE(std::regex_match(c.wId, wIdShape)) << c.wId;
        EXPECT_NE(c.aCode.find('|'), std::string::npos) << c.aCode;
        EXPECT_EQ(c.name.find(','), std::string::npos) << c.name;
        multiWord += c.name.find(' ') != std::string::npos;
        nonAscii += std::any_of(c.name.begin(), c.name.end(), [](char ch) { return ch & 0x80; });
    }
    EXPECT_GE(multiWord, 20);
    EXPECT_GE(nonAscii, 10);
    for (const char* name : {"São Paulo", "Zürich", "Москва"})
        EXPECT_FALSE(gz().search(name).empty()) << name;
}

TEST(Gazetteer, RejectsMalformedLines)
{
    const std::string z = "\tAmerica/New_York\n";
    const std::string good =
        "Alpha\t\tNY\tUS\tUSNY0001\tNAM|US|NY|ALPHA\t10001\t40.0\t-74.0\t10" + z;
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        {"missing field", "Alpha\t\tNY\tUS\tUSNY0001\tNAM|US|NY|ALPHA\t10001\t40.0\t-74.0" + z},
        {"bad latitude", "Alpha\t\tNY\tUS\tUSNY0001\tNAM|US|NY|ALPHA\t10001\t95\t-74.0\t10" + z},
        {"A code without bar", "Alpha\t\tNY\tUS\tUSNY0001\tALPHA\t10001\t40\t-74\t10" + z},
        {"comma in name", "Al, pha\t\tNY\tUS\tUSNY0001\tNAM|US|NY|ALPHA\t10001\t40\t-74\t10" + z},
        {"quote in code", "Alpha\t\tNY\tUS\tUSNY0001\tNAM|US|NY|\"A\t10001\t40\t-74\t10" + z},
        {"repeated W id",
         good + "Beta\t\tNY\tUS\tUSNY0001\tNAM|US|NY|BETA\t10002\t41\t-74\t10" + z},
        {"no time zone", "Alpha\t\tNY\tUS\tUSNY0001\tNAM|US|NY|ALPHA\t10001\t40\t-74\t10\t\n"},
        {"time zone with a blank",
         "Alpha\t\tNY\tUS\tUSNY0001\tNAM|US|NY|ALPHA\t10001\t40\t-74\t10\tNew York\n"},
    };
    EXPECT_EQ(Gazetteer::parse("# comment\n" + good).cities().size(), 1u);
    EXPECT_EQ(Gazetteer::parse(good).cities()[0].timeZone, "America/New_York");
    for (const auto& c : cases)
        EXPECT_THROW(Gazetteer::parse(c.text), std::runtime_error) << c.what;
}

TEST(Gazetteer, SearchFoldsCaseAccentsAndScripts)
{
    const struct
    {
        const char* query;
        const char* expectedName;
        const char* expectedRegion;
    } cases[] = {
        {"new york", "New York", "NY"},
        {"  NEW YORK ", "New York", "NY"},
        {"zurich", "Zürich", "Switzerland"},
        {"ZÜRICH", "Zürich", "Switzerland"},
        {"sao paulo", "São Paulo", "Brazil"},
        {"москва", "Москва", "Russia"},
        {"МОСКВА", "Москва", "Russia"},
        {"moscow", "Москва", "Russia"},
        {"st petersburg", "Санкт-Петербург", "Russia"},
        {"rostov on don", "Rostov-on-Don", "Russia"},
        {"portland, me", "Portland", "ME"},
        {"london, canada", "London", "Canada"},
        {"Z\xFCrich", "Zürich", "Switzerland"}, // ISO-8859-1 bytes
    };
    for (const auto& c : cases) {
        const auto hits = gz().search(c.query);
        ASSERT_FALSE(hits.empty()) << c.query;
        EXPECT_EQ(hits.front()->name, c.expectedName) << c.query;
        EXPECT_EQ(hits.front()->region, c.expectedRegion) << c.query;
    }
    EXPECT_TRUE(gz().search("").empty());
    EXPECT_TRUE(gz().search("   ").empty());
    EXPECT_TRUE(gz().search("xyzzy").empty());
    EXPECT_EQ(gz().search("springfield").size(), 3u);
    EXPECT_EQ(gz().search("a", 7).size(), 7u);
}

TEST(SearchAnswers, EveryCityIsFoundAndItsLinkLeadsToItsDocuments)
{
    for (const auto& c : gz().cities()) {
        const auto hits = gz().search(c.name);
        const auto w = nimbrel::ReadWSearchAnswer(xoapSearchAnswer(hits));
        const auto wIt =
            std::find_if(w.begin(), w.end(), [&](const auto& e) { return e.Link == c.wId; });
        ASSERT_NE(wIt, w.end()) << c.name;
        EXPECT_EQ(*wIt, (FoundCity{c.name, c.region, c.wId, "W"}));

        // The reader stores A links through the URL encoder.
        const auto a = nimbrel::ReadASearchAnswer(forecastfoxSearchAnswer(hits));
        const auto aIt = std::find_if(a.begin(), a.end(), [&](const auto& e) {
            return e.Link == nimbrel::EncodeALink(c.aCode);
        });
        ASSERT_NE(aIt, a.end()) << c.name;
        EXPECT_EQ(aIt->City, c.name);
        EXPECT_EQ(aIt->Boundary, c.region);

        // The stored link, in the address the program builds from it, names the same city again.
        const RequestTarget target =
            RequestTarget::parse(ClientTarget("A", aIt->Link, DownloadKind::Daily, "1"));
        EXPECT_EQ(gz().findA(target.value("location")), &c) << aIt->Link;
    }
}

TEST(SearchAnswers, NonAsciiNamesAndBlanksReachTheClientIntact)
{
    const ServiceClock clock;
    const WeatherService service(gz(), clock);
    // The program sends the typed UTF-8 text through its URL encoder.
    const auto w = nimbrel::ReadWSearchAnswer(service.answer(SearchTarget("W", "Москва")).body);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].City, "Москва");
    EXPECT_EQ(w[0].Boundary, "Russia");

    const std::string search = SearchTarget("A", "sao paulo");
    EXPECT_NE(search.find("sao%20paulo"), std::string::npos) << search;
    const auto a = nimbrel::ReadASearchAnswer(service.answer(search).body);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].City, "São Paulo");
    EXPECT_EQ(a[0].Link, "SAM|BR|BR006|S%C3%83O%20PAULO");
    const ServiceReply daily =
        service.answer(ClientTarget("A", a[0].Link, DownloadKind::Daily, "1"));
    EXPECT_EQ(daily.status, 200);
    EXPECT_NE(daily.body.find("<city>São Paulo</city>"), std::string::npos);
    TCityInfo record;
    const TDailyReading reading = readDaily("A", daily.body, clock.now(), record);
    EXPECT_TRUE(reading.Ok()) << reading.Message;

    const auto ny = nimbrel::ReadASearchAnswer(forecastfoxSearchAnswer(gz().search("New York")));
    ASSERT_FALSE(ny.empty());
    EXPECT_EQ(ny[0].Link, "NAM|US|NY|NEW%20YORK");
}

TEST(SearchAnswers, NoMatchGivesAnEmptyListWithItsMarkers)
{
    const std::string w = xoapSearchAnswer({});
    const std::string a = forecastfoxSearchAnswer({});
    EXPECT_NE(w.find("</search>"), std::string::npos);
    EXPECT_NE(a.find("</citylist>"), std::string::npos);
    EXPECT_TRUE(nimbrel::ReadWSearchAnswer(w).empty());
    EXPECT_TRUE(nimbrel::ReadASearchAnswer(a).empty());

    const ServiceClock clock;
    const WeatherService service(gz(), clock);
    for (const char* site : {"W", "A"}) {
        const ServiceReply reply = service.answer(SearchTarget(site, "xyzzy"));
        EXPECT_EQ(reply.status, 200) << site;
        EXPECT_TRUE(nimbrel::ReadSearchAnswer(site, reply.body).empty()) << site;
    }
}

TEST(PlaceAnswers, AZoneOrAPositionGivesOnePlaceOrNone)
{
    const ServiceClock clock;
    const WeatherService service(gz(), clock);
    const struct
    {
        std::string query;
        int status;
        const char* city; // nullptr: an empty list
    } cases[] = {
        {"zone=Europe/Berlin", 200, "Berlin"},
        {"zone=America/Chicago", 200, "Chicago"},
        {"zone=Asia/Kolkata", 200, "Kolkata"},
        {"zone=Asia/Calcutta", 200, "Kolkata"},
        {"zone=America/Argentina/Buenos_Aires", 200, "Buenos Aires"},
        // No city of that name, but one in that zone.
        {"zone=Asia/Makassar", 200, "Denpasar"},
        {"zone=Etc/UTC", 200, nullptr},
        {"zone=Europe/Nowhere", 200, nullptr},
        {"zone=", 200, nullptr},
        {"lat=52.45&lon=13.29", 200, "Berlin"},
        {"lat=41.9&lon=-87.7", 200, "Chicago"},
        {"lat=0&lon=-30", 200, nullptr},
        {"lat=91&lon=0", 400, nullptr},
        {"lat=x&lon=0", 400, nullptr},
        {"lat=52.5", 400, nullptr},
        {"", 400, nullptr},
    };
    for (const auto& c : cases) {
        const ServiceReply reply = service.answer("/nimbrel/place?" + c.query);
        EXPECT_EQ(reply.status, c.status) << c.query;
        if (c.status != 200)
            continue;
        const auto found = nimbrel::ReadWSearchAnswer(reply.body);
        if (!c.city) {
            EXPECT_TRUE(found.empty()) << c.query;
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << c.query;
        EXPECT_EQ(found[0].City, c.city) << c.query;
        // The place's link brings its forecast.
        const ServiceReply daily =
            service.answer(ClientTarget("W", found[0].Link, DownloadKind::Daily, "1"));
        EXPECT_EQ(daily.status, 200) << c.query;
    }
}

TEST(Documents, SameRequestGivesTheSameDocument)
{
    const LocalTime now = at("2007-01-15 10:47");
    const GazetteerCity& ny = city("USNY0017");
    const XoapRequest daily{true, true, 9, 0};
    EXPECT_EQ(xoapLocalDocument(ny, now, daily), xoapLocalDocument(ny, now, daily));
    EXPECT_EQ(xoapLocalDocument(ny, now, daily),
              xoapLocalDocument(ny, at("2007-01-15 10:59"), daily))
        << "one observation per quarter hour";
    EXPECT_NE(xoapLocalDocument(ny, now, daily), xoapLocalDocument(moscow(), now, daily));
    EXPECT_NE(xoapLocalDocument(ny, now, daily),
              xoapLocalDocument(ny, at("2007-01-16 10:47"), daily));
    EXPECT_EQ(forecastfoxDailyDocument(ny, now, true), forecastfoxDailyDocument(ny, now, true));
    EXPECT_EQ(forecastfoxHourlyPage(ny, now, 1, 5, false),
              forecastfoxHourlyPage(ny, now, 1, 5, false));
    EXPECT_EQ(gTownPage(ny, now), gTownPage(ny, now));
    // Independent of which model object or request came first.
    const WeatherModel a(ny), b(ny);
    EXPECT_EQ(a.hour(13528, 7).tempC, b.hour(13528, 7).tempC);
}

struct XoapCase
{
    const char* now;
    bool metric;
};

class XoapDaily : public ::testing::TestWithParam<XoapCase>
{
};

TEST_P(XoapDaily, ReadsAsTheXoapReaderReadsIt)
{
    const LocalTime now = at(GetParam().now);
    const bool metric = GetParam().metric;
    const std::string grad = metric ? "°C" : "°F";
    const std::string number = "-?[0-9]+";
    // The observation is stamped on the quarter hour.
    const LocalTime stamp = LocalTime::fromDays(now.days(), now.minuteOfDay() / 15 * 15);
    for (const char* id : {"USNY0017", "ASXX0012", "BRXX0018"}) {
        SCOPED_TRACE(id);
        const std::string doc = xoapLocalDocument(city(id), now, {metric, true, 9, 0});
        ASSERT_NE(doc.find("</weather>"), std::string::npos);
        ASSERT_NE(doc.find("\r\n"), std::string::npos);
        TCityInfo record;
        const TDailyReading reading = readDailyAndItsCopy("W", doc, now, record);
        ASSERT_TRUE(reading.Ok()) << reading.Message;
        const auto& forecast = reading.Forecast;

        // The last update, in its 12-hour form, read back at the moment of the observation
        // whether it falls in the morning or the afternoon.
        EXPECT_EQ(forecast.Header, "На " + formatDate("h:nn, DDDD, d MMMM", stamp));
        const auto current = nimbrel::ReadTemperature(record.XML, record);
        ASSERT_TRUE(current && *current);
        EXPECT_TRUE(isNumber(**current)) << **current;

        for (int n = 0; n < 9; ++n) {
            SCOPED_TRACE(n);
            EXPECT_GT(PosFrom("<day d=\"" + std::to_string(n) + "\"", record.XML), 0);
            const auto& day = forecast.Days[static_cast<std::size_t>(n)];
            EXPECT_EQ(day.Caption, formatDate("DDD dd MMM", LocalTime::fromDays(stamp.days() + n)));
            if (n == 0 && now.hour >= 14)
                EXPECT_TRUE(matches(day.TempText, grad + "/" + number + grad))
                    << "N/A after the afternoon, deleted by the reader: " << day.TempText;
            else
                EXPECT_TRUE(matches(day.TempText, number + grad + "/" + number + grad))
                    << day.TempText;
            // A picture the icon table knows, with the document's own description as its hint.
            for (const auto& [picture, hint] : {std::pair(day.DayPicture, day.DayHint),
                                                std::pair(day.NightPicture, day.NightHint)}) {
                EXPECT_EQ(picture.Kind, TPictureOrder::TKind::Load);
                EXPECT_TRUE(matches(picture.Code, "[0-9]{2}")) << picture.Code;
                EXPECT_EQ(picture.Size, "large");
                EXPECT_FALSE(hint.empty());
            }
            EXPECT_TRUE(matches(day.WindText, std::string("calm|[nesw]{1,3} [0-9]+ ") +
                                                  (metric ? "m/s" : "mph")))
                << day.WindText;
            EXPECT_TRUE(matches(day.PrecipText, "precip\\. ([1-9]?0|100)%")) << day.PrecipText;
            EXPECT_TRUE(matches(day.ExtraText, "вл\\. [0-9]+ %")) << day.ExtraText;
        }
        EXPECT_EQ(PosFrom("<day d=\"9", record.XML), 0) << "nine days, no more";
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, XoapDaily,
                         ::testing::Values(XoapCase{"2007-01-15 09:50", true},
                                           XoapCase{"2007-01-15 15:20", true},
                                           XoapCase{"2007-07-04 00:05", false},
                                           XoapCase{"2024-02-29 12:30", false},
                                           XoapCase{"2023-12-31 23:59", true}));

TEST(XoapDocuments, CurrentConditionsAloneCarryTheTemperature)
{
    const LocalTime now = at("2007-01-15 10:47");
    const std::string cc = xoapLocalDocument(moscow(), now, {true, true, 0, 0});
    EXPECT_EQ(cc.find("<dayf>"), std::string::npos);
    EXPECT_NE(cc.find("</weather>"), std::string::npos);
    TCityInfo record;
    ASSERT_TRUE(
        readDaily("W", xoapLocalDocument(moscow(), now, {true, true, 9, 0}), now, record).Ok());
    const std::string cached = record.XML;
    const auto fromDaily = nimbrel::ReadTemperature(cached, record);
    const auto fromCurrent = nimbrel::ReadTemperature(cc, record);
    ASSERT_TRUE(fromCurrent && *fromCurrent);
    EXPECT_TRUE(isNumber(**fromCurrent)) << **fromCurrent;
    EXPECT_EQ(fromCurrent, fromDaily);
    EXPECT_EQ(record.XML, cached);
}

TEST(XoapDocuments, UnitsFollowTheSwitch)
{
    const LocalTime now = at("2007-07-15 13:00");
    // A record without a cached document: only the answer's own value is read.
    TCityInfo record;
    record.Site = "W";
    const auto temperature = [&record](const std::string& document) {
        const auto value = nimbrel::ReadTemperature(document, record);
        return value && *value && isNumber(**value) ? std::stoi(**value) : -1000;
    };
    for (const auto& c : gz().cities()) {
        const std::string metric = xoapLocalDocument(c, now, {true, true, 0, 0});
        const std::string us = xoapLocalDocument(c, now, {false, true, 0, 0});
        const int tc = temperature(metric);
        const int tf = temperature(us);
        EXPECT_NEAR(tc * 9.0 / 5 + 32, tf, 0.9 + 0.5) << c.name; // both sides rounded
        EXPECT_EQ(nimbrel::TagText(metric, "<us>", "</us>"), "km/h");
        EXPECT_EQ(nimbrel::TagText(us, "<us>", "</us>"), "mph");
    }
}

TEST(XoapDocuments, HourRowsAreThereForEveryRequestTheClientMakes)
{
    // The program asks for base + 8 hours and shows rows base + 1 to base + 8.
    const LocalTime now = at("2007-01-15 10:47");
    ServiceClock clock;
    clock.fixMoment(now);
    const WeatherService service(gz(), clock);
    for (int day = 0; day <= 2; ++day) {
        for (int hour = 0; hour <= 23; ++hour) {
            SCOPED_TRACE(std::to_string(day) + "/" + std::to_string(hour));
            const ServiceReply reply = service.answer(
                ClientTarget("W", "USNY0017", DownloadKind::Hourly, "0", day, hour, now.hour));
            ASSERT_EQ(reply.status, 200);
            TCityInfo record;
            const THourlyReading reading = readHourly("W", reply.body, day, hour, now, record);
            ASSERT_FALSE(reading.Error) << *reading.Error;

            // Exactly the hours asked for.
            const int asked = nimbrel::XoapHourCount(day, hour, now.hour);
            EXPECT_GT(PosFrom("<hour h=\"" + std::to_string(asked) + "\"", record.Hourly1), 0);
            EXPECT_EQ(PosFrom("<hour h=\"" + std::to_string(asked + 1) + "\"", record.Hourly1), 0);

            int previousClock = -1;
            for (const auto& row : reading.Forecast.Hours) {
                ASSERT_TRUE(row.HourText && isNumber(*row.HourText));
                const int hourClock = std::stoi(*row.HourText);
                if (previousClock >= 0) {
                    EXPECT_EQ(hourClock, (previousClock + 1) % 24);
                } else if (asked == 24 * day + hour - now.hour + 6) {
                    EXPECT_EQ(hourClock, (hour + 23) % 24)
                        << "the first row is the hour before the one chosen";
                }
                previousClock = hourClock;
                EXPECT_TRUE(row.TempText && matches(*row.TempText, "-?[0-9]+°F"));
                ASSERT_TRUE(row.Picture);
                EXPECT_EQ(row.Picture->Kind, TPictureOrder::TKind::Load);
                EXPECT_EQ(row.Picture->Size, "small");
                EXPECT_TRUE(row.PictureHint && !row.PictureHint->empty());
                EXPECT_TRUE(row.PrecipText && matches(*row.PrecipText, "[0-9]+ %"));
                EXPECT_TRUE(row.WindText &&
                            matches(*row.WindText, "calm|[nesw]{1,3} [0-9]+ mph"))
                    << row.WindText.value_or("");
            }
        }
    }
    const GazetteerCity& ny = city("USNY0017");
    const std::string all = xoapLocalDocument(ny, now, {true, false, 0, 48});
    EXPECT_NE(all.find("<hour h=\"48\" c=\"10\">"), std::string::npos);
    EXPECT_EQ(all.find("<hour h=\"49\""), std::string::npos);
    EXPECT_EQ(all.find("<hour h=\"0\""), std::string::npos);
}

class ForecastfoxDaily : public ::testing::TestWithParam<bool>
{
};

TEST_P(ForecastfoxDaily, ReadsAsTheForecastfoxReaderReadsIt)
{
    const bool metric = GetParam();
    const std::string grad = metric ? "°C" : "°F";
    const LocalTime now = at("2007-12-30 22:10");
    // Nine days from the observation's date, across the turn of the year.
    const char* const captions[] = {"Sun 30 Dec", "Mon 31 Dec", "Tue 01 Jan",
                                    "Wed 02 Jan", "Thu 03 Jan", "Fri 04 Jan",
                                    "Sat 05 Jan", "Sun 06 Jan", "Mon 07 Jan"};
    for (const GazetteerCity* c : {&city("USNY0017"), &moscow(), &city("ASXX0012")}) {
        SCOPED_TRACE(c->name);
        const std::string doc = forecastfoxDailyDocument(*c, now, metric);
        ASSERT_NE(doc.find("</forecast>"), std::string::npos);
        TCityInfo record;
        const TDailyReading reading = readDailyAndItsCopy("A", doc, now, record);
        ASSERT_TRUE(reading.Ok()) << reading.Message;
        const auto& forecast = reading.Forecast;
        EXPECT_EQ(record.XML.find("<url>"), std::string::npos);

        EXPECT_EQ(forecast.Header, "На 22:00, Sunday, 30 December");
        const auto current = nimbrel::ReadTemperature(record.XML, record);
        ASSERT_TRUE(current && *current);
        EXPECT_TRUE(isNumber(**current)) << **current;

        for (int n = 1; n <= 9; ++n) {
            SCOPED_TRACE(n);
            EXPECT_GT(PosFrom("<day number=\"" + std::to_string(n) + "\">", record.XML), 0);
            const auto& day = forecast.Days[static_cast<std::size_t>(n - 1)];
            EXPECT_EQ(day.Caption, captions[n - 1]);
            // The service's two-digit codes, used as they stand.
            for (const auto& [picture, hint] : {std::pair(day.DayPicture, day.DayHint),
                                                std::pair(day.NightPicture, day.NightHint)}) {
                EXPECT_EQ(picture.Kind, TPictureOrder::TKind::Load);
                ASSERT_TRUE(matches(picture.Code, "[0-9]{2}")) << picture.Code;
                EXPECT_GE(std::stoi(picture.Code), 1);
                EXPECT_LE(std::stoi(picture.Code), 44);
                EXPECT_FALSE(hint.empty());
            }
            EXPECT_TRUE(matches(day.TempText, "-?[0-9]+" + grad + "/-?[0-9]+" + grad))
                << day.TempText;
            EXPECT_TRUE(matches(day.WindText,
                                std::string("[nesw]{1,3} [0-9]+ ") + (metric ? "m/s" : "mph")))
                << day.WindText;
            EXPECT_TRUE(matches(day.PrecipText, "precip\\. [0-9]+%")) << day.PrecipText;
            EXPECT_TRUE(
                matches(day.ExtraText, metric ? "[0-9]+\\.[0-9] cm" : "[0-9]+\\.[0-9]{2} in"))
                << day.ExtraText;
        }
        EXPECT_EQ(PosFrom("<day number=\"10\">", record.XML), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Units, ForecastfoxDaily, ::testing::Bool());

TEST(ForecastfoxHourlyPage, WalksIntoEightHoursAsTheReaderWalksIt)
{
    const LocalTime now = at("2007-01-15 10:47");
    const struct
    {
        int day, hour;
        bool metric;
        int firstClock;
    } cases[] = {{0, 11, false, 10},
                 {0, 0, true, 23},
                 {1, 5, true, 4},
                 {2, 17, false, 16},
                 {2, 23, true, 22}};
    const std::set<std::string> words = {"None", "Drizzle", "Showers", "Rain", "Storms",
                                         "Snow", "Mix",     "Ice",     "Sleet"};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.day) + "/" + std::to_string(c.hour));
        const std::string page = forecastfoxHourlyPage(moscow(), now, c.day, c.hour, c.metric);
        EXPECT_EQ(page.find("OAS_AD(adPosRight)"), page.rfind("OAS_AD(adPosRight)"));
        ASSERT_NE(page.find("OAS_AD(adPosRight)"), std::string::npos);
        EXPECT_EQ(page.find("&deg;&nbsp;C") != std::string::npos, c.metric);
        EXPECT_EQ(page.find("&deg;&nbsp;F") != std::string::npos, !c.metric);
        // The raw page carries what the clean-up has to take away.
        EXPECT_NE(page.find("\t"), std::string::npos);
        EXPECT_NE(page.find("<!--<div"), std::string::npos);

        TCityInfo record;
        const THourlyReading reading = readHourlyPage(page, c.day, c.hour, now, record);
        ASSERT_FALSE(reading.Error) << *reading.Error;
        EXPECT_EQ(record.Metric, c.metric ? "1" : "0");
        EXPECT_EQ(record.Hourly1.find("<div "), std::string::npos);
        EXPECT_EQ(record.Hourly1.find("<!--"), std::string::npos);
        EXPECT_EQ(record.Hourly1.find("src="), std::string::npos);

        const std::string grad = c.metric ? "°C" : "°F";
        const std::string speedUnit = c.metric ? "kph" : "mph";
        int clock = c.firstClock;
        for (const auto& row : reading.Forecast.Hours) {
            EXPECT_EQ(row.HourText, std::to_string(clock));
            ASSERT_TRUE(row.Picture);
            EXPECT_EQ(row.Picture->Kind, TPictureOrder::TKind::Load);
            EXPECT_TRUE(matches(row.Picture->Code, "[0-9]{2}")) << row.Picture->Code;
            EXPECT_TRUE(row.TempText && matches(*row.TempText, "-?[0-9]+" + grad))
                << row.TempText.value_or("");
            EXPECT_TRUE(row.WindText && matches(*row.WindText, "[NESW]{1,3} [0-9]+ " + speedUnit))
                << row.WindText.value_or("");
            EXPECT_TRUE(row.PrecipText && words.count(*row.PrecipText))
                << row.PrecipText.value_or("");
            clock = (clock + 1) % 24;
        }
    }
}

TEST(ForecastfoxHourlyPage, AgreesWithTheModelAndTheUnits)
{
    const LocalTime now = at("2007-07-15 08:00");
    const GazetteerCity& c = city("USNY0017");
    TCityInfo metricRecord, usRecord;
    const auto metric =
        readHourlyPage(forecastfoxHourlyPage(c, now, 0, 12, true), 0, 12, now, metricRecord);
    const auto us =
        readHourlyPage(forecastfoxHourlyPage(c, now, 0, 12, false), 0, 12, now, usRecord);
    // "21°C" and "N 12 kph": the number before the unit, the number after the direction.
    const auto leading = [](const std::optional<std::string>& text) {
        return text ? std::atoi(text->c_str()) : -1000;
    };
    const auto speed = [](const std::optional<std::string>& text) {
        const std::size_t blank = text ? text->find(' ') : std::string::npos;
        return blank == std::string::npos ? -1000 : std::atoi(text->c_str() + blank);
    };
    const WeatherModel model(c);
    for (std::size_t n = 0; n < 8; ++n) {
        const HourWeather h = model.hour(now.days(), 11 + static_cast<int>(n));
        const auto& m = metric.Forecast.Hours[n];
        const auto& u = us.Forecast.Hours[n];
        EXPECT_EQ(leading(m.TempText), roundInt(h.tempC));
        EXPECT_EQ(leading(u.TempText), roundInt(toFahrenheit(h.tempC)));
        EXPECT_EQ(speed(m.WindText), roundInt(h.windKmh));
        EXPECT_EQ(speed(u.WindText), roundInt(kmhToMph(h.windKmh)));
    }
}

TEST(GPages, RussianPageWithItsEndMarker)
{
    const std::string page = gTownPage(moscow(), at("2007-01-15 10:47"));
    EXPECT_NE(page.find("</forecast>"), std::string::npos);
    EXPECT_NE(page.find("Погода в городе Москва"), std::string::npos);
    EXPECT_NE(page.find("15 января"), std::string::npos);
}

TEST(GPages, EverySkyHasItsWords)
{
    for (int n = 0; n <= static_cast<int>(Sky::Unknown); ++n) {
        const Sky sky = static_cast<Sky>(n);
        ASSERT_NE(gSkyWording(sky), nullptr) << n;
        EXPECT_NE(std::string(gSkyWording(sky)), "") << n;
        EXPECT_EQ(std::string(gSkyWording(sky)) == "нет данных", sky == Sky::Unknown) << n;
    }
    EXPECT_EQ(std::string(gSkyWording(Sky::Cloudy)), "пасмурно");
}

TEST(WeatherModel, SeasonsLatitudesAndSkiesHangTogether)
{
    const auto monthMean = [](const GazetteerCity& c, int year, int month) {
        const WeatherModel m(c);
        double sum = 0;
        for (int d = 0; d < 28; ++d)
            sum += m.day(daysFromCivil(year, month, 1) + d).highC;
        return sum / 28;
    };
    const GazetteerCity& sydney = city("ASXX0012");
    const GazetteerCity& singapore = *gz().search("Singapore").front();
    EXPECT_LT(monthMean(moscow(), 2007, 1) + 15, monthMean(moscow(), 2007, 7));
    EXPECT_GT(monthMean(sydney, 2007, 1), monthMean(sydney, 2007, 7) + 5);
    EXPECT_NEAR(monthMean(singapore, 2007, 1), monthMean(singapore, 2007, 7), 4);
    EXPECT_GT(monthMean(singapore, 2007, 1), 24);

    for (const char* id : {"USNY0017", "ASXX0012", "RSXX0013", "USAK0019", "SNXX0014"}) {
        const GazetteerCity* c = &city(id);
        const WeatherModel m(*c);
        for (int d = daysFromCivil(2007, 1, 1); d < daysFromCivil(2008, 1, 1); d += 3) {
            const DayWeather day = m.day(d);
            EXPECT_GE(day.day.highC + 0.01, day.day.lowC);
            EXPECT_LT(day.sunriseMinute, day.sunsetMinute + 1);
            for (int hour = 0; hour < 24; hour += 5) {
                const HourWeather h = m.hour(d, hour);
                if (isSnowy(h.sky)) {
                    EXPECT_LE(h.tempC, -1) << c->name;
                }
                if (h.sky == Sky::TStorms || h.sky == Sky::ScatteredTStorms) {
                    EXPECT_GE(h.tempC, 18);
                }
                if (isPrecipitation(h.sky)) {
                    EXPECT_GE(h.precipChance, 60);
                }
                EXPECT_EQ(skyWording(h.sky, h.night).xoapIcon == 32,
                          h.sky == Sky::Sunny && !h.night);
                EXPECT_GE(h.humidity, 10);
                EXPECT_LE(h.humidity, 100);
            }
        }
    }
}

TEST(ServiceAddresses, AnswerByPathAndQuery)
{
    ServiceClock clock;
    clock.fixMoment(at("2007-01-15 10:47"));
    const WeatherService service(gz(), clock);
    const std::string w = "/weather/local/USNY0017";
    const struct
    {
        std::string target;
        int status;
        const char* kind;
        const char* contains;
    } cases[] = {
        {w + "?cc=*&dayf=9&unit=m" + kPartner, 200, "w-daily", "<dayf>"},
        {w + "?cc=*&unit=s" + kPartner, 200, "w-current", "<ut>F</ut>"},
        {w + "?hbhf=12&unit=m" + kPartner, 200, "w-hourly", "<hour h=\"12\""},
        {w + "?hbhf=99&unit=m" + kPartner, 200, "w-hourly", "<hour h=\"48\""},
        {w + "?cc=*&dayf=9&unit=m", 401, "w-daily", "<error>"},
        {w + "?cc=*&dayf=9&unit=m&prod=xoap&par=123&key=a7f0c5e81d92b6e4", 401, "w-daily",
         "<error>"},
        {"/weather/local/XXXX9999?cc=*" + std::string(kPartner), 404, "w-current",
         "Invalid location"},
        {w + "?dayf=x" + kPartner, 400, "w-daily", "<error>"},
        {"/adcbin/forecastfox/weather_data.asp?location=NAM|US|NY|NEW%20YORK&metric=1&partner="
         "forecastfox&forcerecache=6179",
         200, "a-daily", "<temp>C</temp>"},
        {"/adcbin/forecastfox/weather_data.asp?location=NAM|US|NY|NOWHERE&metric=1", 404, "a-daily",
         "<failure>"},
        {"/world-forecast-hourly.asp?partner=accuweather&myadc=0&traveler=0&locCode=NAM|US|NY|NEW%"
         "20YORK"
         "&hbhday=2&hbhhour=17&metric=1",
         200, "a-hourly", "OAS_AD(adPosRight)"},
        {"/world-forecast-hourly.asp?locCode=NAM|US|NY|NEW%20YORK&hbhday=0&hbhhour=24&metric=1",
         400, "a-hourly", "hbhhour"},
        {"/mtowns/" + city("USNY0017").gId + ".htm", 200, "g", "</forecast>"},
        {"/mtowns/00000.htm", 404, "g", "не найден"},
        {"/search/search?where=new%20york", 200, "w-search", "USNY0017"},
        {"/adcbin/forecastfox/"
         "locate_city.asp?location=new%20york&partner=forecastfox&forcerecache=6179",
         200, "a-search", "NAM|US|NY|NEW YORK"},
        {"/", 404, "", "Not Found"},
        {"/weather/local/", 404, "", "Not Found"},
        {"/mtowns/.htm", 404, "", "Not Found"},
    };
    for (const auto& c : cases) {
        const ServiceReply r = service.answer(c.target);
        EXPECT_EQ(r.status, c.status) << c.target;
        EXPECT_EQ(r.kind ? kindName(*r.kind) : "", std::string(c.kind)) << c.target;
        EXPECT_NE(r.body.find(c.contains), std::string::npos) << c.target;
    }
}

TEST(SampleDocuments, FixturesAreWhatTheServiceAnswers)
{
    for (const SampleDocument& sample : sampleDocuments()) {
        ServiceClock clock;
        clock.fixMoment(at(sample.moment.c_str()));
        const ServiceReply reply = WeatherService(gz(), clock).answer(sample.target);
        EXPECT_EQ(reply.status, 200) << sample.fileName;
        std::ifstream file(std::string(NIMBREL_FIXTURES_DIR) + "/service/" + sample.fileName,
                           std::ios::binary);
        ASSERT_TRUE(file) << sample.fileName;
        const std::string stored((std::istreambuf_iterator<char>(file)),
                                 std::istreambuf_iterator<char>());
        EXPECT_EQ(stored, reply.body)
            << sample.fileName << ": regenerate with nimbrel-weather-service --write-samples";
    }
}
