#include "base/text.h"
#include "cities/city_search.h"

#include <gtest/gtest.h>
#include <random>

using namespace nimbrel;

namespace {

TEST(TrimBlanks, DropsBlanksAndControlBytesAtBothEndsOnly)
{
    EXPECT_EQ(TrimBlanks("  New York \t\r\n"), "New York");
    EXPECT_EQ(TrimBlanks(std::string("\x01\x1F Oslo\x7F", 8)), "Oslo\x7F");
    EXPECT_EQ(TrimBlanks(" \t "), "");
    EXPECT_EQ(TrimBlanks("\xCC\xEE "), "\xCC\xEE"); // high bytes are letters, not blanks
}

TEST(CitySearchUrl, BuildsEachServicesAddressFromTheTrimmedEncodedText)
{
    ServiceHosts hosts;
    hosts.HostASearch = "127.0.0.1:1001";
    hosts.HostWSearch = "127.0.0.1:1002";
    EXPECT_EQ(CitySearchUrl("A", "  New York ", hosts),
              "http://127.0.0.1:1001/adcbin/forecastfox/locate_city.asp?location=New%20York"
              "&partner=forecastfox&forcerecache=6179");
    EXPECT_EQ(CitySearchUrl("W", "\t\xCC\xEE\xF1\xEA\xE2\xE0\r\n", hosts),
              "http://127.0.0.1:1002/search/search?where=%CC%EE%F1%EA%E2%E0");
    // Whatever is typed goes in as one value: it adds no parameter and no path step.
    EXPECT_EQ(CitySearchUrl("W", "Paris&x=1", hosts),
              "http://127.0.0.1:1002/search/search?where=Paris%26x%3D1");
    EXPECT_EQ(CitySearchUrl("A", "a=b?c#d/e+f", hosts),
              "http://127.0.0.1:1001/adcbin/forecastfox/locate_city.asp?location="
              "a%3Db%3Fc%23d%2Fe%2Bf&partner=forecastfox&forcerecache=6179");
    EXPECT_EQ(CitySearchUrl("W", " Z\xC3\xBCrich ", hosts),
              "http://127.0.0.1:1002/search/search?where=Z%C3%BCrich");
    // An empty text is searched for as well.
    EXPECT_EQ(CitySearchUrl("W", "   ", hosts), "http://127.0.0.1:1002/search/search?where=");
    // No search exists for G, nor for a code that is no service.
    EXPECT_EQ(CitySearchUrl("G", "Moscow", hosts), std::nullopt);
    EXPECT_EQ(CitySearchUrl("", "Moscow", hosts), std::nullopt);
    EXPECT_EQ(CitySearchUrl("w", "Moscow", hosts), std::nullopt);
}

TEST(SearchProxy, TakesTheSettingsOnlyWhenUseProxyIsOn)
{
    Settings s;
    s.ProxyServer = "127.0.0.1";
    s.ProxyPort = 3128;
    s.ProxyUserName = "user";
    s.ProxyPassword = "pass";
    s.ProxyBasic = true;
    s.UseProxy = false;
    const HttpProxy off = SearchProxy(s);
    EXPECT_TRUE(off.Host.empty());
    EXPECT_EQ(off.Port, 0);
    EXPECT_TRUE(off.UserName.empty());
    EXPECT_TRUE(off.Password.empty());
    EXPECT_FALSE(off.Basic);
    s.UseProxy = true;
    const HttpProxy on = SearchProxy(s);
    EXPECT_EQ(on.Host, "127.0.0.1");
    EXPECT_EQ(on.Port, 3128);
    EXPECT_EQ(on.UserName, "user");
    EXPECT_EQ(on.Password, "pass");
    EXPECT_TRUE(on.Basic);
}

struct ReaderCase
{
    const char* name;
    const char* site;
    std::string response;
    std::vector<FoundCity> expected;
};

const std::string kW = "<?xml version=\"1.0\" ?>\r\n<search ver=\"3.0\">\r\n";
const std::string kWEnd = "</search>\r\n";
const std::string kA = "<?xml version=\"1.0\"?>\r\n<adc_database>\r\n<citylist us=\"1\" intl=\"1\" "
                       "extra_cities=\"0\">\r\n";
const std::string kAEnd = "</citylist>\r\n</adc_database>\r\n";

std::string WLoc(const std::string& id, const std::string& text)
{
    return "      <loc id=\"" + id + "\" type=\"1\">" + text + "</loc>\r\n";
}

std::string ALoc(const std::string& city, const std::string& state, const std::string& code)
{
    return "<location city=\"" + city + "\" state=\"" + state + "\" location=\"" + code +
           "\"/>\r\n";
}

const ReaderCase kReaderCases[] = {
    {"W in answer order",
     "W",
     kW + WLoc("RSXX0063", "Moscow, Russia") + WLoc("USID0170", "Moscow, ID") + kWEnd,
     {{"Moscow", "Russia", "RSXX0063", "W"}, {"Moscow", "ID", "USID0170", "W"}}},
    {"W second comma stays in the boundary",
     "W",
     kW + WLoc("USNY0996", "New York, NY, United States") + kWEnd,
     {{"New York", "NY, United States", "USNY0996", "W"}}},
    {"W 8-bit names pass byte for byte",
     "W",
     kW + WLoc("RSXX0063", "\xCC\xEE\xF1\xEA\xE2\xE0, \xD0\xEE\xF1\xF1\xE8\xFF") + kWEnd,
     {{"\xCC\xEE\xF1\xEA\xE2\xE0", "\xD0\xEE\xF1\xF1\xE8\xFF", "RSXX0063", "W"}}},
    // No comma after the name: the city is empty and the boundary runs from the second
    // character of the rest up to the entry's end.
    {"W no comma anywhere after the entry",
     "W",
     "<search><loc id=\"X1\" type=\"1\">Atlantis</loc></search>",
     {{"", "search><loc id=\"X1\" type=\"1\">Atlantis", "X1", "W"}}},
    {"W without </search>", "W", kW + WLoc("RSXX0063", "Moscow, Russia"), {}},
    {"W without <search", "W", WLoc("RSXX0063", "Moscow, Russia") + kWEnd, {}},
    {"W without entries", "W", kW + kWEnd, {}},
    {"W an error document", "W", "<error><err type=\"1\">Invalid</err></error>", {}},
    // An id without its closing quote and blank: an empty link, and the name runs from
    // the first ">" of the rest.
    {"W malformed id",
     "W",
     "<search><loc id=\"X1>Oslo, Norway</loc></search>",
     {{"<loc id=\"X1>Oslo", "Norway", "", "W"}}},
    {"A in answer order with | kept",
     "A",
     kA + ALoc("Moscow", "Russia", "EUR|RU|RS052|MOSCOW") +
         ALoc("Moscow", "ID", "NAM|US|ID|MOSCOW") + kAEnd,
     {{"Moscow", "Russia", "EUR|RU|RS052|MOSCOW", "A"}, {"Moscow", "ID", "NAM|US|ID|MOSCOW", "A"}}},
    {"A blank in the location code",
     "A",
     kA + ALoc("New York", "NY", "NAM|US|NY|NEW YORK") + kAEnd,
     {{"New York", "NY", "NAM|US|NY|NEW%20YORK", "A"}}},
    {"A location code with query signs",
     "A",
     kA + ALoc("Oslo", "Norway", "EUR|NO|OSLO?metric=0#x") + kAEnd,
     {{"Oslo", "Norway", "EUR|NO|OSLO%3Fmetric%3D0%23x", "A"}}},
    {"A without </citylist>", "A", kA + ALoc("Oslo", "Norway", "EUR|NO|OSLO"), {}},
    {"A without <location", "A", kA + kAEnd, {}},
    {"A </citylist> before <location", "A", "</citylist>" + ALoc("Oslo", "N", "X"), {}},
    // No state: the boundary is empty and the rest loses one character, so the location
    // attribute is no longer found and the link is cut from a fixed position.
    {"A entry without state",
     "A",
     kA + "<location city=\"Oslo\" location=\"EUR|NO|OSLO\"/>\r\n" + kAEnd,
     {{"Oslo", "", "EUR|NO|OSLO", "A"}}},
    {"W answer read as A", "A", kW + WLoc("RSXX0063", "Moscow, Russia") + kWEnd, {}},
    {"G has no search", "G", kW + WLoc("RSXX0063", "Moscow, Russia") + kWEnd, {}},
};

class SearchAnswerTest : public ::testing::TestWithParam<ReaderCase>
{
};

TEST_P(SearchAnswerTest, Reads)
{
    const ReaderCase& c = GetParam();
    EXPECT_EQ(ReadSearchAnswer(c.site, c.response), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SearchAnswerTest, ::testing::ValuesIn(kReaderCases),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });

// Answers glued from the readers' own markers in random order: every one must be read to
// its end. A pass takes at least one character off the rest (the W loop at least five),
// which bounds the number of records; a malformed entry may be read more than once.
TEST(SearchAnswer, BothReadersEndOnAnyInput)
{
    const std::vector<std::string> pieces = {
        "<search",     "</search>", "<loc id=\"", "\" ",         ">",       ",",
        ", ",          "</loc>",    "<location",  "</citylist>", "city=\"", "state=\"",
        "location=\"", "\"/",       "\"",         " ",           "x",       "|"};
    std::mt19937 random(7);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i)
            text += pieces[random() % pieces.size()];
        EXPECT_LE(ReadWSearchAnswer(text).size(), text.size() / 5) << text;
        EXPECT_LE(ReadASearchAnswer(text).size(), text.size()) << text;
    }
}

// An entry without its closing tag is read again from five characters further on, each
// pass giving a partial record, until the rest no longer holds the entry's start.
TEST(SearchAnswer, WEntryWithoutItsEndIsReadOnceForEveryFiveCharactersBeforeIt)
{
    const std::string answer = "<search></search>0123<loc id=\"X\" >Oslo, Norway";
    const std::vector<FoundCity> found = ReadWSearchAnswer(answer);
    // The entry starts at position 22; the rest moves on by five per pass.
    ASSERT_EQ(found.size(), 5u);
    EXPECT_EQ(found.back(), (FoundCity{"Oslo", "", "X", "W"}));
}

} // namespace
