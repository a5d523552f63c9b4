// The service's documents read by the clients' position rules: every marker where the readers
// look for it, in both unit systems, for many cities and moments.

#include "marker_rules.h"

#include "tools/weather_service/forecastfox_writer.h"
#include "tools/weather_service/g_page_writer.h"
#include "tools/weather_service/gazetteer.h"
#include "tools/weather_service/sample_documents.h"
#include "tools/weather_service/weather_model.h"
#include "tools/weather_service/weather_service.h"
#include "tools/weather_service/xoap_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>

using namespace nimbrel::service;
namespace mr = marker_rules;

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

bool isNumber(const std::string& s)
{
    return std::regex_match(s, std::regex("-?[0-9]+"));
}

// A day's text as the XOAP reader cuts it: from the end of "<day d=\"N" to the next "</day>".
std::string xoapDay(const std::string& trimmed, int n)
{
    const std::string marker = "<day d=\"" + std::to_string(n);
    const std::size_t p = mr::posFrom(marker, trimmed);
    if (p == 0)
        return {};
    const std::size_t q = mr::posFrom("</day>", trimmed, p + marker.size());
    return mr::copy(trimmed, static_cast<long long>(p + marker.size()),
                    static_cast<long long>(q) - static_cast<long long>(p + marker.size()));
}

std::string afterOpen(const std::string& text, const std::string& open, const std::string& close)
{
    const std::size_t p = mr::posFrom(open, text);
    if (p == 0)
        return {};
    const std::size_t q = mr::posFrom(close, text, p + open.size());
    return mr::copy(text, static_cast<long long>(p + open.size()),
                    static_cast<long long>(q) - static_cast<long long>(p + open.size()));
}

std::string aDay(const std::string& trimmed, int n)
{
    return afterOpen(trimmed, "<day number=\"" + std::to_string(n) + "\">", "</day>");
}

// The client's own address of an A city: the search answer's code through its URL encoder.
std::string aLink(const GazetteerCity& c)
{
    return mr::urlEncode(c.aCode);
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
    const std::string good = "Alpha\t\tNY\tUS\tUSNY0001\tNAM|US|NY|ALPHA\t10001\t40.0\t-74.0\t10\n";
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        {"missing field", "Alpha\t\tNY\tUS\tUSNY0001\tNAM|US|NY|ALPHA\t10001\t40.0\t-74.0\n"},
        {"bad latitude", "Alpha\t\tNY\tUS\tUSNY0001\tNAM|US|NY|ALPHA\t10001\t95\t-74.0\t10\n"},
        {"A code without bar", "Alpha\t\tNY\tUS\tUSNY0001\tALPHA\t10001\t40\t-74\t10\n"},
        {"comma in name", "Al, pha\t\tNY\tUS\tUSNY0001\tNAM|US|NY|ALPHA\t10001\t40\t-74\t10\n"},
        {"quote in code", "Alpha\t\tNY\tUS\tUSNY0001\tNAM|US|NY|\"A\t10001\t40\t-74\t10\n"},
        {"repeated W id", good + "Beta\t\tNY\tUS\tUSNY0001\tNAM|US|NY|BETA\t10002\t41\t-74\t10\n"},
    };
    EXPECT_EQ(Gazetteer::parse("# comment\n" + good).cities().size(), 1u);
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
    const ServiceClock clock;
    const WeatherService service(gz(), clock);
    for (const auto& c : gz().cities()) {
        const auto hits = gz().search(c.name);
        const auto w = mr::readWSearch(xoapSearchAnswer(hits));
        const auto wIt =
            std::find_if(w.begin(), w.end(), [&](const auto& e) { return e.link == c.wId; });
        ASSERT_NE(wIt, w.end()) << c.name;
        EXPECT_EQ(wIt->city, c.name);
        EXPECT_EQ(wIt->boundary, c.region);

        const auto a = mr::readASearch(forecastfoxSearchAnswer(hits));
        const auto aIt =
            std::find_if(a.begin(), a.end(), [&](const auto& e) { return e.link == aLink(c); });
        ASSERT_NE(aIt, a.end()) << c.name;
        EXPECT_EQ(aIt->city, c.name);
        EXPECT_EQ(aIt->boundary, c.region);

        // The encoded link, sent as the client sends it, names the same city again.
        const RequestTarget target = RequestTarget::parse(
            "/adcbin/forecastfox/weather_data.asp?location=" + aIt->link + "&metric=1");
        EXPECT_EQ(gz().findA(target.value("location")), &c) << aIt->link;
    }
    (void)service;
}

