// The live mode against a fake upstream on loopback: its documents read by the program's own
// readers give the values worked out by hand from the fixtures (fake_upstream.h says how the
// fixture hours are made), and the upstream sees the manners it asks for.

#include "app/download/download_address.h"
#include "app/download/request_profiles.h"
#include "cities/city_search.h"
#include "cities/settings/settings.h"
#include "forecast/date_rules.h"
#include "forecast/forecast_readers.h"
#include "lang/lang_lookup.h"

#include "tests/support/client_targets.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/reader_texts.h"
#include "tests/weather_service/fake_upstream.h"
#include "weather_service/answer_cache.h"
#include "weather_service/fault_switches.h"
#include "weather_service/live_source.h"
#include "weather_service/place_zone.h"
#include "weather_service/request_log.h"
#include "weather_service/service_server.h"
#include "weather_service/single_flight.h"
#include "weather_service/weather_service.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <vector>

extern char** environ;

using namespace nimbrel::service;
using nimbrel::test::BuiltInTexts;
using nimbrel::test::ClientTarget;
using nimbrel::test::EnglishNames;
using nimbrel::test::PathOf;
using nimbrel::test::SearchTarget;
using namespace nimbrel::service::testing;
using nimbrel::DownloadKind;
using nimbrel::TCityInfo;
using nimbrel::TDailyReading;
using nimbrel::THourlyReading;
using nimbrel::TPictureOrder;

namespace {

// 2026-12-13 10:20 UTC: 05:20 in New York, 11:20 in Tromsø, 16:05 in Kathmandu, 21:20 in Sydney.
const std::chrono::system_clock::time_point kNow =
    std::chrono::system_clock::time_point(std::chrono::seconds(1797157200)); // 10:20:00Z

FixturePlace newYork()
{
    FixturePlace p;
    p.name = "New York"; // the gazetteer's city: no geocoding
    p.latitude = 40.71;
    p.longitude = -74.01;
    p.utcOffsetSeconds = -18000;
    p.timezone = "America/New_York";
    p.today = "2026-12-13";
    p.base = -3.2;
    p.currentTemp = -1.6;
    p.currentTime = "2026-12-13T05:15";
    return p;
}

FixturePlace sydney()
{
    FixturePlace p;
    p.id = 2147714;
    p.name = "Sydney";
    p.admin1 = "New South Wales";
    p.country = "Australia";
    p.countryCode = "AU";
    p.latitude = -33.8678;
    p.longitude = 151.2073;
    p.utcOffsetSeconds = 39600;
    p.timezone = "Australia/Sydney";
    p.today = "2026-12-13";
    p.base = 18.2;
    p.currentTemp = 21.4;
    p.currentTime = "2026-12-13T21:15";
    return p;
}

// +05:45, and values left out.
FixturePlace kathmandu()
{
    FixturePlace p;
    p.id = 1283240;
    p.name = "Kathmandu";
    p.admin1 = "Bagmati Province";
    p.country = "Nepal";
    p.countryCode = "NP";
    p.latitude = 27.7017;
    p.longitude = 85.3206;
    p.utcOffsetSeconds = 20700;
    p.timezone = "Asia/Kathmandu";
    p.today = "2026-12-13";
    p.base = 5.2;
    p.currentTemp = 12.6;
    p.currentTime = "2026-12-13T16:00";
    p.nulls = {{"temperature_2m_max", 1}, {"temperature_2m", 17}, {"wind_speed_10m", 17}};
    for (int i = 48 + 7; i <= 48 + 18; ++i)
        p.nulls.insert({"weather_code", i});
    // Day 1's day part has no temperatures at all.
    for (int i = 24 + 7; i <= 24 + 18; ++i)
        p.nulls.insert({"temperature_2m", i});
    return p;
}

// Polar night: the sun stays down all day.
FixturePlace tromso()
{
    FixturePlace p;
    p.id = 3133880;
    p.name = "Tromsø";
    p.admin1 = "Troms";
    p.country = "Norway";
    p.countryCode = "NO";
    p.latitude = 69.6496;
    p.longitude = 18.956;
    p.utcOffsetSeconds = 3600;
    p.timezone = "Europe/Oslo";
    p.today = "2026-12-13";
    p.base = -6.2;
    p.dayCodes[0] = 1;
    p.polarNight = true;
    p.currentTemp = -4.4;
    p.currentTime = "2026-12-13T11:15";
    return p;
}

FixturePlace zurich()
{
    FixturePlace p = newYork();
    p.id = 2657896;
    p.name = "Zürich";
    p.admin1 = "Zurich";
    p.country = "Switzerland";
    p.countryCode = "CH";
    p.latitude = 47.3667;
    p.longitude = 8.55;
    p.utcOffsetSeconds = 3600;
    p.timezone = "Europe/Zurich";
    return p;
}

std::string latitudeKey(double latitude)
{
    char key[32];
    std::snprintf(key, sizeof key, "%.4f", latitude);
    return key;
}

// The fake upstream serving these places' forecasts by latitude and their geocoding entries.
void serve(FakeUpstream& up, const std::vector<FixturePlace>& places, int delayMs = 0)
{
    std::map<std::string, std::string> forecasts;
    nlohmann::json results = nlohmann::json::array();
    std::map<std::string, std::string> byId;
    for (const FixturePlace& p : places) {
        forecasts[latitudeKey(p.latitude)] = openMeteoForecast(p).dump();
        if (p.id != 0) {
            results.push_back(geocodingResult(p));
            byId[std::to_string(p.id)] = geocodingResult(p).dump();
        }
    }
    up.forecast = [forecasts, delayMs](const httplib::Request& req) {
        const auto it = forecasts.find(req.get_param_value("latitude"));
        if (it == forecasts.end())
            return FakeReply(400, R"({"error":true,"reason":"no fixture"})");
        return FakeReply(200, it->second, delayMs);
    };
    up.search = [results](const httplib::Request& req) {
        nlohmann::json found = nlohmann::json::array();
        for (const auto& r : results) {
            if (r["name"].get<std::string>().rfind(req.get_param_value("name"), 0) == 0)
                found.push_back(r);
        }
        nlohmann::json answer = {{"generationtime_ms", 0.4}};
        if (!found.empty())
            answer["results"] = found;
        return FakeReply(200, answer.dump());
    };
    up.get = [byId](const httplib::Request& req) {
        const auto it = byId.find(req.get_param_value("id"));
        if (it == byId.end())
            return FakeReply(400, R"({"error":true,"reason":"Location ID not found"})");
        return FakeReply(200, it->second);
    };
}

LiveOptions optionsFor(const FakeUpstream& up, const std::string& cacheDir = {})
{
    LiveOptions o;
    o.forecastUrl = o.geocodingUrl = o.metUrl = up.url();
    o.cacheDir = cacheDir;
    o.upstream.userAgent = "Nimbrel/1.5 test";
    o.upstream.totalTimeout = std::chrono::milliseconds(5000);
    o.now = [] { return kNow; };
    return o;
}

double dateTime(int y, int mo, int d, int h, int mi)
{
    double value = 0;
    nimbrel::EncodeDateTime(y, mo, d, h, mi, 0, value);
    return value;
}

TDailyReading readDaily(const char* site, const std::string& document)
{
    TCityInfo record;
    record.Site = site;
    return *nimbrel::ReadDaily(document, record,
                               {BuiltInTexts(), EnglishNames(), dateTime(2026, 12, 13, 12, 0)});
}

THourlyReading readHourly(const char* site, const std::string& document, int day, int hour,
                          double stamp)
{
    TCityInfo record;
    record.Site = site;
    record.HourlyRaw = document;
    record.HourlyDay = std::to_string(day);
    record.HourlyFromHour = std::to_string(hour);
    record.HourlyNow = stamp;
    return *nimbrel::ReadHourly(document, record, {BuiltInTexts(), EnglishNames(), stamp});
}

std::string pictureCode(const TPictureOrder& order)
{
    return order.Kind == TPictureOrder::TKind::Clear ? "clear" : order.Code;
}

std::string temporaryDir(const char* name)
{
    const auto dir = std::filesystem::temp_directory_path() /
                     (std::string("nimbrel-live-") + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

// The service in live mode, as its program makes it.
struct LiveService
{
    explicit LiveService(LiveOptions options)
        : live(Gazetteer::builtIn(), std::move(options)), service(Gazetteer::builtIn(), clock)
    {
        service.useLiveSource(&live);
    }
    ServiceReply answer(const std::string& target) const { return service.answer(target); }

    ServiceClock clock;
    LiveSource live;
    WeatherService service;
};

// Links of our own for the fixtures found through the search.
const std::string kSydney = "OM2147714";
const std::string kKathmandu = "OM1283240";
const std::string kTromso = "OM3133880";

} // namespace

TEST(LiveDocuments, DailyDocumentsReadAsWorkedOutByHand)
{
    FakeUpstream up;
    serve(up, {newYork(), sydney(), tromso()});
    LiveService s(optionsFor(up));

    struct Case
    {
        const char* site;
        std::string link;
        const char* metric;
        int day; // column
        const char* header;
        const char* temp;
        const char* dayPicture;
        const char* nightPicture;
        const char* wind;
        const char* precip;
        const char* extra;
    };
    // New York, day 0: the high is the day part's warmest hour, 18 h: -3.2 + 9 = 5.8 °C =
    // 42.4 °F (the calendar day's 23 h, 8.3 °C, is the night's); the low the coldest hour of the
    // night that follows, next day 0 h: -3.2 °C = 26.2 °F; the day part's strongest wind is
    // 18 h: 28 km/h = 7.8 m/s = 17.4 mph from 270° (hour index 18);
    // humidity the mean of 67..78 = 72.5; code 2 by day (partly cloudy: 30 -> "03"), 0 by night
    // (clear night: 31 -> "33"). Day 1: code 61, rain 12 x 0.4 mm = 0.48 cm = 0.19 in, 10 %.
    // The A day part's low is its coldest hour, 7 h: -3.2 + 3.5 = 0.3 °C = 32.5 °F.
    // Observation at 05:15 New York time; Sydney's at 21:15, when today's high is history.
    const Case cases[] = {
        {"W", "USNY0017", "1", 0, "На 5:15, Sunday, 13 December", "6°C/-3°C", "03", "33", "w 8 m/s",
         "precip. 0%", "вл. 73 %"},
        {"W", "USNY0017", "0", 0, "На 5:15, Sunday, 13 December", "42°F/26°F", "03", "33",
         "w 17 mph", "precip. 0%", "вл. 73 %"},
        {"W", "USNY0017", "1", 1, "На 5:15, Sunday, 13 December", "6°C/-3°C", "12", "33", "w 8 m/s",
         "precip. 10%", "вл. 73 %"},
        {"A", "NAM|US|NY|NEW%20YORK", "1", 0, "На 5:15, Sunday, 13 December", "6°C/0°C", "03", "33",
         "w 8 m/s", "precip. 0%", "0.0 cm"},
        {"A", "NAM|US|NY|NEW%20YORK", "0", 1, "На 5:15, Sunday, 13 December", "42°F/33°F", "18",
         "33", "w 17 mph", "precip. 10%", "0.19 in"},
        {"W", kSydney, "1", 0, "На 21:15, Sunday, 13 December", "°C/18°C", "03", "33", "w 8 m/s",
         "precip. 0%", "вл. 73 %"},
        // Polar night: the day part is dark, so code 1 shows the mostly clear night (33 -> "34")
        // and not the mostly sunny day ("02"). High -6.2 + 9 = 2.8 °C, the day part's low
        // -6.2 + 3.5 = -2.7 °C, the night's -6.2 °C.
        {"W", kTromso, "1", 0, "На 11:15, Sunday, 13 December", "3°C/-6°C", "34", "33", "w 8 m/s",
         "precip. 0%", "вл. 73 %"},
        {"A", kTromso, "1", 0, "На 11:15, Sunday, 13 December", "3°C/-3°C", "34", "33", "w 8 m/s",
         "precip. 0%", "0.0 cm"},
    };
    // Sydney and Tromsø are known to the service through the search.
    ASSERT_EQ(s.answer(SearchTarget("W", "Sydney")).status, 200);
    ASSERT_EQ(s.answer(SearchTarget("A", "Troms")).status, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.site) + " " + c.link + " metric=" + c.metric);
        const ServiceReply reply =
            s.answer(ClientTarget(c.site, c.link, DownloadKind::Daily, c.metric));
        ASSERT_EQ(reply.status, 200) << reply.body;
        const TDailyReading reading = readDaily(c.site, reply.body);
        ASSERT_TRUE(reading.Ok()) << reading.Message;
        const auto& day = reading.Forecast.Days[static_cast<std::size_t>(c.day)];
        EXPECT_EQ(reading.Forecast.Header, c.header);
        EXPECT_EQ(day.TempText, c.temp);
        EXPECT_EQ(pictureCode(day.DayPicture), c.dayPicture);
        EXPECT_EQ(pictureCode(day.NightPicture), c.nightPicture);
        EXPECT_EQ(day.WindText, c.wind);
        EXPECT_EQ(day.PrecipText, c.precip);
        EXPECT_EQ(day.ExtraText, c.extra);
        EXPECT_NE(reply.body.find("Weather data by Open-Meteo.com https://open-meteo.com/"),
                  std::string::npos);
    }
    // Every document kind and both units came from one forecast per place.
    EXPECT_EQ(up.count("/v1/forecast"), 3);
}

