#include "cities/city_search.h"
#include "cities/first_city.h"
#include "cities/settings/ini_file.h"
#include "cities/settings/settings_file.h"
#include "tests/support/temp_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace nimbrel;

namespace {

struct ZoneCase
{
    const char* name;
    const char* value;
    std::optional<std::string> zone;
};

const ZoneCase kTzCases[] = {
    {"plain zone", "Europe/Berlin", "Europe/Berlin"},
    {"colon form", ":Europe/Berlin", "Europe/Berlin"},
    {"three elements", "America/Argentina/Buenos_Aires", "America/Argentina/Buenos_Aires"},
    {"path into zoneinfo", ":/usr/share/zoneinfo/Asia/Kolkata", "Asia/Kolkata"},
    {"posix copy of the database", "/usr/share/zoneinfo/posix/Asia/Tokyo", "Asia/Tokyo"},
    {"single-name zone", "UTC", "UTC"},
    {"Etc zone", "Etc/GMT+3", "Etc/GMT+3"},
    {"POSIX rule", "EST5EDT", std::nullopt},
    {"POSIX rule with dates", "CET-1CEST,M3.5.0,M10.5.0/3", std::nullopt},
    {"quoted POSIX name", "<+03>-3", std::nullopt},
    {"empty", "", std::nullopt},
    {"colon alone", ":", std::nullopt},
    {"climbing out", "../../etc/passwd", std::nullopt},
    {"blank inside", "Europe/New York", std::nullopt},
    {"trailing slash", "Europe/", std::nullopt},
    {"path elsewhere", "/etc/passwd", std::nullopt},
};

class TzValueTest : public ::testing::TestWithParam<ZoneCase>
{
};

TEST_P(TzValueTest, NamesItsZone)
{
    EXPECT_EQ(ZoneFromTzValue(GetParam().value), GetParam().zone) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Table, TzValueTest, ::testing::ValuesIn(kTzCases));

struct CityCase
{
    const char* zone;
    std::optional<std::string> city;
};

const CityCase kCityCases[] = {
    {"Europe/Berlin", "Berlin"},
    {"America/Chicago", "Chicago"},
    {"Asia/Kolkata", "Kolkata"},
    {"America/Argentina/Buenos_Aires", "Buenos Aires"},
    {"America/Port-au-Prince", "Port-au-Prince"},
    {"Asia/Ho_Chi_Minh", "Ho Chi Minh"},
    {"Antarctica/McMurdo", "McMurdo"},
    {"UTC", std::nullopt},
    {"Etc/UTC", std::nullopt},
    {"Etc/GMT-14", std::nullopt},
    {"US/Eastern", std::nullopt},
    {"SystemV/EST5", std::nullopt},
    {"Europe/GMT+3", std::nullopt},
    {"Japan", std::nullopt},
    {"", std::nullopt},
    {"Europe/../Berlin", std::nullopt},
};

TEST(ZoneCityName, TakesThePlaceOfGeographicZonesOnly)
{
    for (const CityCase& c : kCityCases)
        EXPECT_EQ(ZoneCityName(c.zone), c.city) << c.zone;
}

TEST(ZoneFiles, LinkTargetsAndTimezoneText)
{
    EXPECT_EQ(ZoneFromLinkTarget("/usr/share/zoneinfo/Europe/Berlin"), "Europe/Berlin");
    EXPECT_EQ(ZoneFromLinkTarget("../usr/share/zoneinfo/right/Europe/Oslo"), "Europe/Oslo");
    EXPECT_EQ(ZoneFromLinkTarget("/usr/lib/zoneinfo/Etc/UTC"), "Etc/UTC");
    EXPECT_EQ(ZoneFromLinkTarget("/etc/alternatives/localtime"), std::nullopt);
    EXPECT_EQ(ZoneFromTimezoneText("  Asia/Kolkata \r\nignored\n"), "Asia/Kolkata");
    EXPECT_EQ(ZoneFromTimezoneText(""), std::nullopt);
    EXPECT_EQ(ZoneFromTimezoneText("\nEurope/Berlin\n"), std::nullopt);
}

// A folder standing for /etc and the zoneinfo folder, laid out per case.
class SystemZoneTest : public ::testing::Test
{
protected:
    std::filesystem::path Root() const { return m_temp.Path(); }
    std::filesystem::path Zoneinfo(const std::string& zone) const
    {
        return Root() / "zoneinfo" / zone;
    }
    void InstallZone(const std::string& zone) const
    {
        std::filesystem::create_directories(Zoneinfo(zone).parent_path());
        std::ofstream(Zoneinfo(zone)) << "TZif";
    }
    void LinkLocaltimeTo(const std::filesystem::path& target) const
    {
        std::filesystem::create_symlink(target, Root() / "localtime");
    }
    void WriteTimezone(const std::string& text) const
    {
        std::ofstream(Root() / "timezone") << text;
    }
    ZoneSources Sources(std::optional<std::string> tz = std::nullopt) const
    {
        return ZoneSources{std::move(tz), (Root() / "localtime").string(),
                           (Root() / "timezone").string()};
    }