TEST(SearchAnswers, NonAsciiNamesAndBlanksReachTheClientIntact)
{
    const ServiceClock clock;
    const WeatherService service(gz(), clock);
    // The client sends its text in UTF-8 through its URL encoder.
    const auto w =
        mr::readWSearch(service.answer("/search/search?where=" + mr::urlEncode("Москва")).body);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].city, "Москва");
    EXPECT_EQ(w[0].boundary, "Russia");

    const auto a = mr::readASearch(
        service
            .answer("/adcbin/forecastfox/locate_city.asp?location=" + mr::urlEncode("sao paulo") +
                    "&partner=forecastfox&forcerecache=6179")
            .body);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].city, "São Paulo");
    EXPECT_EQ(a[0].link, "SAM|BR|BR006|S%C3%83O%20PAULO");
    const ServiceReply daily =
        service.answer("/adcbin/forecastfox/weather_data.asp?location=" + a[0].link +
                       "&metric=1&partner=forecastfox&forcerecache=6179");
    EXPECT_EQ(daily.status, 200);
    EXPECT_NE(daily.body.find("<city>São Paulo</city>"), std::string::npos);

    const auto ny = mr::readASearch(forecastfoxSearchAnswer(gz().search("New York")));
    ASSERT_FALSE(ny.empty());
    EXPECT_EQ(ny[0].link, "NAM|US|NY|NEW%20YORK");
}