TEST(LiveDocuments, CurrentTemperatureInBothUnits)
{
    FakeUpstream up;
    serve(up, {newYork(), sydney()});
    LiveService s(optionsFor(up));
    ASSERT_EQ(s.answer(SearchTarget("W", "Sydney")).status, 200);
    struct Case
    {
        const char* site;
        std::string link;
        const char* metric;
        const char* temp;
    };
    // -1.6 °C = 29.1 °F; 21.4 °C = 70.5 °F.
    const Case cases[] = {{"W", "USNY0017", "1", "-2"},
                          {"W", "USNY0017", "0", "29"},
                          {"A", "NAM|US|NY|NEW%20YORK", "0", "29"},
                          {"W", kSydney, "1", "21"},
                          {"A", kSydney, "0", "71"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.site) + " " + c.link + " metric=" + c.metric);
        const ServiceReply reply =
            s.answer(ClientTarget(c.site, c.link, DownloadKind::Current, c.metric));
        ASSERT_EQ(reply.status, 200);
        TCityInfo record;
        record.Site = c.site;
        EXPECT_EQ(*nimbrel::ReadTemperature(reply.body, record), c.temp);
    }
}

TEST(LiveDocuments, HoursFollowThePlacesOwnClockAlsoAtQuarterHourOffsets)
{
    FakeUpstream up;
    serve(up, {kathmandu()});
    LiveService s(optionsFor(up));
    ASSERT_EQ(s.answer(SearchTarget("A", "Kathmandu")).status, 200);
    // 10:20 UTC is 16:05 in Kathmandu (+05:45): the next hours are 17, 18, ... 17 h has no
    // temperature and no wind in the fixture; 18 h is 5.2 + 9 = 14.2 °C = 57.6 °F with 28 km/h
    // = 17.4 mph from 270°; 19 h is 14.7 °C, 29 km/h from 285° (WNW), a clear night (31 -> "33").
    const double stamp = dateTime(2026, 12, 13, 16, 5);
    for (const char* metric : {"1", "0"}) {
        SCOPED_TRACE(metric);
        const ServiceReply w =
            s.answer(ClientTarget("W", kKathmandu, DownloadKind::Hourly, metric, 0, 17, 16));
        ASSERT_EQ(w.status, 200);
        const THourlyReading hours = readHourly("W", w.body, 0, 17, stamp);
        ASSERT_FALSE(hours.Error) << *hours.Error;
        const bool m = metric[0] == '1';
        EXPECT_EQ(hours.Forecast.Hours[0].HourText, "17");
        EXPECT_EQ(hours.Forecast.Hours[0].TempText, m ? "°C" : "°F");
        EXPECT_EQ(hours.Forecast.Hours[1].HourText, "18");
        EXPECT_EQ(hours.Forecast.Hours[1].TempText, m ? "14°C" : "58°F");
        EXPECT_EQ(hours.Forecast.Hours[1].WindText, m ? "w 28 kph" : "w 17 mph");
        EXPECT_EQ(hours.Forecast.Hours[1].PrecipText, "0 %");
        EXPECT_EQ(hours.Forecast.Hours[2].HourText, "19");
        EXPECT_EQ(hours.Forecast.Hours[2].TempText, m ? "15°C" : "58°F");
        EXPECT_EQ(hours.Forecast.Hours[2].WindText, m ? "wnw 29 kph" : "wnw 18 mph");
        EXPECT_EQ(pictureCode(*hours.Forecast.Hours[2].Picture), "33");

        // A's page of today from 18 h opens at 17 h.
        const ServiceReply a =
            s.answer(ClientTarget("A", kKathmandu, DownloadKind::Hourly, metric, 0, 18, 16));
        ASSERT_EQ(a.status, 200);
        const THourlyReading page = readHourly("A", a.body, 0, 18, dateTime(2026, 12, 13, 0, 0));
        ASSERT_FALSE(page.Error) << *page.Error;
        EXPECT_EQ(page.Forecast.Hours[0].HourText, "17");
        EXPECT_EQ(page.Forecast.Hours[0].TempText, m ? "°C" : "°F");
        EXPECT_EQ(page.Forecast.Hours[1].HourText, "18");
        EXPECT_EQ(page.Forecast.Hours[1].TempText, m ? "14°C" : "58°F");
        EXPECT_EQ(page.Forecast.Hours[1].WindText, m ? "W 28 kph" : "W 17 mph");
        EXPECT_EQ(pictureCode(*page.Forecast.Hours[2].Picture), "33");
    }
}

TEST(LiveDocuments, LeftOutValuesShowAsNotAvailableNeverAsZero)
{
    FakeUpstream up;
    serve(up, {kathmandu()});
    LiveService s(optionsFor(up));
    ASSERT_EQ(s.answer(SearchTarget("W", "Kathmandu")).status, 200);
    // Day 1's day part has no temperatures: no high, but the night's low (day 2, 0 h: 5.2 °C);
    // day 2's day part has no weather code.
    const ServiceReply w = s.answer(ClientTarget("W", kKathmandu, DownloadKind::Daily, "1"));
    ASSERT_EQ(w.status, 200);
    const TDailyReading wr = readDaily("W", w.body);
    ASSERT_TRUE(wr.Ok()) << wr.Message;
    EXPECT_EQ(wr.Forecast.Days[1].TempText, "°C/5°C");
    EXPECT_EQ(pictureCode(wr.Forecast.Days[2].DayPicture), "clear");
    EXPECT_EQ(wr.Forecast.Days[2].DayHint, "");
    EXPECT_EQ(w.body.find("<hi>0</hi>"), std::string::npos);

    const ServiceReply a = s.answer(ClientTarget("A", kKathmandu, DownloadKind::Daily, "1"));
    ASSERT_EQ(a.status, 200);
    const TDailyReading ar = readDaily("A", a.body);
    ASSERT_TRUE(ar.Ok()) << ar.Message;
    // A day part without temperatures has neither its high nor its low: the unit alone.
    EXPECT_EQ(ar.Forecast.Days[1].TempText, "°C");
    EXPECT_NE(a.body.find("<weathericon></weathericon>"), std::string::npos);
}

TEST(LiveSearch, GeocodingAnswersBecomeBothSearchAnswersWithLinksThatResolve)
{
    const std::string cache = temporaryDir("search");
    FakeUpstream up;
    serve(up, {zurich(), sydney()});
    {
        LiveService s(optionsFor(up, cache));
        const ServiceReply w = s.answer(SearchTarget("W", "Zürich"));
        ASSERT_EQ(w.status, 200);
        EXPECT_EQ(up.lastHeader("User-Agent"), "Nimbrel/1.5 test");
        EXPECT_NE(up.lastHeader("Accept-Encoding").find("gzip"), std::string::npos);
        const auto wFound = nimbrel::ReadWSearchAnswer(w.body);
        ASSERT_EQ(wFound.size(), 1u);
        EXPECT_EQ(wFound[0].City, "Zürich");
        EXPECT_EQ(wFound[0].Boundary, "Zurich, Switzerland");
        EXPECT_EQ(wFound[0].Link, "OM2657896");

        const auto aFound = nimbrel::ReadASearchAnswer(s.answer(SearchTarget("A", "Syd")).body);
        ASSERT_EQ(aFound.size(), 1u);
        EXPECT_EQ(aFound[0].City, "Sydney");
        EXPECT_EQ(aFound[0].Boundary, "New South Wales, Australia");
        EXPECT_EQ(aFound[0].Link, kSydney);
        EXPECT_TRUE(
            readDaily("A",
                      s.answer(ClientTarget("A", aFound[0].Link, DownloadKind::Daily, "1")).body)
                .Ok());
    }
    EXPECT_EQ(up.count("/v1/get"), 0);
    {
        // After a restart the places file knows both: no geocoding request.
        LiveService s(optionsFor(up, cache));
        EXPECT_EQ(s.answer(ClientTarget("W", "OM2657896", DownloadKind::Daily, "1")).status, 200);
        EXPECT_EQ(up.count("/v1/get"), 0);
    }
    std::filesystem::remove_all(cache);
    {
        // Without it the id is looked up once; an unknown id is an unknown place.
        LiveService s(optionsFor(up, cache));
        EXPECT_EQ(s.answer(ClientTarget("W", "OM2657896", DownloadKind::Daily, "1")).status, 200);
        EXPECT_EQ(s.answer(ClientTarget("W", "OM2657896", DownloadKind::Hourly, "1")).status, 200);
        EXPECT_EQ(up.count("/v1/get"), 1);
        EXPECT_EQ(s.answer(ClientTarget("W", "OM999", DownloadKind::Daily, "1")).status, 404);
        EXPECT_EQ(s.answer(ClientTarget("W", "NOSUCH01", DownloadKind::Daily, "1")).status, 404);
    }
    std::filesystem::remove_all(cache);
}