    test::TempFolder m_temp;
};

TEST_F(SystemZoneTest, TzDecidesWhenSetAndTheFilesOtherwise)
{
    InstallZone("Europe/Berlin");
    LinkLocaltimeTo(Zoneinfo("Europe/Berlin"));
    WriteTimezone("Asia/Kolkata\n");
    EXPECT_EQ(SystemZone(Sources()), "Europe/Berlin");
    EXPECT_EQ(SystemZone(Sources("")), "Europe/Berlin") << "an empty TZ counts as unset";
    EXPECT_EQ(SystemZone(Sources(":America/Chicago")), "America/Chicago");
    EXPECT_EQ(SystemZone(Sources("EST5EDT")), std::nullopt) << "a rule names no place";
    EXPECT_EQ(SystemZone(Sources(":" + (Root() / "localtime").string())), "Europe/Berlin")
        << "TZ naming the localtime link itself";
}

TEST_F(SystemZoneTest, LinkToNowhereFallsToTheTimezoneFile)
{
    LinkLocaltimeTo(Zoneinfo("Europe/Nowhere"));
    WriteTimezone("Asia/Kolkata\n");
    EXPECT_EQ(SystemZone(Sources()), "Asia/Kolkata");
}

TEST_F(SystemZoneTest, NothingAtAllNamesNoZone)
{
    EXPECT_EQ(SystemZone(Sources()), std::nullopt);
    LinkLocaltimeTo(Zoneinfo("Europe/Nowhere"));
    EXPECT_EQ(SystemZone(Sources()), std::nullopt);
}

TEST_F(SystemZoneTest, PlainFileAsLocaltimeIsReadThroughTheTimezoneFile)
{
    // Some systems copy the zone's file instead of linking it.
    std::ofstream(Root() / "localtime") << "TZif";
    WriteTimezone("America/Argentina/Buenos_Aires");
    EXPECT_EQ(SystemZone(Sources()), "America/Argentina/Buenos_Aires");
}

struct FileCase
{
    const char* name;
    const char* text;
    bool firstRun;
};

const FileCase kFileCases[] = {
    {"no file at all", "", true},
    {"only services set up beforehand", "[Services]\r\nHostWFeed=weather.example:80\r\n", true},
    {"greeting on, no lists", "[Settings]\r\nFirstRun=1\r\nShowDays=6\r\n", true},
    {"every city removed",
     "[Settings]\r\nFirstRun=1\r\n[Cities]\r\nCount=0\r\n"
     "[CityInfos]\r\nCount=0\r\n",
     false},
    {"empty forecast list only", "[CityInfos]\r\nCount=0\r\n", false},
    {"search results only", "[Cities]\r\nCount=1\r\n[City0]\r\nCity=Oslo\r\n", false},
    {"a record without its count", "[CityInfo0]\r\nCity=Oslo\r\n", false},
    {"greeting dismissed", "[Settings]\r\nFirstRun=0\r\n", false},
    {"lower-case section", "[cityinfos]\r\ncount=0\r\n", false},
};

TEST(FirstRunFile, TellsAFreshFileFromAnEmptiedOne)
{
    for (const FileCase& c : kFileCases) {
        IniFile ini;
        ini.Parse(c.text);
        EXPECT_EQ(IsFirstRunFile(ini), c.firstRun) << c.name;
    }
}

TEST(FirstRunFile, AProgramSaveOfAnEmptyListIsNoLongerFresh)
{
    const Settings settings;
    CityList cities;
    CityList cityInfos;
    const IniFile written = WriteSettings(LocaleFacts{}, settings, cities, cityInfos);
    EXPECT_FALSE(IsFirstRunFile(written));
}

} // namespace

namespace {

TEST(PlaceUrls, ZoneAndPositionGoToTheSearchHostOfW)
{
    ServiceHosts hosts;
    hosts.HostWSearch = "127.0.0.1:8765";
    EXPECT_EQ(ZonePlaceUrl(hosts, "America/Argentina/Buenos_Aires"),
              "http://127.0.0.1:8765/nimbrel/place?zone=America%2FArgentina%2FBuenos_Aires");
    const struct
    {
        double lat;
        double lon;
        const char* query;
    } cases[] = {
        {52.5200066, 13.404954, "lat=52.52&lon=13.40"},
        {-34.6037, -58.3816, "lat=-34.60&lon=-58.38"},
        {-0.004, 0.006, "lat=0.00&lon=0.01"},
        {-0.006, 179.999, "lat=-0.01&lon=180.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PositionPlaceUrl(hosts, c.lat, c.lon),
                  std::string("http://127.0.0.1:8765/nimbrel/place?") + c.query);
}

} // namespace