TEST(SearchAnswers, NoMatchGivesAnEmptyListWithItsMarkers)
{
    const std::string w = xoapSearchAnswer({});
    const std::string a = forecastfoxSearchAnswer({});
    EXPECT_NE(w.find("</search>"), std::string::npos);
    EXPECT_NE(a.find("</citylist>"), std::string::npos);
    EXPECT_TRUE(mr::readWSearch(w).empty());
    EXPECT_TRUE(mr::readASearch(a).empty());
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
    for (const char* id : {"USNY0017", "ASXX0012", "BRXX0018"}) {
        const std::string doc = xoapLocalDocument(city(id), now, {metric, true, 9, 0});
        ASSERT_NE(doc.find("</weather>"), std::string::npos);
        ASSERT_NE(doc.find("\r\n"), std::string::npos);
        const std::string t = mr::trimXoapDaily(doc);
        EXPECT_EQ(mr::trimXoapDaily(t), t) << "trimming a trimmed document changes nothing";
        EXPECT_EQ(mr::tagText(t, "<ut>", "</ut>"), metric ? "C" : "F");

        // The last update reads as month/day/two-digit year and a 12-hour time, whatever the
        // half of the day: no " AM " may stand after a PM time.
        const std::string lsup = mr::xoapLastUpdateText(t);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lsup, m,
                                     std::regex("(\\d+)/(\\d+)/(\\d\\d) (\\d+):(\\d\\d) (AM|PM) ")))
            << lsup;
        EXPECT_EQ(std::stoi(m[1]), now.month);
        EXPECT_EQ(std::stoi(m[2]), now.day);
        EXPECT_EQ(std::stoi(m[3]), now.year % 100);
        EXPECT_EQ(std::stoi(m[4]) % 12 + (m[6] == "PM" ? 12 : 0), now.hour);
        EXPECT_EQ(std::stoi(m[5]), now.minute / 15 * 15);
        EXPECT_TRUE(isNumber(mr::tagText(t, "<tmp>", "</tmp>")));

        for (int n = 0; n < 9; ++n) {
            const std::string day = xoapDay(t, n);
            ASSERT_FALSE(day.empty()) << n;
            const std::string hi = mr::tagText(day, "<hi>", "</hi>");
            if (n == 0 && now.hour >= 14)
                EXPECT_EQ(hi, "") << "N/A after the afternoon, deleted by the reader";
            else
                EXPECT_TRUE(isNumber(hi)) << n << ": " << hi;
            EXPECT_TRUE(isNumber(mr::tagText(day, "<low>", "</low>")));
            const std::string dayPart = mr::tagText(day, "<part p=\"d\">", "</part>");
            const std::string nightPart = afterOpen(day, "<part p=\"n\">", "</part>");
            for (const std::string& part : {dayPart, nightPart}) {
                const std::string icon = mr::tagText(part, "<icon>", "</icon>");
                ASSERT_TRUE(isNumber(icon)) << icon;
                EXPECT_GE(std::stoi(icon), 0);
                EXPECT_LE(std::stoi(icon), 47);
                EXPECT_FALSE(mr::tagText(part, "<t>", "</t>").empty());
            }
            const std::string wind = mr::tagText(dayPart, "<wind>", "</wind>");
            const std::string speed = mr::tagText(wind, "<s>", "</s>");
            EXPECT_TRUE(isNumber(speed) || speed == "calm") << speed;
            EXPECT_TRUE(
                std::regex_match(mr::tagText(wind, "<t>", "</t>"), std::regex("[NESW]{1,3}|CALM")));
            const std::string ppcp = mr::tagText(dayPart, "<ppcp>", "</ppcp>");
            ASSERT_TRUE(isNumber(ppcp));
            EXPECT_EQ(std::stoi(ppcp) % 10, 0);
            EXPECT_TRUE(isNumber(mr::tagText(dayPart, "<hmid>", "</hmid>")));
        }
        EXPECT_TRUE(xoapDay(t, 9).empty()) << "nine days, no more";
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
    const std::string daily = xoapLocalDocument(moscow(), now, {true, true, 9, 0});
    EXPECT_EQ(mr::tagText(cc, "<tmp>", "</tmp>"), mr::tagText(daily, "<tmp>", "</tmp>"));
}

TEST(XoapDocuments, UnitsFollowTheSwitch)
{
    const LocalTime now = at("2007-07-15 13:00");
    for (const auto& c : gz().cities()) {
        const std::string metric = xoapLocalDocument(c, now, {true, true, 0, 0});
        const std::string us = xoapLocalDocument(c, now, {false, true, 0, 0});
        const int tc = std::stoi(mr::tagText(metric, "<tmp>", "</tmp>"));
        const int tf = std::stoi(mr::tagText(us, "<tmp>", "</tmp>"));
        EXPECT_NEAR(tc * 9.0 / 5 + 32, tf, 0.9 + 0.5) << c.name; // both sides rounded
        EXPECT_EQ(mr::tagText(metric, "<us>", "</us>"), "km/h");
        EXPECT_EQ(mr::tagText(us, "<us>", "</us>"), "mph");
    }
}