TEST(LiveFailures, MalformedAnswerFallsBackToMetNorwayWithItsManners)
{
    FakeUpstream up;
    serve(up, {});
    up.forecast = [](const httplib::Request&) { return FakeReply(200, R"({"latitude": 40.7)"); };
    int metCalls = 0;
    up.met = [&metCalls](const httplib::Request& req) {
        ++metCalls;
        EXPECT_EQ(req.get_param_value("lat"), "40.7100");
        EXPECT_EQ(req.get_param_value("lon"), "-74.0100");
        FakeReply r(200, metForecast("2026-12-13", 10, 2.0).dump());
        r.headers["Last-Modified"] = "Sun, 13 Dec 2026 09:55:00 GMT";
        r.headers["Expires"] = "Sun, 13 Dec 2026 10:00:00 GMT"; // already past: ask again
        if (req.get_header_value("If-Modified-Since") == "Sun, 13 Dec 2026 09:55:00 GMT")
            r = FakeReply(304, "");
        return r;
    };
    LiveOptions options = optionsFor(up);
    options.forecastLifetime = std::chrono::seconds(0); // every request goes upstream
    LiveService s(options);
    const ServiceReply w = s.answer(ClientTarget("W", "USNY0017", DownloadKind::Daily, "1"));
    ASSERT_EQ(w.status, 200) << w.body;
    EXPECT_NE(w.body.find("Weather data by MET Norway https://www.met.no/"), std::string::npos);
    // New York's -5 h: 05:20 local; the step at 10:00 UTC (2.0 °C) is the current one.
    TCityInfo record;
    record.Site = "W";
    EXPECT_EQ(*nimbrel::ReadTemperature(w.body, record), "2");
    const TDailyReading r = readDaily("W", w.body);
    ASSERT_TRUE(r.Ok()) << r.Message;
    // Light rain all along (61 -> Rain, 12 -> "12"), wind 5 m/s from the south.
    EXPECT_EQ(pictureCode(r.Forecast.Days[0].DayPicture), "12");
    EXPECT_EQ(r.Forecast.Days[0].WindText, "s 5 m/s");
    EXPECT_EQ(r.Forecast.Days[0].PrecipText, "precip. %");
    EXPECT_EQ(up.lastHeader("User-Agent"), "Nimbrel/1.5 test");

    // The second time MET Norway is asked with the Last-Modified it gave and answers 304.
    EXPECT_EQ(s.answer(ClientTarget("W", "USNY0017", DownloadKind::Daily, "0")).status, 200);
    EXPECT_EQ(metCalls, 2);
    EXPECT_EQ(up.lastHeader("If-Modified-Since"), "Sun, 13 Dec 2026 09:55:00 GMT");
}

TEST(LiveFailures, ThrottledSourceIsLeftAloneForItsRetryAfterAndNoAnswerIsA503)
{
    FakeUpstream up;
    serve(up, {});
    up.forecast = [](const httplib::Request&) {
        FakeReply r(429, "{\"error\":true,\n\"reason\":\"Too many\nrequests\"}");
        r.headers["Retry-After"] = "120";
        return r;
    };
    up.met = [](const httplib::Request&) {
        FakeReply r(503, "busy");
        r.headers["Retry-After"] = "60";
        return r;
    };
    LiveService s(optionsFor(up));
    const ServiceReply first = s.answer(ClientTarget("W", "USNY0017", DownloadKind::Daily, "1"));
    EXPECT_EQ(first.status, 503);
    EXPECT_EQ(first.body,
              "no weather source answered: Open-Meteo: HTTP 429; MET Norway: HTTP 503\n");
    // Another place: neither source is asked again before its time.
    const ServiceReply second =
        s.answer(ClientTarget("A", "EUR|GB|UK048|LONDON", DownloadKind::Daily, "1"));
    EXPECT_EQ(second.status, 503);
    EXPECT_EQ(up.count("/v1/forecast"), 1);
    EXPECT_EQ(up.count("/weatherapi/locationforecast/2.0/complete"), 1);
    EXPECT_NE(second.body.find("Open-Meteo asked to wait 120 s more"), std::string::npos)
        << second.body;
    EXPECT_EQ(second.body.find('\n'), second.body.size() - 1) << "one line";
    // No weather is made up: no document at all.
    EXPECT_EQ(second.body.find("<forecast>"), std::string::npos);
}

TEST(LiveFailures, TimeOutIsReportedAndNotWaitedForTwice)
{
    FakeUpstream up;
    serve(up, {});
    up.forecast = [](const httplib::Request&) { return FakeReply(200, "{}", 1000); };
    LiveOptions options = optionsFor(up);
    options.upstream.totalTimeout = std::chrono::milliseconds(300);
    LiveService s(options);
    const ServiceReply reply = s.answer(ClientTarget("W", "USNY0017", DownloadKind::Daily, "1"));
    EXPECT_EQ(reply.status, 503);
    EXPECT_NE(reply.body.find("Open-Meteo: Timeout was reached"), std::string::npos) << reply.body;
    // A second place within the pause does not wait for another time-out: neither source is
    // asked again.
    EXPECT_EQ(s.answer(ClientTarget("W", "UKXX0013", DownloadKind::Daily, "1")).status, 503);
    EXPECT_EQ(up.count("/v1/forecast"), 1);
    EXPECT_EQ(up.count("/weatherapi/locationforecast/2.0/complete"), 1);
}

TEST(LiveCache, FiftyPlacesRefreshedTwiceMakeFiftyRequests)
{
    FakeUpstream up;
    std::vector<FixturePlace> places;
    std::vector<std::string> links;
    for (int i = 0; i < 50; ++i) {
        const GazetteerCity& c = Gazetteer::builtIn().cities()[static_cast<std::size_t>(i)];
        FixturePlace p = newYork();
        p.latitude = c.latitude;
        p.longitude = c.longitude;
        places.push_back(p);
        links.push_back(c.wId);
    }
    serve(up, places);
    LiveService s(optionsFor(up));
    for (int round = 0; round < 2; ++round) {
        for (const std::string& link : links) {
            for (const auto kind : {DownloadKind::Daily, DownloadKind::Current})
                ASSERT_EQ(s.answer(ClientTarget("W", link, kind, round == 0 ? "1" : "0")).status,
                          200)
                    << link;
        }
    }
    EXPECT_EQ(up.count("/v1/forecast"), 50);
}

TEST(LiveCache, ConcurrentRequestsForOnePlaceMakeOneRequest)
{
    FakeUpstream up;
    serve(up, {newYork()}, 300);
    LiveService s(optionsFor(up));
    std::vector<std::future<int>> answers;
    const char* sites[] = {"W", "A"};
    for (int i = 0; i < 12; ++i) {
        const char* site = sites[i % 2];
        const std::string link = i % 2 ? "NAM|US|NY|NEW%20YORK" : "USNY0017";
        answers.push_back(std::async(std::launch::async, [&s, site, link, i] {
            return s.answer(ClientTarget(site, link, DownloadKind::Daily, i % 3 ? "1" : "0"))
                .status;
        }));
    }
    for (auto& a : answers)
        EXPECT_EQ(a.get(), 200);
    EXPECT_EQ(up.count("/v1/forecast"), 1);
}