TEST(XoapDocuments, HourRowsAreThereForEveryRequestTheClientMakes)
{
    // The client asks for N = clamp(24 day + hour - H + 6, 8, 48) hours and reads rows
    // base + 1 .. base + 8, base = N - 8, from "<hour h=\"K\"".
    const LocalTime now = at("2007-01-15 10:47");
    const GazetteerCity& ny = city("USNY0017");
    for (int day = 0; day <= 2; ++day) {
        for (int hour = 0; hour <= 23; ++hour) {
            const int unclamped = 24 * day + hour - now.hour + 6;
            const int n = std::clamp(unclamped, 8, 48);
            const std::string t =
                mr::trimXoapHourly(xoapLocalDocument(ny, now, {false, false, 0, n}));
            EXPECT_EQ(mr::tagText(t, "<ut>", "</ut>"), "F");
            int previousClock = -1;
            for (int row = 1; row <= 8; ++row) {
                const std::string marker = "<hour h=\"" + std::to_string(n - 8 + row);
                const std::string text = afterOpen(t, marker, "</hour>");
                ASSERT_FALSE(text.empty()) << day << "/" << hour << " row " << row;
                ASSERT_EQ(text.substr(0, 2), "\" ") << "the row's own number, not a longer one";
                const int clock = std::stoi(afterOpen(text, "c=\"", "\">"));
                if (previousClock >= 0) {
                    EXPECT_EQ(clock, (previousClock + 1) % 24);
                } else if (unclamped == n) {
                    EXPECT_EQ(clock, (hour + 23) % 24)
                        << "the first row is the hour before the one chosen";
                }
                previousClock = clock;
                EXPECT_TRUE(isNumber(mr::tagText(text, "<tmp>", "</tmp>")));
                EXPECT_TRUE(isNumber(mr::tagText(text, "<icon>", "</icon>")));
                EXPECT_TRUE(isNumber(mr::tagText(text, "<ppcp>", "</ppcp>")));
            }
        }
    }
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
    const LocalTime now = at("2007-12-30 22:10");
    for (const GazetteerCity* c : {&city("USNY0017"), &moscow(), &city("ASXX0012")}) {
        const std::string doc = forecastfoxDailyDocument(*c, now, metric);
        ASSERT_NE(doc.find("</forecast>"), std::string::npos);
        const std::string t = mr::trimForecastfoxDaily(doc);
        EXPECT_EQ(t.find("<url>"), std::string::npos);
        EXPECT_EQ(mr::tagText(t, "<temp>", "</temp>"), metric ? "C" : "F");
        EXPECT_TRUE(isNumber(mr::tagText(t, "<temperature>", "</temperature>")));
        EXPECT_EQ(mr::tagText(t, "<time>", "</time>"), "22:00");
        EXPECT_EQ(mr::tagText(t, "<obsdate>", "</obsdate>"), "12/30/2007");
        const char* dates[] = {"12/30/2007", "12/31/2007", "1/1/2008", "1/2/2008", "1/3/2008",
                               "1/4/2008",   "1/5/2008",   "1/6/2008", "1/7/2008"};
        for (int n = 1; n <= 9; ++n) {
            const std::string day = aDay(t, n);
            ASSERT_FALSE(day.empty()) << n;
            EXPECT_EQ(mr::tagText(day, "<obsdate>", "</obsdate>"), dates[n - 1]);
            const std::string dayPart = mr::tagText(day, "<daytime>", "</daytime>");
            const std::string nightPart = mr::tagText(day, "<nighttime>", "</nighttime>");
            for (const std::string& part : {dayPart, nightPart}) {
                const std::string icon = mr::tagText(part, "<weathericon>", "</weathericon>");
                ASSERT_TRUE(std::regex_match(icon, std::regex("[0-9]{2}"))) << icon;
                EXPECT_GE(std::stoi(icon), 1);
                EXPECT_LE(std::stoi(icon), 44);
                EXPECT_FALSE(mr::tagText(part, "<txtlong>", "</txtlong>").empty());
            }
            EXPECT_TRUE(isNumber(mr::tagText(dayPart, "<hightemperature>", "</hightemperature>")));
            EXPECT_TRUE(isNumber(mr::tagText(dayPart, "<lowtemperature>", "</lowtemperature>")));
            EXPECT_TRUE(isNumber(mr::tagText(dayPart, "<windspeed>", "</windspeed>")));
            EXPECT_TRUE(
                std::regex_match(mr::tagText(dayPart, "<winddirection>", "</winddirection>"),
                                 std::regex("[NESW]{1,3}")));
            EXPECT_TRUE(isNumber(mr::tagText(dayPart, "<tstormprob>", "</tstormprob>")));
            EXPECT_TRUE(
                std::regex_match(mr::tagText(dayPart, "<precipamount>", "</precipamount>"),
                                 std::regex(metric ? "[0-9]+\\.[0-9]" : "[0-9]+\\.[0-9]{2}")));
        }
        EXPECT_TRUE(aDay(t, 10).empty());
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
        const std::string page = forecastfoxHourlyPage(moscow(), now, c.day, c.hour, c.metric);
        EXPECT_EQ(page.find("OAS_AD(adPosRight)"), page.rfind("OAS_AD(adPosRight)"));
        ASSERT_NE(page.find("OAS_AD(adPosRight)"), std::string::npos);
        EXPECT_EQ(page.find("&deg;&nbsp;C") != std::string::npos, c.metric);
        EXPECT_EQ(page.find("&deg;&nbsp;F") != std::string::npos, !c.metric);
        // The raw page carries what the clean-up has to take away.
        EXPECT_NE(page.find("\t"), std::string::npos);
        EXPECT_NE(page.find("<!--<div"), std::string::npos);

        const auto rows = mr::walkHourlyPage(page);
        int clock = c.firstClock;
        for (const auto& row : rows) {
            const int h12 = clock % 12 == 0 ? 12 : clock % 12;
            EXPECT_EQ(row.hourText, std::to_string(h12) + (clock < 12 ? "am" : "pm"));
            EXPECT_TRUE(std::regex_match(row.pictureCode, std::regex("[0-9]{2}")))
                << row.pictureCode;
            EXPECT_TRUE(isNumber(row.temperature)) << row.temperature;
            EXPECT_TRUE(std::regex_match(row.direction, std::regex("[NESW]{1,3}")))
                << row.direction;
            EXPECT_TRUE(isNumber(row.speed)) << row.speed;
            EXPECT_TRUE(words.count(row.precipitation)) << row.precipitation;
            clock = (clock + 1) % 24;
        }
        const std::string hours = mr::hourSegment(page);
        EXPECT_EQ(hours.find("<div "), std::string::npos);
        EXPECT_EQ(hours.find("<!--"), std::string::npos);
        EXPECT_EQ(hours.find("src="), std::string::npos);
    }
}