TEST(LiveHttp, AnswersCarryCacheControlAndEntityTags)
{
    FakeUpstream up;
    serve(up, {newYork()});
    LiveService s(optionsFor(up));
    FaultSwitches faults;
    RequestLog log("");
    ServiceServer server(s.service, faults, log, s.clock, 8);
    const int port = server.bind("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    std::thread thread([&] { server.run(); });
    httplib::Client client("127.0.0.1", port);
    const std::string target = ClientTarget("W", "USNY0017", DownloadKind::Daily, "1");
    auto first = client.Get(target);
    for (int i = 0; i < 100 && !first; ++i) // the server's loop may not be running yet
        first = client.Get(target);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    // The forecast was fetched for this answer: it stays current for the 15 minutes.
    const std::string cacheControl = first->get_header_value("Cache-Control");
    ASSERT_EQ(cacheControl.rfind("max-age=", 0), 0u) << cacheControl;
    EXPECT_GE(std::stoi(cacheControl.substr(8)), 890);
    EXPECT_LE(std::stoi(cacheControl.substr(8)), 900);
    const std::string tag = first->get_header_value("ETag");
    EXPECT_EQ(tag.size(), 18u) << tag;
    const auto again = client.Get(target, {{"If-None-Match", tag}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    EXPECT_EQ(again->body, "");

    up.forecast = [](const httplib::Request&) { return FakeReply(500, "{}"); };
    const auto unknown = client.Get(ClientTarget("W", "OM1", DownloadKind::Daily, "1"));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    const auto none = client.Get(ClientTarget("W", "UKXX0013", DownloadKind::Daily, "1"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status, 503);
    EXPECT_EQ(none->get_header_value("Cache-Control"), "no-store");
    server.stop();
    thread.join();
}

TEST(LiveFormats, RetryAfterInSecondsOrAsADate)
{
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1797157200));
    struct Case
    {
        const char* value;
        long long seconds;
    };
    const Case cases[] = {{"120", 120},
                          {"0", 0},
                          {"Sun, 13 Dec 2026 10:25:00 GMT", 300},
                          {"Sun, 13 Dec 2026 10:00:00 GMT", 0}, // past: at once
                          {"soon", -1},
                          {"", -1},
                          {"-5", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(retryAfterSeconds(c.value, now), c.seconds) << c.value;
}

TEST(LiveFormats, WeatherCodesAndMetSymbolsMapOntoOurSkies)
{
    struct Case
    {
        int wmo;
        Sky sky;
    };
    const Case wmo[] = {{0, Sky::Sunny},         {1, Sky::MostlySunny},   {2, Sky::PartlyCloudy},
                        {3, Sky::Cloudy},        {45, Sky::Fog},          {48, Sky::Fog},
                        {51, Sky::Drizzle},      {56, Sky::FreezingRain}, {61, Sky::Rain},
                        {67, Sky::FreezingRain}, {71, Sky::Flurries},     {75, Sky::Snow},
                        {77, Sky::Flurries},     {80, Sky::Showers},      {86, Sky::SnowShowers},
                        {95, Sky::TStorms},      {99, Sky::TStorms},      {-1, Sky::Unknown},
                        {4, Sky::Unknown}};
    for (const Case& c : wmo)
        EXPECT_EQ(skyFromWmo(c.wmo), c.sky) << c.wmo;
    struct Symbol
    {
        const char* symbol;
        int wmo;
    };
    const Symbol symbols[] = {{"clearsky_day", 0},
                              {"fair_night", 1},
                              {"partlycloudy_polartwilight", 2},
                              {"cloudy", 3},
                              {"fog", 45},
                              {"lightrain", 61},
                              {"heavyrainshowers_day", 82},
                              {"sleet", 69},
                              {"lightsnowshowers_night", 85},
                              {"rainandthunder", 95},
                              {"heavysleetshowersandthunder_day", 95},
                              {"sunshine", -1}};
    for (const Symbol& s : symbols)
        EXPECT_EQ(wmoFromMetSymbol(s.symbol), s.wmo) << s.symbol;
}

TEST(LiveFormats, AnswersThatAreNotForecastsAreRefused)
{
    const char* answers[] = {"",
                             "[]",
                             "{\"latitude\": 1",
                             R"({"error":true,"reason":"bad"})",
                             R"({"utc_offset_seconds": 0})",
                             R"({"utc_offset_seconds": 0, "hourly": {"time": ["noon"]}})",
                             R"({"utc_offset_seconds": 0, "hourly": {"time": []}})"};
    for (const char* a : answers)
        EXPECT_THROW(parseOpenMeteoForecast(a), UpstreamFormatError) << a;
    EXPECT_THROW(parseMetForecast(R"({"properties": {}})"), UpstreamFormatError);
    EXPECT_THROW(parseMetForecast(R"({"properties": {"timeseries": []}})"), UpstreamFormatError);
}

TEST(LiveFailures, RedirectsAreFollowed)
{
    FakeUpstream up;
    serve(up, {newYork()});
    const FakeUpstream::Handler forecast = up.forecast;
    up.forecast = [forecast](const httplib::Request& req) {
        if (req.has_param("moved"))
            return forecast(req);
        FakeReply r(301, "");
        r.headers["Location"] = req.target + "&moved=1";
        return r;
    };
    LiveService s(optionsFor(up));
    const ServiceReply reply = s.answer(ClientTarget("W", "USNY0017", DownloadKind::Daily, "1"));
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(up.count("/v1/forecast"), 2);
}

TEST(LiveFailures, UpstreamReasonsStayOnTheOneLine)
{
    FakeUpstream up;
    serve(up, {});
    up.forecast = [](const httplib::Request&) {
        return FakeReply(
            400, "{\"error\":true,\"reason\":\"Latitude must be in range\\nof -90 to 90\"}");
    };
    LiveService s(optionsFor(up));
    const ServiceReply reply = s.answer(ClientTarget("W", "USNY0017", DownloadKind::Daily, "1"));
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.body, "no weather source answered: Open-Meteo: HTTP 400 Latitude must be in "
                          "range of -90 to 90; MET Norway: HTTP 500\n");
}

TEST(LiveSearch, DamagedPlacesFileOnlyCostsARequest)
{
    const std::string cache = temporaryDir("damaged");
    std::ofstream(cache + "/places.json") << "{\"places\": [{\"link\": \"OM2657896\", \"lat";
    FakeUpstream up;
    serve(up, {zurich()});
    LiveService s(optionsFor(up, cache));
    EXPECT_EQ(s.answer(ClientTarget("W", "OM2657896", DownloadKind::Daily, "1")).status, 200);
    EXPECT_EQ(up.count("/v1/get"), 1);
    // and the file is whole again
    std::ifstream file(cache + "/places.json");
    const auto doc = nlohmann::json::parse(file, nullptr, false);
    ASSERT_FALSE(doc.is_discarded());
    EXPECT_EQ(doc["places"][0]["link"], "OM2657896");
    EXPECT_EQ(doc["places"][0]["name"], "Zürich");
    std::filesystem::remove_all(cache);
}

// A place kept by a version that kept no areas is looked up once more, for them; after that
// the file has them and nobody is asked.
TEST(LiveSearch, PlacesKeptWithoutAreasAreLookedUpOnceForThem)
{
    const std::string cache = temporaryDir("areas");
    std::ofstream(cache + "/places.json")
        << R"({"places":[{"link":"OM2657896","name":"Zürich","region":"Zurich, Switzerland",)"
           R"("country":"CH","latitude":47.3667,"longitude":8.55,"timeZone":"Europe/Zurich"}]})";
    FakeUpstream up;
    FixturePlace place = zurich();
    place.admin2 = "Bezirk Zürich";
    serve(up, {place});
    {
        LiveService s(optionsFor(up, cache));
        EXPECT_EQ(s.answer(ClientTarget("W", "OM2657896", DownloadKind::Daily, "1")).status, 200);
        EXPECT_EQ(s.answer(ClientTarget("W", "OM2657896", DownloadKind::Daily, "0")).status, 200);
    }
    EXPECT_EQ(up.count("/v1/get"), 1);
    std::ifstream file(cache + "/places.json");
    const auto doc = nlohmann::json::parse(file, nullptr, false);
    ASSERT_FALSE(doc.is_discarded());
    EXPECT_EQ(doc["places"][0]["areas"], nlohmann::json::array({"Zurich", "Bezirk Zürich"}));
    {
        LiveService s(optionsFor(up, cache));
        EXPECT_EQ(s.answer(ClientTarget("W", "OM2657896", DownloadKind::Daily, "1")).status, 200);
    }
    EXPECT_EQ(up.count("/v1/get"), 1);
    std::filesystem::remove_all(cache);
}

namespace {

long long utcOf(int y, int mo, int d, int h, int mi = 0)
{
    return static_cast<long long>(daysFromCivil(y, mo, d)) * 86400 + h * 3600 + mi * 60;
}

std::chrono::system_clock::time_point instantOf(long long utc)
{
    return std::chrono::system_clock::time_point(std::chrono::seconds(utc));
}

// What the W documents' element says, between its first "<name>" and "</name>".
std::string element(const std::string& document, const std::string& name)
{
    const std::size_t from = document.find("<" + name + ">");
    if (from == std::string::npos)
        return "(none)";
    const std::size_t start = from + name.size() + 2;
    return document.substr(start, document.find("</" + name + ">", start) - start);
}

// Answers a request within `seconds`, or says that it hung.
int statusWithin(const LiveService& s, const std::string& target, int seconds = 20)
{
    auto answer = std::async(std::launch::async, [&s, target] { return s.answer(target).status; });
    if (answer.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
        ADD_FAILURE() << "no answer within " << seconds << " s: " << target;
        answer.wait();
        return -1;
    }
    return answer.get();
}

} // namespace

TEST(LiveTime, OffsetsComeFromTheTzDatabase)
{
    struct Case
    {
        const char* zone;
        long long utc;
        int offset;
    };
    const Case cases[] = {
        {"America/New_York", utcOf(2026, 3, 8, 6, 59), -5 * 3600},
        {"America/New_York", utcOf(2026, 3, 8, 7, 0), -4 * 3600}, // 02:00 EST becomes 03:00 EDT
        {"America/New_York", utcOf(2026, 11, 1, 6, 0), -5 * 3600},
        {"Europe/London", utcOf(2026, 3, 29, 0, 59), 0},
        {"Europe/London", utcOf(2026, 3, 29, 1, 0), 3600},
        {"Asia/Kolkata", utcOf(2026, 7, 1, 0), 19800},
        {"Asia/Kathmandu", utcOf(2026, 7, 1, 0), 20700},
        {"Australia/Darwin", utcOf(2026, 7, 1, 0), 34200},
        {"Australia/Sydney", utcOf(2026, 12, 13, 0), 39600}, // southern summer
        {"Australia/Sydney", utcOf(2026, 7, 1, 0), 36000},
    };
    for (const Case& c : cases) {
        const auto zone = PlaceZone::find(c.zone);
        ASSERT_TRUE(zone) << c.zone;
        EXPECT_EQ(zone->offsetAt(c.utc), c.offset) << c.zone << " " << c.utc;
    }
    EXPECT_FALSE(PlaceZone::find("Mars/Olympus_Mons"));
    EXPECT_FALSE(PlaceZone::find(""));
    const auto ny = *PlaceZone::find("America/New_York");
    const int spring = daysFromCivil(2026, 3, 8);
    // 02:30 does not happen that night: the clock jumps past it at 07:00 UTC.
    EXPECT_EQ(ny.utcOf(spring, 150), utcOf(2026, 3, 8, 7));
    const int autumn = daysFromCivil(2026, 11, 1);
    // 01:30 happens twice: 05:30 UTC (EDT), then 06:30 UTC (EST).
    EXPECT_EQ(ny.utcOf(autumn, 90), utcOf(2026, 11, 1, 5, 30));
    EXPECT_EQ(ny.utcOf(autumn, 90, true), utcOf(2026, 11, 1, 6, 30));
    const LocalTime t = ny.localAt(utcOf(2026, 3, 8, 7, 15));
    EXPECT_EQ(formatIso(t), "2026-03-08 03:15:00");

    // Every city of the gazetteer has a zone the database knows; a zone finds its city.
    for (const GazetteerCity& c : Gazetteer::builtIn().cities())
        EXPECT_TRUE(PlaceZone::find(c.timeZone)) << c.name << " " << c.timeZone;
    ASSERT_TRUE(Gazetteer::builtIn().findByZone("Asia/Kathmandu"));
    EXPECT_EQ(Gazetteer::builtIn().findByZone("Asia/Kathmandu")->name, "Kathmandu");
    EXPECT_EQ(Gazetteer::builtIn().findByZone("America/New_York")->name, "New York");
    EXPECT_EQ(Gazetteer::builtIn().findByZone("Mars/Olympus_Mons"), nullptr);
}

TEST(LiveTime, AFixedMomentIsReadInTheMachinesZone)
{
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    ::setenv("TZ", "America/New_York", 1);
    ::tzset();
    ServiceClock clock;
    clock.fixMoment(*parseLocalTime("2026-12-13 05:20"));
    EXPECT_EQ(clock.instant(), kNow);
    clock.fixMoment(*parseLocalTime("2026-07-01 05:20")); // summer time: 09:20 UTC
    EXPECT_EQ(clock.instant(), instantOf(utcOf(2026, 7, 1, 9, 20)));
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// Around a change of summer time both sources give the same hours: Open-Meteo's rows at the one
// offset in force when asked, MET Norway's in UTC. Temperature = hours since the first row, so
// each row's value says which instant it was taken from.
TEST(LiveTime, HourRowsAndDayPartsFollowSummerTimeOnBothSources)
{
    struct Case
    {
        const char* name;
        std::string link;
        bool met;
        long long now;     // 30 minutes after the first row
        int offsetAtNow;   // the answer's one offset
        const char* today; // the first row's local date
        const char* labels[3];
        const char* zone;
        const char* wDay0;   // W's high and low of the first day
        const char* aDay0;   // A's day part's own high and low
        const char* aNight0; // A's night part's, as written
    };
    const char* const spring = "<hightemperature>29</hightemperature>\r\n<lowtemperature>18<";
    const char* const autumn = "<hightemperature>31</hightemperature>\r\n<lowtemperature>20<";
    // New York, 2026-03-08 00:30 EST: rows at 01 EST (06Z, 1 °C), 03 EDT (07Z, 2 °C: 02 h
    // never happens), 04 EDT (08Z, 3 °C). The day part 07-19 EDT is 11Z-23Z: rows 6..17, high
    // 17 °C; the night to 07 EDT is rows 18..29, low 18 °C (without summer time they would be
    // 18 and 19). London, 2026-03-29 00:30 GMT: 01 h never happens; rows 1..3 are 02, 03, 04 BST;
    // the day part 07-19 BST is 06Z-18Z: rows 6..17 again.
    // Back to winter time the clock hour 01 comes twice: New York 2026-11-01 00:30 EDT shows
    // rows 01 EDT, 01 EST, 02 EST; its day part 07-19 EST is 12Z-00Z, rows 8..19, the night rows
    // 20..31. London 2026-10-25 00:30 BST likewise (01 BST, 01 GMT, 02 GMT; 07Z-19Z, rows 8..19).
    const Case cases[] = {
        {"New York, Open-Meteo",
         "USNY0017",
         false,
         utcOf(2026, 3, 8, 5, 30),
         -18000,
         "2026-03-08",
         {"1", "3", "4"},
         "-5",
         "17°C/18°C",
         "17°C/6°C",
         spring},
        {"New York, MET Norway",
         "USNY0017",
         true,
         utcOf(2026, 3, 8, 5, 30),
         -18000,
         "2026-03-08",
         {"1", "3", "4"},
         "-5",
         "17°C/18°C",
         "17°C/6°C",
         spring},
        {"London, Open-Meteo",
         "UKXX0013",
         false,
         utcOf(2026, 3, 29, 0, 30),
         0,
         "2026-03-29",
         {"2", "3", "4"},
         "0",
         "17°C/18°C",
         "17°C/6°C",
         spring},
        {"London, MET Norway",
         "UKXX0013",
         true,
         utcOf(2026, 3, 29, 0, 30),
         0,
         "2026-03-29",
         {"2", "3", "4"},
         "0",
         "17°C/18°C",
         "17°C/6°C",
         spring},
        {"New York in autumn, Open-Meteo",
         "USNY0017",
         false,
         utcOf(2026, 11, 1, 4, 30),
         -14400,
         "2026-11-01",
         {"1", "1", "2"},
         "-4",
         "19°C/20°C",
         "19°C/8°C",
         autumn},
        {"London in autumn, MET Norway",
         "UKXX0013",
         true,
         utcOf(2026, 10, 24, 23, 30),
         3600,
         "2026-10-25",
         {"1", "1", "2"},
         "1",
         "19°C/20°C",
         "19°C/8°C",
         autumn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GazetteerCity* city = Gazetteer::builtIn().findW(c.link);
        ASSERT_TRUE(city);
        const long long first = c.now - 1800;
        FakeUpstream up;
        FixturePlace p = newYork();
        p.latitude = city->latitude;
        p.longitude = city->longitude;
        p.utcOffsetSeconds = c.offsetAtNow;
        p.timezone = city->timeZone;
        p.today = c.today;
        p.leftOut = {"current"};
        for (int i = 0; i < 240; ++i)
            p.temperatures[i] = i % 48;
        serve(up, {p});
        if (c.met) {
            up.forecast = [](const httplib::Request&) { return FakeReply(503, "{}"); };
            const std::string met = metAnswer(metSteps(first, 60, 216, [first](long long utc) {
                                        return static_cast<double>((utc - first) / 3600 % 48);
                                    })).dump();
            up.met = [met](const httplib::Request&) { return FakeReply(200, met); };
        }
        LiveOptions options = optionsFor(up);
        const long long now = c.now;
        options.now = [now] { return instantOf(now); };
        LiveService s(options);

        const ServiceReply w =
            s.answer(ClientTarget("W", c.link, DownloadKind::Hourly, "1", 0, 2, 0));
        ASSERT_EQ(w.status, 200) << w.body;
        EXPECT_NE(w.body.find(c.met ? "MET Norway" : "Open-Meteo"), std::string::npos);
        EXPECT_EQ(element(w.body, "zone"), c.zone);
        const THourlyReading hours = readHourly("W", w.body, 0, 2, 0);
        ASSERT_FALSE(hours.Error) << *hours.Error;
        ASSERT_GE(hours.Forecast.Hours.size(), 3u);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(hours.Forecast.Hours[k].HourText, c.labels[k]) << k;
            EXPECT_EQ(hours.Forecast.Hours[k].TempText, std::to_string(k + 1) + "°C") << k;
        }

        const ServiceReply daily = s.answer(ClientTarget("W", c.link, DownloadKind::Daily, "1"));
        ASSERT_EQ(daily.status, 200) << daily.body;
        const TDailyReading wr = readDaily("W", daily.body);
        ASSERT_TRUE(wr.Ok()) << wr.Message;
        EXPECT_EQ(wr.Forecast.Days[0].TempText, c.wDay0);
        // A's day part carries its own: high 17, low 6 (row 6); the night's high 29, low 18.
        const ServiceReply a = s.answer(ClientTarget("A", city->aCode, DownloadKind::Daily, "1"));
        ASSERT_EQ(a.status, 200) << a.body;
        const TDailyReading ar = readDaily("A", a.body);
        ASSERT_TRUE(ar.Ok()) << ar.Message;
        EXPECT_EQ(ar.Forecast.Days[0].TempText, c.aDay0);
        EXPECT_NE(a.body.find(c.aNight0), std::string::npos);
        EXPECT_EQ(element(a.body, "timeZone"), c.zone);
    }
}

// MET Norway's steps are on whole UTC hours: where the clock is half or three quarters of an
// hour off, an hour row shows the step within that hour. Temperature 20 + hours since 10:00Z.
TEST(LiveTime, MetNorwayStepsLandInTheRightLocalHours)
{
    struct Case
    {
        FixturePlace place;
        const char* header; // the observation, on the quarter hour
        const char* labels[2];
        const char* temps[2];
        const char* zone;
    };
    FixturePlace kolkata = kathmandu();
    kolkata.id = 1275004;
    kolkata.name = "Kolkata";
    kolkata.admin1 = "West Bengal";
    kolkata.country = "India";
    kolkata.countryCode = "IN";
    kolkata.latitude = 22.5626;
    kolkata.longitude = 88.363;
    kolkata.timezone = "Asia/Kolkata";
    // 10:20Z: 15:50 in Kolkata, the hour 16 is 10:30Z-11:30Z and holds the 11:00Z step (21 °C);
    // 16:05 in Kathmandu, the hour 17 is 11:15Z-12:15Z with the 12:00Z step (22 °C); 21:20 in
    // Sydney (+11, southern summer), the hour 22 is 11:00Z (21 °C).
    const Case cases[] = {
        {kolkata, "На 15:45, Sunday, 13 December", {"16", "17"}, {"21°C", "22°C"}, "5.5"},
        {kathmandu(), "На 16:00, Sunday, 13 December", {"17", "18"}, {"22°C", "23°C"}, "5.75"},
        {sydney(), "На 21:15, Sunday, 13 December", {"22", "23"}, {"21°C", "22°C"}, "11"},
    };
    const long long first = utcOf(2026, 12, 13, 10);
    const std::string met = metAnswer(metSteps(first, 60, 216, [first](long long utc) {
                                return 20 + static_cast<double>((utc - first) / 3600 % 40);
                            })).dump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place.name);
        FakeUpstream up;
        serve(up, {c.place});
        up.forecast = [](const httplib::Request&) { return FakeReply(502, "{}"); };
        up.met = [met](const httplib::Request&) { return FakeReply(200, met); };
        LiveService s(optionsFor(up));
        ASSERT_EQ(s.answer(SearchTarget("W", c.place.name)).status, 200);
        const std::string link = "OM" + std::to_string(c.place.id);
        const ServiceReply w =
            s.answer(ClientTarget("W", link, DownloadKind::Hourly, "1", 0, 2, 0));
        ASSERT_EQ(w.status, 200) << w.body;
        EXPECT_EQ(element(w.body, "zone"), c.zone);
        const THourlyReading hours = readHourly("W", w.body, 0, 2, 0);
        ASSERT_FALSE(hours.Error) << *hours.Error;
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(hours.Forecast.Hours[k].HourText, c.labels[k]);
            EXPECT_EQ(hours.Forecast.Hours[k].TempText, c.temps[k]);
        }
        const ServiceReply daily = s.answer(ClientTarget("W", link, DownloadKind::Daily, "1"));
        const TDailyReading wr = readDaily("W", daily.body);
        ASSERT_TRUE(wr.Ok()) << wr.Message;
        EXPECT_EQ(wr.Forecast.Header, c.header);
        // The current conditions are the 10:00Z step's.
        TCityInfo record;
        record.Site = "W";
        EXPECT_EQ(*nimbrel::ReadTemperature(daily.body, record), "20");
    }
}

TEST(LiveDocuments, NothingTheSourceLeftOutIsMadeUp)
{
    struct Case
    {
        const char* name;
        bool met;
        std::set<std::string> leftOut;
        const char* aCurrentGust; // A's current gusts in m/s
        const char* aPrecip;      // A's current precipitation in cm
        bool wGusts;
    };
    // With gusts: current 30 km/h = 8.3 m/s; precipitation 1.4 mm = 0.14 cm.
    const Case cases[] = {
        {"Open-Meteo with gusts", false, {}, "8", "0.1", true},
        {"Open-Meteo without gusts", false, {"wind_gusts_10m"}, "", "0.1", false},
        {"Open-Meteo without precipitation", false, {"precipitation"}, "8", "", true},
        {"MET Norway without gusts", true, {}, "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeUpstream up;
        FixturePlace p = newYork();
        p.leftOut = c.leftOut;
        serve(up, {p});
        if (c.met) {
            up.forecast = [](const httplib::Request&) { return FakeReply(500, "{}"); };
            const long long first = utcOf(2026, 12, 13, 10);
            const std::string met =
                metAnswer(metSteps(first, 60, 216, [](long long) { return 3.0; })).dump();
            up.met = [met](const httplib::Request&) { return FakeReply(200, met); };
        }
        LiveService s(optionsFor(up));
        const ServiceReply w = s.answer(ClientTarget("W", "USNY0017", DownloadKind::Daily, "1"));
        ASSERT_EQ(w.status, 200) << w.body;
        ASSERT_NE(w.body.find("<gust>"), std::string::npos);
        std::size_t named = 0, at = 0;
        while ((at = w.body.find("<gust>", at)) != std::string::npos)
            named += w.body.compare(++at + 5, 3, "N/A") != 0;
        EXPECT_EQ(named > 0, c.wGusts);
        const ServiceReply a =
            s.answer(ClientTarget("A", "NAM|US|NY|NEW%20YORK", DownloadKind::Daily, "1"));
        ASSERT_EQ(a.status, 200) << a.body;
        EXPECT_EQ(element(a.body, "windgusts"), c.aCurrentGust);
        EXPECT_EQ(element(a.body, "precip"), c.aPrecip);
        if (!c.wGusts) {
            EXPECT_EQ(element(a.body, "windgust"), "");
        }
    }
}

// An answer with hourly temperatures but no daily block still has every high and low: they
// come from the day parts' own hours, the same as with the block.
TEST(LiveDocuments, HighsAndLowsNeedNoDailyBlock)
{
    const auto extremes = [](const std::set<std::string>& leftOut) {
        FakeUpstream up;
        FixturePlace p = newYork();
        p.leftOut = leftOut;
        serve(up, {p});
        LiveService s(optionsFor(up));
        const ServiceReply w = s.answer(ClientTarget("W", "USNY0017", DownloadKind::Daily, "1"));
        EXPECT_EQ(w.status, 200) << w.body;
        std::vector<std::string> values;
        for (const char* name : {"<hi>", "<low>"}) {
            for (std::size_t at = w.body.find(name); at != std::string::npos;
                 at = w.body.find(name, at + 1)) {
                const std::size_t from = at + std::strlen(name);
                values.push_back(w.body.substr(from, w.body.find('<', from) - from));
            }
        }
        return values;
    };
    const std::vector<std::string> withDaily = extremes({});
    ASSERT_GE(withDaily.size(), 10u);
    EXPECT_GE(std::count_if(withDaily.begin(), withDaily.end(),
                            [](const std::string& v) { return v != "N/A"; }),
              9);
    EXPECT_EQ(extremes({"daily"}), withDaily);
}

TEST(LiveDocuments, ValuesBeyondWhatWeatherCanBeAreNotAvailable)
{
    // Hour 6 (the next hour at 05:20) says 1e308 °C, humidity 1e9 %, wind -1e308 km/h.
    FakeUpstream up;
    serve(up, {newYork()});
    nlohmann::json answer = openMeteoForecast(newYork());
    answer["hourly"]["temperature_2m"][6] = 1e308;
    answer["hourly"]["relative_humidity_2m"][6] = 1e9;
    answer["hourly"]["wind_speed_10m"][6] = -1e308;
    answer["current"]["temperature_2m"] = -1e308;
    const std::string body = answer.dump();
    up.forecast = [body](const httplib::Request&) { return FakeReply(200, body); };
    LiveService s(optionsFor(up));
    const ServiceReply w =
        s.answer(ClientTarget("W", "USNY0017", DownloadKind::Hourly, "1", 0, 7, 5));
    ASSERT_EQ(w.status, 200) << w.body;
    const THourlyReading hours = readHourly("W", w.body, 0, 7, dateTime(2026, 12, 13, 5, 20));
    ASSERT_FALSE(hours.Error) << *hours.Error;
    EXPECT_EQ(hours.Forecast.Hours[0].HourText, "6");
    // The reader shows the documents' "N/A" as nothing.
    EXPECT_EQ(hours.Forecast.Hours[0].TempText, "°C");
    EXPECT_EQ(hours.Forecast.Hours[0].WindText, "  kph");
    EXPECT_NE(w.body.find("<tmp>N/A</tmp>"), std::string::npos);
    EXPECT_EQ(hours.Forecast.Hours[1].TempText, "0°C"); // -3.2 + 3.5
    EXPECT_NE(w.body.find("<hmid>N/A</hmid>"), std::string::npos);
    TCityInfo record;
    record.Site = "W";
    const ServiceReply current =
        s.answer(ClientTarget("W", "USNY0017", DownloadKind::Current, "1"));
    EXPECT_EQ(*nimbrel::ReadTemperature(current.body, record), "N/A");
}

TEST(LiveFailures, AnswerWithoutTemperaturesIsNoForecast)
{
    FakeUpstream up;
    FixturePlace ny = newYork();
    ny.leftOut = {"temperature_2m"};
    FixturePlace london = ny;
    london.latitude = 51.51;
    london.longitude = -0.13;
    serve(up, {ny, london});
    LiveService s(optionsFor(up));
    const ServiceReply first = s.answer(ClientTarget("W", "USNY0017", DownloadKind::Daily, "1"));
    EXPECT_EQ(first.status, 503);
    EXPECT_EQ(first.body, "no weather source answered: Open-Meteo: unusable answer: no "
                          "temperatures in the answer; MET Norway: HTTP 500\n");
    // That place's unusable answer is not asked for again at once; another place's is.
    const ServiceReply again =
        s.answer(ClientTarget("A", "NAM|US|NY|NEW%20YORK", DownloadKind::Daily, "1"));
    EXPECT_EQ(again.status, 503);
    EXPECT_NE(again.body.find("Open-Meteo (after an unusable answer for this place) asked to wait"),
              std::string::npos)
        << again.body;
    EXPECT_EQ(up.count("/v1/forecast"), 1);
    EXPECT_EQ(s.answer(ClientTarget("W", "UKXX0013", DownloadKind::Daily, "1")).status, 503);
    EXPECT_EQ(up.count("/v1/forecast"), 2);

    // With MET Norway answering, the second source serves.
    const std::string met =
        metAnswer(metSteps(utcOf(2026, 12, 13, 10), 60, 216, [](long long) { return 3.0; })).dump();
    up.met = [met](const httplib::Request&) { return FakeReply(200, met); };
    LiveService t(optionsFor(up));
    const ServiceReply served = t.answer(ClientTarget("W", "USNY0017", DownloadKind::Daily, "1"));
    EXPECT_EQ(served.status, 200);
    EXPECT_NE(served.body.find("MET Norway"), std::string::npos);
}

// A wrong type in every field the parsers read of a good answer: a forecast without that value,
// or an unusable answer; never another error.
TEST(LiveFormats, AWrongTypeInAnyFieldReadIsAtWorstAnUnusableAnswer)
{
    const std::vector<nlohmann::json> wrongs = {
        "x", 5, nullptr, nlohmann::json::object(), nlohmann::json::array({true}), 1e308};
    struct Source
    {
        nlohmann::json good;
        std::vector<const char*> paths;
        LiveForecast (*parse)(std::string_view);
    };
    const Source sources[] = {
        {openMeteoForecast(newYork()),
         {"/utc_offset_seconds",
          "/timezone",
          "/hourly",
          "/hourly/time",
          "/hourly/time/0",
          "/hourly/temperature_2m",
          "/hourly/temperature_2m/3",
          "/hourly/relative_humidity_2m/3",
          "/hourly/apparent_temperature/3",
          "/hourly/precipitation_probability/3",
          "/hourly/precipitation/3",
          "/hourly/weather_code/3",
          "/hourly/wind_speed_10m/3",
          "/hourly/wind_direction_10m",
          "/hourly/wind_gusts_10m/3",
          "/hourly/is_day/3",
          "/daily",
          "/daily/time",
          "/daily/time/1",
          "/daily/sunrise/0",
          "/daily/sunset",
          "/daily/uv_index_max/2",
          "/current",
          "/current/time",
          "/current/temperature_2m",
          "/current/weather_code",
          "/current/pressure_msl",
          "/current/cloud_cover",
          "/current/precipitation",
          "/error",
          "/reason"},
         parseOpenMeteoForecast},
        {[] {
             std::vector<MetStep> steps =
                 metSteps(utcOf(2026, 12, 13, 10), 3, 24, [](long long) { return 3.0; });
             steps[4].periodMax = 5.0;
             steps[4].periodMin = 1.0;
             steps[1].gustMs = 9.0;
             return metAnswer(steps);
         }(),
         {"/properties",
          "/properties/timeseries",
          "/properties/timeseries/1",
          "/properties/timeseries/1/time",
          "/properties/timeseries/1/data",
          "/properties/timeseries/1/data/instant",
          "/properties/timeseries/1/data/instant/details",
          "/properties/timeseries/1/data/instant/details/air_temperature",
          "/properties/timeseries/1/data/instant/details/relative_humidity",
          "/properties/timeseries/1/data/instant/details/wind_speed",
          "/properties/timeseries/1/data/instant/details/wind_from_direction",
          "/properties/timeseries/1/data/instant/details/wind_speed_of_gust",
          "/properties/timeseries/1/data/instant/details/air_pressure_at_sea_level",
          "/properties/timeseries/1/data/next_1_hours",
          "/properties/timeseries/1/data/next_1_hours/summary",
          "/properties/timeseries/1/data/next_1_hours/summary/symbol_code",
          "/properties/timeseries/1/data/next_1_hours/details",
          "/properties/timeseries/1/data/next_1_hours/details/precipitation_amount",
          "/properties/timeseries/4/data/next_6_hours/details/air_temperature_max",
          "/properties/timeseries/4/data/next_6_hours/details/air_temperature_min"},
         parseMetForecast},
    };
    for (const Source& source : sources) {
        for (const char* path : source.paths) {
            for (const nlohmann::json& wrong : wrongs) {
                nlohmann::json doc = source.good;
                doc[nlohmann::json::json_pointer(path)] = wrong;
                const std::string text = doc.dump();
                try {
                    const LiveForecast f = source.parse(text);
                    EXPECT_FALSE(f.steps.empty()) << path << " = " << wrong.dump();
                } catch (const UpstreamFormatError&) {
                } catch (const std::exception& e) {
                    ADD_FAILURE() << path << " = " << wrong.dump() << ": " << e.what();
                }
            }
        }
    }
}

// After each of these answers from the place's first source (the second failing), the next
// request for the same place and one for another place answer within the bound.
TEST(LiveFailures, HostileAnswersNeverWedgeAPlace)
{
    std::vector<std::pair<std::string, std::string>> openMeteo = {
        {"error quota", R"({"error":"quota"})"},
        {"error null", R"({"error":null})"},
        {"reason number", R"({"error":true,"reason":5})"},
        {"reason alone", R"({"reason":5})"},
        {"not JSON NaN",
         R"({"utc_offset_seconds":0,"hourly":{"time":["2026-12-13T00:00"],"temperature_2m":[NaN]}})"},
        {"array", "[1,2]"},
        {"nested deep", std::string(5000, '[') + std::string(5000, ']')},
        {"huge temperatures",
         R"({"utc_offset_seconds":0,"hourly":{"time":["2026-12-13T00:00"],"temperature_2m":[1e308]}})"},
    };
    const std::string step =
        R"({"time":"2026-12-13T10:00:00Z","data":{"instant":{"details":{"air_temperature":2.0}}}})";
    std::vector<std::pair<std::string, std::string>> met = {
        {"data null",
         R"({"properties":{"timeseries":[{"time":"2026-12-13T10:00:00Z","data":null}]}})"},
        {"data number",
         R"({"properties":{"timeseries":[{"time":"2026-12-13T10:00:00Z","data":5}]}})"},
        {"instant list",
         R"({"properties":{"timeseries":[{"time":"2026-12-13T10:00:00Z","data":{"instant":[]}}]}})"},
        {"symbol number", R"({"properties":{"timeseries":[)" + step.substr(0, step.size() - 2) +
                              R"(,"next_1_hours":{"summary":{"symbol_code":5},"details":[]}}}]}})"},
        {"summary string",
         R"({"properties":{"timeseries":[)" + step.substr(0, step.size() - 2) +
             R"(,"next_6_hours":{"summary":"rain","details":{"air_temperature_max":"hot"}}}}]}})"},
        {"timeseries number", R"({"properties":{"timeseries":5}})"},
        {"time number", R"({"properties":{"timeseries":[{"time":5,"data":{}}]}})"},
        {"steps strings", R"({"properties":{"timeseries":["a","b"]}})"},
        {"properties null", R"({"properties":null})"},
        {"error quota", R"({"error":"quota"})"},
    };
    struct Source
    {
        bool met;
        std::vector<std::pair<std::string, std::string>> answers;
    };
    for (const Source& source : {Source{false, openMeteo}, Source{true, met}}) {
        FakeUpstream up;
        FixturePlace london = newYork();
        london.latitude = 51.51;
        london.longitude = -0.13;
        serve(up, {newYork(), london});
        const FakeUpstream::Handler goodForecast = up.forecast;
        std::string hostile;
        std::mutex mutex;
        // New York (latitude 40.7100) gets the hostile answer, London the good one.
        const auto hostileFor = [&](const httplib::Request&) {
            std::lock_guard lock(mutex);
            return FakeReply(200, hostile, 20);
        };
        if (source.met) {
            // A 400 leaves Open-Meteo asked for other places.
            up.forecast = [goodForecast](const httplib::Request& req) {
                return req.get_param_value("latitude") == "40.7100"
                           ? FakeReply(400, R"({"error":true,"reason":"no"})")
                           : goodForecast(req);
            };
            up.met = hostileFor;
        } else {
            up.forecast = [goodForecast, hostileFor](const httplib::Request& req) {
                return req.get_param_value("latitude") == "40.7100" ? hostileFor(req)
                                                                    : goodForecast(req);
            };
        }
        for (const auto& [name, body] : source.answers) {
            SCOPED_TRACE((source.met ? "MET Norway: " : "Open-Meteo: ") + name);
            {
                std::lock_guard lock(mutex);
                hostile = body;
            }
            LiveOptions options = optionsFor(up);
            options.forecastLifetime = std::chrono::seconds(0);
            LiveService s(options);
            // Several at once for the hostile place: the one fetching and those waiting.
            std::vector<std::future<int>> first;
            for (int i = 0; i < 4; ++i)
                first.push_back(std::async(std::launch::async, [&s] {
                    return statusWithin(s, ClientTarget("W", "USNY0017", DownloadKind::Daily, "1"));
                }));
            for (auto& f : first) {
                const int status = f.get();
                EXPECT_TRUE(status == 200 || status == 503) << status;
            }
            const int again = statusWithin(
                s, ClientTarget("A", "NAM|US|NY|NEW%20YORK", DownloadKind::Daily, "0"));
            EXPECT_TRUE(again == 200 || again == 503) << again;
            EXPECT_EQ(statusWithin(s, ClientTarget("W", "UKXX0013", DownloadKind::Daily, "1")),
                      200);
        }
    }
}

// London in December (UTC+0): MET Norway's six-hour steps at 00, 06, 12 and 18 h. The day part
// 7-19 h holds the middles of the 06 and 12 h steps' six hours, the night the 18 and 00 h ones.
TEST(LiveFormats, MetSixHourStepsGiveTheirOwnExtremes)
{
    const long long day = utcOf(2026, 12, 16, 0); // day 3 of the documents
    struct Row
    {
        long long utc;
        double temp, max, min;
    };
    const Row rows[] = {{day + 6 * 3600, 6.0, 9.1, 4.0},
                        {day + 12 * 3600, 10.0, 11.8, 8.2},
                        {day + 18 * 3600, 4.0, 7.0, 2.2},
                        {day + 24 * 3600, 1.0, 3.0, -1.3},
                        {day + 30 * 3600, 2.0, 5.0, 1.5}};
    struct Case
    {
        bool extremes;
        const char* temps; // W day 3
    };
    // With extremes: high max(9.1, 11.8), low min(2.2, -1.3). Without, the steps' own values at
    // moments inside the parts: 12 and 18 h by day (10.0, 4.0), 00 and 06 h at night (1.0, 2.0).
    const Case cases[] = {{true, "12°C/-1°C"}, {false, "10°C/1°C"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extremes);
        std::vector<MetStep> steps =
            metSteps(utcOf(2026, 12, 13, 10), 60, 60, [](long long) { return 5.0; });
        const auto sixHours = [](long long utc, double temp) {
            MetStep s;
            s.utc = utc;
            s.temp = temp;
            s.periodHours = 6;
            return s;
        };
        steps.push_back(sixHours(day, 5.0));
        for (const Row& r : rows) {
            MetStep s = sixHours(r.utc, r.temp);
            if (c.extremes) {
                s.periodMax = r.max;
                s.periodMin = r.min;
            }
            steps.push_back(s);
        }
        FakeUpstream up;
        serve(up, {});
        const std::string met = metAnswer(steps).dump();
        up.met = [met](const httplib::Request&) { return FakeReply(200, met); };
        LiveService s(optionsFor(up));
        const ServiceReply w = s.answer(ClientTarget("W", "UKXX0013", DownloadKind::Daily, "1"));
        ASSERT_EQ(w.status, 200) << w.body;
        const TDailyReading r = readDaily("W", w.body);
        ASSERT_TRUE(r.Ok()) << r.Message;
        EXPECT_EQ(r.Forecast.Days[3].TempText, c.temps);
        // Today's day part began before MET Norway's first step (10 h): no high and low of it.
        const ServiceReply a =
            s.answer(ClientTarget("A", "EUR|GB|UK048|LONDON", DownloadKind::Daily, "1"));
        const TDailyReading ar = readDaily("A", a.body);
        ASSERT_TRUE(ar.Ok()) << ar.Message;
        EXPECT_EQ(ar.Forecast.Days[0].TempText, "°C");
    }
}

TEST(LiveSearch, SearchDetailsAreWhatTheSourceGave)
{
    const std::string cache = temporaryDir("details");
    FixturePlace hollywood = zurich();
    hollywood.id = 4158928;
    hollywood.name = "Hollywood";
    hollywood.admin1 = "Florida";
    hollywood.admin2 = "Broward County";
    hollywood.country = "United States";
    hollywood.countryCode = "US";
    hollywood.latitude = 26.0112;
    hollywood.longitude = -80.1495;
    hollywood.timezone = "America/New_York";
    FixturePlace station = zurich();
    station.id = 6255152;
    station.name = "Antarctic Station";
    station.admin1.clear();
    station.country.clear();
    station.countryCode.clear();
    station.latitude = -77.85;
    station.longitude = 166.67;
    station.timezone = "Antarctica/McMurdo";
    FakeUpstream up;
    serve(up, {hollywood, station});
    {
        LiveService s(optionsFor(up, cache));
        const ServiceReply a = s.answer(SearchTarget("A", "Hollywood"));
        ASSERT_EQ(a.status, 200);
        EXPECT_NE(a.body.find("<citylist us=\"1\" intl=\"0\""), std::string::npos) << a.body;
        const auto aFound = nimbrel::ReadASearchAnswer(a.body);
        ASSERT_EQ(aFound.size(), 1u);
        EXPECT_EQ(aFound[0].Boundary, "Florida, United States");

        const auto wFound =
            nimbrel::ReadWSearchAnswer(s.answer(SearchTarget("W", "Antarctic")).body);
        ASSERT_EQ(wFound.size(), 1u);
        EXPECT_EQ(wFound[0].City, "Antarctic Station");
        EXPECT_EQ(wFound[0].Boundary, "");
        const ServiceReply w = s.answer(ClientTarget("W", "OM6255152", DownloadKind::Daily, "1"));
        ASSERT_EQ(w.status, 200);
        EXPECT_EQ(element(w.body, "dnam"), "Antarctic Station");
        // McMurdo keeps New Zealand's summer time: +13 in December.
        EXPECT_EQ(element(w.body, "zone"), "13");
    }
    // The places file keeps the code and the zone, and is the user's alone.
    std::ifstream file(cache + "/places.json");
    const auto doc = nlohmann::json::parse(file, nullptr, false);
    ASSERT_FALSE(doc.is_discarded());
    EXPECT_EQ(doc["places"][0]["country"], "US");
    EXPECT_EQ(doc["places"][0]["timeZone"], "America/New_York");
    EXPECT_EQ(doc["places"][0]["areas"], nlohmann::json::array({"Florida", "Broward County"}));
    EXPECT_EQ(doc["places"][1]["country"], "");
    EXPECT_EQ(doc["places"][1]["areas"], nlohmann::json::array());
    struct stat st
    {
    };
    ASSERT_EQ(::stat((cache + "/places.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::filesystem::remove_all(cache);

    // A cache folder that does not exist yet is made for the user alone.
    const std::string fresh = cache + "/inner";
    {
        LiveService s(optionsFor(up, fresh));
        ASSERT_EQ(s.answer(SearchTarget("W", "Hollywood")).status, 200);
    }
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::filesystem::remove_all(cache);
}

TEST(LiveSearch, PlacesFileWithWrongTypesOrNotAFileIsRefusedWithALine)
{
    const std::string cache = temporaryDir("types");
    FakeUpstream up;
    serve(up, {zurich(), sydney()});
    struct Case
    {
        const char* name;
        std::string text; // empty: a FIFO
        int kept;         // of Zürich and Sydney: without geocoding
        const char* line; // what the note says
    };
    const std::string sydneyEntry =
        R"({"link":"OM2147714","name":"Sydney","region":"New South Wales, Australia","country":"AU","latitude":-33.8678,"longitude":151.2073,"timeZone":"Australia/Sydney","areas":["New South Wales"]})";
    const Case cases[] = {
        {"name a number",
         R"({"places":[{"link":"OM2657896","name":5,"latitude":47.3667,"longitude":8.55},)" +
             sydneyEntry + "]}",
         1, "1 entries refused (an entry's name is not a string)"},
        {"latitude a string",
         R"({"places":[{"link":"OM2657896","latitude":"47","longitude":8.55},)" + sydneyEntry +
             "]}",
         1, "no usable coordinates"},
        {"entries not objects", R"({"places":[5,"x",null,)" + sydneyEntry + "]}", 1,
         "3 entries refused (an entry is not an object)"},
        {"areas a name",
         R"({"places":[{"link":"OM2657896","latitude":47.3667,"longitude":8.55,"areas":"Zurich"},)" +
             sydneyEntry + "]}",
         1, "1 entries refused (an entry's areas are not a list of names)"},
        {"places an object", R"({"places":{"a":1}})", 0, "holds no list of places"},
        {"a FIFO", "", 0, "is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = cache + "/places.json";
        std::filesystem::remove(path);
        if (c.text.empty())
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        else
            std::ofstream(path) << c.text;
        up.reset();
        LiveOptions options = optionsFor(up, cache);
        std::vector<std::string> notes;
        options.note = [&notes](const std::string& line) { notes.push_back(line); };
        auto started = std::async(std::launch::async,
                                  [&options] { return std::make_unique<LiveService>(options); });
        ASSERT_EQ(started.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        const auto s = started.get();
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NE(notes[0].find(c.line), std::string::npos) << notes[0];
        EXPECT_EQ(notes[0].find('\n'), std::string::npos);
        EXPECT_EQ(s->answer(ClientTarget("W", "OM2147714", DownloadKind::Daily, "1")).status, 200);
        EXPECT_EQ(s->answer(ClientTarget("W", "OM2657896", DownloadKind::Daily, "1")).status, 200);
        EXPECT_EQ(up.count("/v1/get"), 2 - c.kept);
    }
    std::filesystem::remove_all(cache);
}

// An answer that breaks off or grows too large concerns that place: the source stays asked for
// the others at once, where an unreachable source is left alone for a while.
TEST(LiveFailures, OneBrokenAnswerDoesNotHoldUpOtherPlaces)
{
    FakeUpstream up;
    FixturePlace london = newYork();
    london.latitude = 51.51;
    london.longitude = -0.13;
    serve(up, {newYork(), london});
    const FakeUpstream::Handler good = up.forecast;
    up.forecast = [good](const httplib::Request& req) {
        if (req.get_param_value("latitude") == "40.7100")
            return FakeReply(200, std::string(9 * 1024 * 1024, ' '));
        return good(req);
    };
    LiveService s(optionsFor(up));
    const ServiceReply ny = s.answer(ClientTarget("W", "USNY0017", DownloadKind::Daily, "1"));
    EXPECT_EQ(ny.status, 503);
    EXPECT_NE(ny.body.find("Open-Meteo: answer larger than 8 MiB"), std::string::npos) << ny.body;
    EXPECT_EQ(s.answer(ClientTarget("W", "UKXX0013", DownloadKind::Daily, "1")).status, 200);
    EXPECT_EQ(up.count("/v1/forecast"), 2);
    // New York's next request does not ask for that answer again at once.
    EXPECT_EQ(s.answer(ClientTarget("W", "USNY0017", DownloadKind::Daily, "0")).status, 503);
    EXPECT_EQ(up.count("/v1/forecast"), 2);
}

namespace {

// The service program in live mode against `up`, on a Unix-domain socket, as the program
// starts it; `env` adds "NAME=value" entries to its environment.
class LiveServiceProcess
{
public:
    LiveServiceProcess(const std::string& upstreamUrl, const std::string& dir,
                       std::vector<std::string> extra, std::vector<std::string> env = {})
        : m_socket(dir + "/service.sock")
    {
        std::vector<std::string> args = {NIMBREL_WEATHER_SERVICE, "--source", "live",
                                         "--forecast-url", upstreamUrl, "--geocoding-url",
                                         upstreamUrl, "--met-url", upstreamUrl, "--cache-dir",
                                         dir + "/cache", "--socket", m_socket};
        args.insert(args.end(), extra.begin(), extra.end());
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        std::vector<char*> argv, envp;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
    }
    ~LiveServiceProcess()
    {
        if (m_pid > 0 && !ended()) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    bool waitForSocket() const
    {
        for (int i = 0; i < 500; ++i) {
            if (std::filesystem::is_socket(m_socket))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    bool ended()
    {
        if (!m_ended && m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            m_ended = true;
        return m_ended;
    }

    bool waitForEnd()
    {
        for (int i = 0; i < 500 && !ended(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return ended();
    }

    long get(const std::string& target) const
    {
        CURL* curl = curl_easy_init();
        std::string body;
        curl_easy_setopt(curl, CURLOPT_UNIX_SOCKET_PATH, m_socket.c_str());
        curl_easy_setopt(curl, CURLOPT_URL, ("http://localhost" + target).c_str());
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
        curl_easy_setopt(
            curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) {
                return size * count;
            });
        long status = 0;
        if (curl_easy_perform(curl) == CURLE_OK)
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(curl);
        return status;
    }

private:
    std::string m_socket;
    pid_t m_pid = -1;
    bool m_ended = false;
};

// New York's fixture for today, as the service's real clock sees it.
FixturePlace newYorkToday()
{
    FixturePlace p = newYork();
    const std::time_t t = std::time(nullptr) + p.utcOffsetSeconds;
    std::tm local{};
    gmtime_r(&t, &local);
    char date[16], moment[24];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    std::strftime(moment, sizeof moment, "%Y-%m-%dT%H:00", &local);
    p.today = date;
    p.currentTime = moment;
    return p;
}

} // namespace

// The service that ends when quiet and is started again answers from the forecast it kept on
// disk: one upstream forecast per place per 15 minutes, also across its restarts. The kept
// answers are for this user's eyes only.
TEST(LiveServiceProcess, EndsWhenQuietAndAnswersFromItsDiskCacheWhenStartedAgain)
{
    const std::string dir = temporaryDir("idle");
    FakeUpstream up;
    serve(up, {newYorkToday()});
    const std::string target = ClientTarget("W", "USNY0017", DownloadKind::Daily, "1");
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        LiveServiceProcess service(up.url(), dir, {"--idle-exit", "0.3"});
        ASSERT_TRUE(service.waitForSocket());
        EXPECT_EQ(service.get(target), 200);
        EXPECT_EQ(up.count("/v1/forecast"), 1);
        ASSERT_TRUE(service.waitForEnd());
    }
    namespace fs = std::filesystem;
    const fs::path answers = fs::path(dir) / "cache" / "answers";
    EXPECT_EQ(fs::status(answers).permissions() & fs::perms::all, fs::perms::owner_all);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(answers)) {
        ++files;
        EXPECT_EQ(entry.status().permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_GE(files, 1);
    fs::remove_all(dir);
}

// A request that finds its key being fetched waits for that fetch, but not longer than its
// bound; a fetch that ends by an exception still clears its mark and wakes the waiters.
TEST(LiveSingleFlight, WaitersAreBoundedAndReleasedOnEveryPath)
{
    struct Entry
    {
        Flight flight;
        int value = 0;
    };
    std::mutex mutex;
    SingleFlight<Entry> flights(mutex, 2);
    std::promise<void> started, finish;
    std::future<void> fetching = std::async(std::launch::async, [&] {
        std::unique_lock lock(mutex);
        Entry& e = flights.entry("a", [](const Entry&) { return true; });
        int value = 0;
        const auto release = flights.start(e, [&] { e.value = value; });
        lock.unlock();
        started.set_value();
        finish.get_future().wait();
        value = 7;
    });
    started.get_future().wait();
    {
        std::unique_lock lock(mutex);
        Entry& e = flights.entry("a", [](const Entry&) { return true; });
        ASSERT_TRUE(e.flight.busy);
        EXPECT_FALSE(flights.wait(lock, e, std::chrono::milliseconds(50)));
        EXPECT_EQ(e.flight.waiters, 0);
    }
    std::future<bool> waited = std::async(std::launch::async, [&] {
        std::unique_lock lock(mutex);
        Entry& e = flights.entry("a", [](const Entry&) { return true; });
        return flights.wait(lock, e, std::chrono::seconds(30)) && e.value == 7;
    });
    // The fetch ends once that request waits for it.
    for (bool waiting = false; !waiting; std::this_thread::yield()) {
        std::lock_guard lock(mutex);
        waiting = flights.entry("a", [](const Entry&) { return true; }).flight.waiters == 1;
    }
    finish.set_value();
    fetching.get();
    EXPECT_TRUE(waited.get());

    {
        std::unique_lock lock(mutex);
        Entry& e = flights.entry("b", [](const Entry&) { return true; });
        EXPECT_THROW(
            {
                const auto release = flights.start(e, [] {});
                lock.unlock();
                throw std::runtime_error("broken answer");
            },
            std::runtime_error);
        lock.lock();
        EXPECT_FALSE(e.flight.busy);
        EXPECT_EQ(e.flight.generation, 1);
    }
    // A full table forgets the idle entries past their time, and keeps the others.
    std::unique_lock lock(mutex);
    flights.entry("c", [](const Entry& e) { return e.value != 7; });
    const auto never = [](const Entry&) { return false; };
    EXPECT_EQ(flights.entry("a", never).value, 7);
    EXPECT_EQ(flights.entry("b", never).flight.generation, 0);
}

// A forecast an earlier run kept on disk is as old as it is: after a restart it is current for
// what is left of its 15 minutes (Cache-Control says so), not for 15 minutes more.
TEST(LiveAnswerCache, AKeptForecastIsCurrentForTheRestOfItsLifetimeOnly)
{
    const std::string dir = temporaryDir("kept") + "/answers";
    FakeUpstream up;
    serve(up, {newYork()});
    LiveOptions options = optionsFor(up);
    options.upstream.answerCacheDir = dir;
    options.upstream.answerLifetime = options.forecastLifetime;
    const std::string target = ClientTarget("W", "USNY0017", DownloadKind::Daily, "1");
    const auto maxAge = [](const ServiceReply& r) {
        for (const auto& [name, value] : r.headers) {
            if (name == "Cache-Control")
                return value;
        }
        return std::string();
    };
    {
        LiveService first(options);
        EXPECT_EQ(maxAge(first.answer(target)), "max-age=900");
    }
    // That run's answer, as if it had been fetched ten minutes ago.
    std::string url;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        std::getline(std::ifstream(entry.path()) >> std::ws, url);
    const auto realNow = [] { return std::chrono::system_clock::now(); };
    const auto kept = AnswerCache(dir, options.forecastLifetime, realNow).find(url);
    ASSERT_TRUE(kept) << url;
    AnswerCache(dir, options.forecastLifetime, [&] {
        return realNow() - std::chrono::minutes(10);
    }).store(url, *kept);

    LiveService again(options);
    const ServiceReply r = again.answer(target);
    EXPECT_EQ(r.status, 200);
    const std::string cacheControl = maxAge(r);
    ASSERT_EQ(cacheControl.rfind("max-age=", 0), 0u) << cacheControl;
    EXPECT_GE(std::stoi(cacheControl.substr(8)), 290);
    EXPECT_LE(std::stoi(cacheControl.substr(8)), 300);
    EXPECT_EQ(up.count("/v1/forecast"), 1);
    std::filesystem::remove_all(std::filesystem::path(dir).parent_path());
}

TEST(LiveAnswerCache, KeepsAnAnswerForItsLifetimeOnly)
{
    const std::string dir = temporaryDir("answers") + "/answers";
    auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1797157200));
    AnswerCache cache(dir, std::chrono::minutes(15), [&] { return now; });
    const std::string url = "http://up.example/v1/forecast?latitude=40.71&longitude=-74.01";
    EXPECT_FALSE(cache.find(url));
    cache.store(url, {std::string("{\"a\":\r\n1}\0", 10), "Sun, 13 Dec 2026 02:40:00 GMT", ""});
    struct Case
    {
        int afterSeconds;
        bool found;
    };
    for (const Case c : {Case{0, true}, Case{899, true}, Case{900, false}, Case{-60, false}}) {
        SCOPED_TRACE(c.afterSeconds);
        const auto stored = now;
        now += std::chrono::seconds(c.afterSeconds);
        const auto kept = cache.find(url);
        ASSERT_EQ(kept.has_value(), c.found);
        if (kept) {
            EXPECT_EQ(kept->body, std::string("{\"a\":\r\n1}\0", 10));
            EXPECT_EQ(kept->lastModified, "Sun, 13 Dec 2026 02:40:00 GMT");
        }
        now = stored;
    }
    EXPECT_FALSE(cache.find(url + "&x=1"));
    std::filesystem::remove_all(std::filesystem::path(dir).parent_path());
}

// A refresh round stores an answer per place: the folder is looked through for old files by the
// first of them, not by every one.
TEST(LiveAnswerCache, OldFilesGoAtTheFirstStoreAndTheFolderIsSweptAtMostOnceAMinute)
{
    namespace fs = std::filesystem;
    const std::string dir = temporaryDir("sweep") + "/answers";
    AnswerCache cache(dir, std::chrono::minutes(15), [] { return std::chrono::system_clock::now(); });
    cache.store("http://up.example/a", {"a", "", ""});
    const auto leaveOld = [&](const std::string& name) {
        const std::string path = dir + "/" + name;
        std::ofstream(path) << "old";
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(2));
        return path;
    };
    AnswerCache fresh(dir, std::chrono::minutes(15), [] { return std::chrono::system_clock::now(); });
    const std::string first = leaveOld("first.answer");
    fresh.store("http://up.example/b", {"b", "", ""});
    EXPECT_FALSE(fs::exists(first));
    const std::string second = leaveOld("second.answer");
    fresh.store("http://up.example/c", {"c", "", ""});
    EXPECT_TRUE(fs::exists(second)) << "swept again within the minute";
    EXPECT_TRUE(fresh.find("http://up.example/a")) << "a current answer was removed";
    fs::remove_all(fs::path(dir).parent_path());
}

// The service's upstream requests take the person's proxy, given in its environment (never
// on its command line), with its credentials.
TEST(LiveServiceProcess, UpstreamRequestsGoThroughTheProxyFromTheEnvironment)
{
    const std::string dir = temporaryDir("proxy");
    nimbrel::test::RawHttpServer proxy([](const std::string&) {
        return nimbrel::test::RawHttpServer::Status(502, "Bad Gateway");
    });
    LiveServiceProcess service(
        "http://weather.invalid", dir, {},
        {"NIMBREL_PROXY_HOST=127.0.0.1", "NIMBREL_PROXY_PORT=" + std::to_string(proxy.Port()),
         "NIMBREL_PROXY_USER=me", "NIMBREL_PROXY_PASSWORD=s3cret", "NIMBREL_PROXY_BASIC=1"});
    ASSERT_TRUE(service.waitForSocket());
    EXPECT_EQ(service.get(ClientTarget("W", "USNY0017", DownloadKind::Daily, "1")), 503);
    const std::vector<std::string> requests = proxy.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].rfind("GET http://weather.invalid/v1/forecast?", 0), 0u) << requests[0];
    // "me:s3cret" in Base64.
    EXPECT_NE(requests[0].find("Proxy-Authorization: Basic bWU6czNjcmV0"), std::string::npos)
        << requests[0];
    std::filesystem::remove_all(dir);
}