TEST(ForecastfoxHourlyPage, AgreesWithTheModelAndTheUnits)
{
    const LocalTime now = at("2007-07-15 08:00");
    const GazetteerCity& c = city("USNY0017");
    const auto metric = mr::walkHourlyPage(forecastfoxHourlyPage(c, now, 0, 12, true));
    const auto us = mr::walkHourlyPage(forecastfoxHourlyPage(c, now, 0, 12, false));
    const WeatherModel model(c);
    for (int n = 0; n < 8; ++n) {
        const HourWeather h = model.hour(now.days(), 11 + n);
        EXPECT_EQ(std::stoi(metric[n].temperature), roundInt(h.tempC));
        EXPECT_EQ(std::stoi(us[n].temperature), roundInt(toFahrenheit(h.tempC)));
        EXPECT_EQ(std::stoi(metric[n].speed), roundInt(h.windKmh));
        EXPECT_EQ(std::stoi(us[n].speed), roundInt(kmhToMph(h.windKmh)));
    }
}

TEST(GPages, RussianPageWithItsEndMarker)
{
    const std::string page = gTownPage(moscow(), at("2007-01-15 10:47"));
    EXPECT_NE(page.find("</forecast>"), std::string::npos);
    EXPECT_NE(page.find("Погода в городе Москва"), std::string::npos);
    EXPECT_NE(page.find("15 января"), std::string::npos);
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
