#include "cities/settings/coding.h"
#include "cities/settings/settings_file.h"
#include "tests/settings/sample_settings.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

namespace nimbrel {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

const LocaleFacts kLocale{};

unsigned ModeOf(const std::string& path)
{
    struct stat info
    {
    };
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

// Settings hold no comparison of their own; these name every field so a failure says which.
void ExpectSameFont(const FontSpec& a, const FontSpec& b)
{
    EXPECT_EQ(a.Charset, b.Charset);
    EXPECT_EQ(a.Color, b.Color);
    EXPECT_EQ(a.Height, b.Height);
    EXPECT_EQ(a.Name, b.Name);
    EXPECT_EQ(a.Size, b.Size);
    EXPECT_EQ(a.Style, b.Style);
}

void ExpectSameSettings(const Settings& a, const Settings& b)
{
    EXPECT_EQ(a.Metric, b.Metric);
    EXPECT_EQ(a.RefreshPeriod, b.RefreshPeriod);
    EXPECT_EQ(a.RefreshTempPeriod, b.RefreshTempPeriod);
    EXPECT_EQ(a.RefreshOnStart, b.RefreshOnStart);
    EXPECT_EQ(a.LastSite, b.LastSite);
    EXPECT_EQ(a.LastCity, b.LastCity);
    EXPECT_EQ(a.ShowDays, b.ShowDays);
    EXPECT_EQ(a.Language, b.Language);
    EXPECT_EQ(a.PicturePack, b.PicturePack);
    EXPECT_EQ(a.FirstRun, b.FirstRun);
    EXPECT_EQ(a.UseProxy, b.UseProxy);
    EXPECT_EQ(a.ProxyUserName, b.ProxyUserName);
    EXPECT_EQ(a.ProxyServer, b.ProxyServer);
    EXPECT_EQ(a.ProxyPort, b.ProxyPort);
    EXPECT_EQ(a.ProxyPassword, b.ProxyPassword);
    EXPECT_EQ(a.ProxyBasic, b.ProxyBasic);
    EXPECT_EQ(a.IconTextColor, b.IconTextColor);
    EXPECT_EQ(a.IconBackColor, b.IconBackColor);
    ExpectSameFont(a.IconFont, b.IconFont);
    EXPECT_EQ(a.HintTextColor, b.HintTextColor);
    EXPECT_EQ(a.HintBackColor, b.HintBackColor);
    EXPECT_EQ(a.HintTopColor1, b.HintTopColor1);
    EXPECT_EQ(a.HintTopColor2, b.HintTopColor2);
    ExpectSameFont(a.HintFont, b.HintFont);
    EXPECT_EQ(a.Services.HostAFeed, b.Services.HostAFeed);
    EXPECT_EQ(a.Services.HostAWeb, b.Services.HostAWeb);
    EXPECT_EQ(a.Services.HostWFeed, b.Services.HostWFeed);
    EXPECT_EQ(a.Services.HostG, b.Services.HostG);
    EXPECT_EQ(a.Services.HostASearch, b.Services.HostASearch);
    EXPECT_EQ(a.Services.HostWSearch, b.Services.HostWSearch);
    EXPECT_EQ(a.Services.XoapPartnerId, b.Services.XoapPartnerId);
    EXPECT_EQ(a.Services.XoapKey, b.Services.XoapKey);
}

void ExpectSameCity(const TCityInfo& a, const TCityInfo& b)
{
    EXPECT_EQ(a.City, b.City);
    EXPECT_EQ(a.Boundary, b.Boundary);
    EXPECT_EQ(a.Link, b.Link);
    EXPECT_EQ(a.Site, b.Site);
    EXPECT_EQ(a.XML, b.XML);
    EXPECT_EQ(a.Hourly1, b.Hourly1);
    EXPECT_EQ(a.Hourly2, b.Hourly2);
    EXPECT_EQ(a.HourlyDay, b.HourlyDay);
    EXPECT_EQ(a.HourlyFromHour, b.HourlyFromHour);
    EXPECT_EQ(a.HourlyNow, b.HourlyNow);
    EXPECT_EQ(a.XMLNow, b.XMLNow);
    EXPECT_EQ(a.Metric, b.Metric);
    EXPECT_FALSE(b.InProgress);
    EXPECT_TRUE(b.HourlyRaw.empty());
}

struct Loaded
{
    FileResult Result;
    Settings Values;
    CityList Cities;
    CityList CityInfos;
};

std::unique_ptr<Loaded> Load(const std::string& path, const LocaleFacts& locale = kLocale)
{
    auto loaded = std::make_unique<Loaded>();
    loaded->Result = LoadSettings(path, locale, loaded->Values, loaded->Cities, loaded->CityInfos);
    return loaded;
}

std::unique_ptr<Loaded> FromText(const std::string& text)
{
    auto loaded = std::make_unique<Loaded>();
    IniFile ini;
    ini.Parse(text);
    ReadSettings(ini, kLocale, loaded->Values, loaded->Cities, loaded->CityInfos);
    return loaded;
}

TEST(SettingsFileTest, AMissingFileGivesDefaultsAndIsCreatedEmpty)
{
    TempFolder folder;
    const std::string path = folder.File("data.ini");
    const auto loaded = Load(path);
    EXPECT_TRUE(loaded->Result) << loaded->Result.Message;
    ExpectSameSettings(loaded->Values, Settings{});
    EXPECT_TRUE(loaded->Cities.Empty());
    EXPECT_TRUE(loaded->CityInfos.Empty());
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(fs::file_size(path), 0u);
    EXPECT_EQ(ModeOf(path), 0600u); // it will hold the proxy password
}

TEST(SettingsFileTest, WriteBackRewritesOnlyAFileThatChanges)
{
    const auto inode = [](const std::string& path) {
        struct stat info
        {
        };
        ::stat(path.c_str(), &info);
        return info.st_ino;
    };
    TempFolder folder;
    const std::string path = folder.File("data.ini");
    Settings settings;
    CityList cities;
    CityList cityInfos;
    cityInfos.AppendNew().XML = "<a b=\"1\"/>\r\n";
    ASSERT_TRUE(SaveSettings(path, kLocale, settings, cities, cityInfos));
    const auto saved = inode(path);
    ASSERT_TRUE(Load(path)->Result);
    EXPECT_EQ(inode(path), saved); // already in written form: left alone

    WriteBytes(path, "; note\r\n" + ReadBytes(path));
    const auto edited = inode(path);
    ASSERT_TRUE(Load(path)->Result);
    EXPECT_NE(inode(path), edited);
    EXPECT_EQ(ReadBytes(path).find("; note"), std::string::npos);
}

TEST(SettingsFileTest, MetricDefaultFollowsTheLocale)
{
    TempFolder folder;
    EXPECT_EQ(Load(folder.File("a.ini"), LocaleFacts{'.', true})->Values.Metric, "1");
    EXPECT_EQ(Load(folder.File("b.ini"), LocaleFacts{'.', false})->Values.Metric, "0");
    // A stored value wins over the locale.
    WriteBytes(folder.File("c.ini"), "[Settings]\r\nMetric=1\r\n");
    EXPECT_EQ(Load(folder.File("c.ini"), LocaleFacts{'.', false})->Values.Metric, "1");
}

TEST(SettingsFileTest, WritesTheExactLayout)
{
    Settings settings;
    CityList cities;
    CityList cityInfos;
    cities.AppendNew().City = "Found";
    TCityInfo& city = cityInfos.AppendNew();
    city.City = "Kept";
    city.XMLNow = 45000.5;
    const std::string expected =
        "[Settings]\r\nMetric=1\r\nRefreshPeriod=30\r\nRefreshTempPeriod=30\r\n"
        "RefreshOnStart=0\r\nLastSite=0\r\nLastCity=-1\r\nShowDays=3\r\n"
        "Language=english.lng\r\nPicturePack=Stardock Icon\r\nFirstRun=1\r\n\r\n"
        "[Proxy]\r\nUseProxy=0\r\nProxyUserName=\r\nProxyServer=\r\nProxyPort=0\r\n"
        "ProxyPassword=\r\nProxyBasic=0\r\n\r\n"
        "[Icon]\r\nTextColor=8404992\r\nBackColor=13628410\r\nFontCharset=1\r\n"
        "FontHeight=-8\r\nFontName=Small Fonts\r\nFontSize=6\r\nFontStyle=fsBold,\r\n\r\n"
        "[Hint]\r\nTextColor=6176512\r\nBackColor=13303807\r\nTopColor1=7721192\r\n"
        "TopColor2=13628410\r\nFontCharset=1\r\nFontHeight=-11\r\nFontName=Tahoma\r\n"
        "FontSize=8\r\n\r\n"
        "[Services]\r\nHostAFeed=127.0.0.1:8765\r\nHostAWeb=127.0.0.1:8765\r\n"
        "HostWFeed=127.0.0.1:8765\r\nHostG=127.0.0.1:8765\r\nHostASearch=127.0.0.1:8765\r\n"
        "HostWSearch=127.0.0.1:8765\r\nXoapPartnerId=5550123487\r\n"
        "XoapKey=a7f0c5e81d92b6e4\r\n\r\n"
        "[Warnings]\r\nWarnings=1\r\nLowestLevel=2\r\nIconMark=1\r\nRainSoon=0\r\n"
        "RainAhead=60\r\nToldCount=0\r\nRainTold=\r\n\r\n"
        "[Cities]\r\nCount=1\r\n\r\n"
        "[City0]\r\nCity=Found\r\nBoundary=\r\nLink=\r\nSite=\r\nXML=\r\n\r\n"
        "[CityInfos]\r\nCount=1\r\n\r\n"
        "[CityInfo0]\r\nCity=Kept\r\nBoundary=\r\nLink=\r\nSite=\r\nXML=\r\nHourly1=\r\n"
        "Hourly2=\r\nHourlyDay=\r\nHourlyFromHour=\r\nHourlyNow=0\r\nXMLNow=45000,5\r\n"
        "Metric=\r\n\r\n";
    EXPECT_EQ(WriteSettings(LocaleFacts{',', true}, settings, cities, cityInfos).Serialize(),
              expected);
}

TEST(SettingsFileTest, EverythingSurvivesASaveAndALoad)
{
    TempFolder folder;
    const std::string path = folder.File("data.ini");
    Settings settings;
    CityList cities;
    CityList cityInfos;
    testing::FillSampleSettings(7, 4, 3000, 1500, settings, cities, cityInfos);
    ASSERT_TRUE(SaveSettings(path, kLocale, settings, cities, cityInfos));

    const auto loaded = Load(path);
    ASSERT_TRUE(loaded->Result) << loaded->Result.Message;
    ExpectSameSettings(settings, loaded->Values);
    ASSERT_EQ(loaded->Cities.Count(), cities.Count());
    for (std::size_t i = 0; i < cities.Count(); ++i)
        ExpectSameCity(cities[i], loaded->Cities[i]);
    ASSERT_EQ(loaded->CityInfos.Count(), cityInfos.Count());
    for (std::size_t i = 0; i < cityInfos.Count(); ++i)
        ExpectSameCity(cityInfos[i], loaded->CityInfos[i]);
}

// Document values through a save and a load: what comes back.
struct DocumentCase
{
    const char* Name;
    std::string Stored;
    std::string Loaded;
};

TEST(SettingsFileTest, DocumentsComeBackThroughTheFile)
{
    const DocumentCase cases[] = {
        {"CR LF and =", "<a b=\"c\">\r\n<d e='f'/>\r\n</a>\r\n",
         "<a b=\"c\">\r\n<d e='f'/>\r\n</a>\r\n"},
        {"LF line ends", "line1\nline2\n", "line1\nline2\n"},
        {"CR line ends", "line1\rline2\r", "line1\rline2\r"},
        {"mixed", "\n\r\r\n=\n", "\n\r\r\n=\n"},
        {"8-bit", "\xC0\xFF\x80 \xE9", "\xC0\xFF\x80 \xE9"},
        {"holds #61", "a#61b", "a=b"},
        {"holds #13#10", "a#13#10b", "a\r\nb"},
        {"looks like a section", "\r\n[Settings]\r\nLanguage=x\r\n",
         "\r\n[Settings]\r\nLanguage=x\r\n"},
        // The file trims values; documents lose edge blanks other than line breaks.
        {"edge blanks", " \tdoc\t ", "doc"},
    };
    TempFolder folder;
    const std::string path = folder.File("data.ini");
    for (const DocumentCase& c : cases) {
        Settings settings;
        CityList cities;
        CityList cityInfos;
        TCityInfo& city = cityInfos.AppendNew();
        city.XML = c.Stored;
        city.Hourly1 = c.Stored;
        city.Hourly2 = c.Stored;
        cities.AppendNew().XML = c.Stored;
        ASSERT_TRUE(SaveSettings(path, kLocale, settings, cities, cityInfos));
        const auto loaded = Load(path);
        ASSERT_EQ(loaded->CityInfos.Count(), 1u) << c.Name;
        EXPECT_EQ(loaded->CityInfos[0].XML, c.Loaded) << c.Name;
        EXPECT_EQ(loaded->CityInfos[0].Hourly1, c.Loaded) << c.Name;
        EXPECT_EQ(loaded->CityInfos[0].Hourly2, c.Loaded) << c.Name;
        EXPECT_EQ(loaded->Cities[0].XML, c.Loaded) << c.Name;
        EXPECT_EQ(loaded->Values.Language, "english.lng") << c.Name;
    }
}

TEST(SettingsFileTest, UnescapedTextsCannotInjectLines)
{
    Settings settings;
    settings.ProxyServer = "host\r\n[Settings]\r\nLanguage=evil.lng";
    CityList cities;
    CityList cityInfos;
    cityInfos.AppendNew().City = "Name\nLastCity=9";
    const auto loaded = FromText(WriteSettings(kLocale, settings, cities, cityInfos).Serialize());
    EXPECT_EQ(loaded->Values.Language, "english.lng");
    EXPECT_EQ(loaded->Values.LastCity, -1);
    EXPECT_EQ(loaded->Values.ProxyServer, "host  [Settings]  Language=evil.lng");
    EXPECT_EQ(loaded->CityInfos[0].City, "Name LastCity=9");
}

TEST(SettingsFileTest, ReadsAHandEditedFile)
{
    TempFolder folder;
    const std::string path = folder.File("data.ini");
    fs::copy_file(NIMBREL_FIXTURES "/settings/hand_edited.ini", path);
    const auto loaded = Load(path);
    ASSERT_TRUE(loaded->Result) << loaded->Result.Message;
    const Settings& s = loaded->Values;
    const Settings defaults;
    EXPECT_EQ(s.Metric, "0");
    EXPECT_EQ(s.RefreshPeriod, 120);
    EXPECT_EQ(s.RefreshTempPeriod, 30);
    EXPECT_FALSE(s.RefreshOnStart); // "yes" is no integer
    EXPECT_EQ(s.LastCity, 5);       // out of range of the three cities, kept as it is
    EXPECT_EQ(s.ShowDays, 9);
    EXPECT_EQ(s.Language, "deutsch.lng");
    EXPECT_EQ(s.PicturePack, "Stardock Icon");
    EXPECT_EQ(s.ProxyPort, 8080);
    EXPECT_EQ(s.IconFont.Style, unsigned{fsBold | fsItalic});
    EXPECT_EQ(s.IconFont.Charset, 1);
    EXPECT_EQ(s.IconFont.Name, "Small Fonts");
    EXPECT_EQ(s.IconFont.Color, defaults.IconTextColor);
    EXPECT_EQ(s.HintTopColor1, 255u);
    EXPECT_EQ(s.HintTopColor2, 16711680u);
    EXPECT_EQ(s.HintFont.Name, ""); // present but empty: no default
    EXPECT_EQ(s.HintFont.Style, 0u);
    EXPECT_EQ(s.Services.HostG, "g.example:81");
    EXPECT_EQ(s.Services.HostAFeed, kDefaultServiceHost);
    EXPECT_EQ(s.Services.XoapKey, "a7f0c5e81d92b6e4");

    // Only the record sections present make records.
    ASSERT_EQ(loaded->Cities.Count(), 1u);
    EXPECT_EQ(loaded->Cities[0].City, "Z\xFCrich");
    ASSERT_EQ(loaded->CityInfos.Count(), 2u);
    EXPECT_EQ(loaded->CityInfos[0].City, "Oslo");
    EXPECT_EQ(loaded->CityInfos[0].XML, "<a x=\"1\">\r\n</a>\n");
    EXPECT_EQ(loaded->CityInfos[0].XMLNow, 45000.5);
    EXPECT_EQ(loaded->CityInfos[0].HourlyNow, 0);
    EXPECT_EQ(loaded->CityInfos[1].City, "Troms\xF8");

    // The write-back keeps what was read, unknown sections too, without comments and blanks.
    const std::string written = ReadBytes(path);
    EXPECT_EQ(written.find(';'), std::string::npos);
    EXPECT_EQ(written.find("stray"), std::string::npos);
    EXPECT_TRUE(written.starts_with("[settings]\r\nmetric=0\r\nREFRESHPERIOD=$78\r\n")) << written;
    EXPECT_NE(written.find("[Unknown]\r\nKey=Value\r\n"), std::string::npos);

    // A save keeps only what the program knows.
    ASSERT_TRUE(SaveSettings(path, kLocale, loaded->Values, loaded->Cities, loaded->CityInfos));
    const std::string saved = ReadBytes(path);
    EXPECT_EQ(saved.find("Unknown"), std::string::npos);
    EXPECT_TRUE(saved.starts_with("[Settings]\r\nMetric=0\r\nRefreshPeriod=120\r\n")) << saved;
    const auto again = Load(path);
    ExpectSameSettings(loaded->Values, again->Values);
    EXPECT_EQ(again->Values.LastCity, 5);
    EXPECT_EQ(again->CityInfos.Count(), 2u);
}

struct FontStyleCase
{
    const char* Text;
    unsigned Style;
};

TEST(SettingsFileTest, FontStyleText)
{
    const FontStyleCase reads[] = {
        {"", 0},
        {"fsBold,", fsBold},
        {"fsItalic,fsBold", fsBold | fsItalic},
        {"fsbold,FSITALIC", 0}, // letter case counts
        {"fsBoldfsUnderline", fsBold | fsUnderline},
        {"xx fsStrikeOut yy fsWide", fsStrikeOut},
        {"fsBold,fsItalic,fsUnderline,fsStrikeOut,", fsBold | fsItalic | fsUnderline | fsStrikeOut},
    };
    for (const FontStyleCase& c : reads)
        EXPECT_EQ(FontStyleFromText(c.Text), c.Style) << c.Text;

    const FontStyleCase writes[] = {
        {"", 0},
        {"fsBold,fsUnderline,", fsBold | fsUnderline},
        {"fsItalic,fsStrikeOut,", fsStrikeOut | fsItalic},
        {"fsBold,fsItalic,fsUnderline,fsStrikeOut,", fsBold | fsItalic | fsUnderline | fsStrikeOut},
    };
    for (const FontStyleCase& c : writes)
        EXPECT_EQ(FontStyleToText(c.Style), c.Text);

    // The key: empty gives a plain font, missing gives bold; the Hint font is always plain.
    EXPECT_EQ(FromText("[Icon]\r\nFontStyle=\r\n")->Values.IconFont.Style, 0u);
    EXPECT_EQ(FromText("[Icon]\r\n")->Values.IconFont.Style, unsigned{fsBold});
    EXPECT_EQ(FromText("[Hint]\r\nFontStyle=fsBold,\r\n")->Values.HintFont.Style, 0u);
}

TEST(SettingsFileTest, FontsTakeTheirSectionsTextColour)
{
    const auto loaded = FromText("[Icon]\r\nTextColor=$123456\r\nFontCharset=204\r\n"
                                 "[Hint]\r\nTextColor=255\r\nFontSize=12\r\nFontCharset=-1\r\n");
    EXPECT_EQ(loaded->Values.IconFont.Color, 0x123456u);
    EXPECT_EQ(loaded->Values.IconFont.Charset, 204);
    EXPECT_EQ(loaded->Values.HintFont.Color, 255u);
    EXPECT_EQ(loaded->Values.HintFont.Size, 12);
    EXPECT_EQ(loaded->Values.HintFont.Charset, 1); // outside 0..255
}

struct CountCase
{
    const char* Name;
    std::string Text;
    std::vector<std::size_t> Records;
};

TEST(SettingsFileTest, CountEdgeCases)
{
    const CountCase cases[] = {
        {"no sections", "", {}},
        {"missing records are not made up",
         "[CityInfos]\r\nCount=3\r\n[CityInfo1]\r\nCity=x\r\n",
         {1}},
        {"hex", "[CityInfos]\r\nCount=$2\r\n[CityInfo0]\r\n[CityInfo1]\r\n[CityInfo2]\r\n", {0, 1}},
        {"negative", "[CityInfos]\r\nCount=-5\r\n[CityInfo0]\r\nCity=x\r\n", {0}},
        {"unreadable", "[CityInfos]\r\nCount=many\r\n[CityInfo0]\r\nCity=x\r\n", {}},
        {"fewer than stored", "[CityInfos]\r\nCount=1\r\n[CityInfo0]\r\n[CityInfo1]\r\n", {0}},
        {"large, none stored", "[CityInfos]\r\nCount=100000\r\n", {}},
        {"huge, none stored", "[CityInfos]\r\nCount=2147483647\r\n", {}},
        {"huge keeps stored records",
         "[CityInfos]\r\nCount=100001\r\n[CityInfo0]\r\n[cityinfo4]\r\n[CityInfo05]\r\n"
         "[CityInfo100000]\r\n[CityInfoX]\r\n[CityInfo-1]\r\n",
         {0, 4}},
        {"huge, only far records",
         "[CityInfos]\r\nCount=$7FFFFFFF\r\n[CityInfo99999]\r\n",
         {99999}},
    };
    for (const CountCase& c : cases) {
        IniFile ini;
        ini.Parse(c.Text);
        EXPECT_EQ(StoredRecordIndexes(ini, "CityInfos", "CityInfo"), c.Records) << c.Name;
    }

    // Through the loader: only the stored records, in the order of their numbers.
    const auto loaded = FromText("[Cities]\r\nCount=99999999\r\n[City2]\r\nCity=two\r\n"
                                 "[CityInfos]\r\nCount=2\r\n[CityInfo1]\r\nCity=one\r\n");
    ASSERT_EQ(loaded->Cities.Count(), 1u);
    EXPECT_EQ(loaded->Cities[0].City, "two");
    ASSERT_EQ(loaded->CityInfos.Count(), 1u);
    EXPECT_EQ(loaded->CityInfos[0].City, "one");
}

TEST(SettingsFileTest, LoadReplacesWhatTheListsHeld)
{
    TempFolder folder;
    Settings settings;
    CityList cities;
    CityList cityInfos;
    cities.AppendNew();
    cityInfos.AppendNew().InProgress = true;
    ASSERT_TRUE(LoadSettings(folder.File("data.ini"), kLocale, settings, cities, cityInfos));
    EXPECT_TRUE(cities.Empty());
    EXPECT_TRUE(cityInfos.Empty());
}

TEST(SettingsFileTest, ColoursAndServicesKeepTheirValues)
{
    Settings settings;
    settings.HintTopColor1 = 0x010203;
    settings.HintTopColor2 = 0x0A0B0C;
    settings.IconBackColor = 0x80000005; // a system colour: above 31 bits
    settings.Services.HostWFeed = "w.example:8081";
    settings.Services.XoapPartnerId = "1234567890";
    CityList cities;
    CityList cityInfos;
    const auto loaded = FromText(WriteSettings(kLocale, settings, cities, cityInfos).Serialize());
    EXPECT_EQ(loaded->Values.HintTopColor1, 0x010203u);
    EXPECT_EQ(loaded->Values.HintTopColor2, 0x0A0B0Cu);
    EXPECT_EQ(loaded->Values.IconBackColor, 0x80000005u);
    EXPECT_EQ(loaded->Values.Services.HostWFeed, "w.example:8081");
    EXPECT_EQ(loaded->Values.Services.XoapPartnerId, "1234567890");
    EXPECT_EQ(loaded->Values.Services.HostAWeb, kDefaultServiceHost);
}

TEST(SettingsFileTest, DateTimesFollowTheLocaleSeparator)
{
    Settings settings;
    CityList cities;
    CityList cityInfos;
    cityInfos.AppendNew().XMLNow = 45000.75;
    const LocaleFacts comma{',', true};
    IniFile ini;
    ini.Parse(WriteSettings(comma, settings, cities, cityInfos).Serialize());
    EXPECT_EQ(*ini.Find("CityInfo0", "XMLNow"), "45000,75");

    Settings loaded;
    ReadSettings(ini, comma, loaded, cities, cityInfos);
    EXPECT_EQ(cityInfos[0].XMLNow, 45000.75);
    ReadSettings(ini, kLocale, loaded, cities, cityInfos); // another locale: unreadable
    EXPECT_EQ(cityInfos[0].XMLNow, 0);
}

TEST(SettingsFileTest, StoredPasswordsOfEveryKindComeBack)
{
    const std::string passwords[] = {"",
                                     "secret",
                                     "p@ss=w#61rd",
                                     Unscramble("\r\nx "),
                                     Unscramble(" x"),
                                     "\xF0\xE1\xF0\xEE\xEB\xFC"};
    for (const std::string& password : passwords) {
        Settings settings;
        settings.ProxyPassword = password;
        CityList cities;
        CityList cityInfos;
        const auto loaded =
            FromText(WriteSettings(kLocale, settings, cities, cityInfos).Serialize());
        EXPECT_EQ(loaded->Values.ProxyPassword, password);
    }
    // As data.ini holds it: the scrambled bytes as they are.
    const auto plain = FromText("[Proxy]\r\nProxyPassword=" + Scramble("hunter2") + "\r\n");
    EXPECT_EQ(plain->Values.ProxyPassword, "hunter2");
}

// data.ini may hold the scrambled proxy password: whatever mode it had, a save leaves it to
// its user alone, and keeps what the user had.
TEST(SettingsFileTest, AnExistingFileIsLeftToItsUserAlone)
{
    const std::pair<mode_t, mode_t> cases[] = {{0644, 0600}, {0640, 0600}, {0666, 0600},
                                               {0600, 0600}, {0700, 0700}, {0604, 0600}};
    for (const auto& [before, after] : cases) {
        SCOPED_TRACE(before);
        TempFolder folder;
        const std::string path = folder.File("data.ini");
        WriteBytes(path, "[Settings]\r\n");
        ASSERT_EQ(::chmod(path.c_str(), before), 0);
        Settings settings;
        CityList cities;
        CityList cityInfos;
        ASSERT_TRUE(SaveSettings(path, kLocale, settings, cities, cityInfos));
        EXPECT_EQ(ModeOf(path), after);
    }
    TempFolder folder;
    Settings settings;
    CityList cities;
    CityList cityInfos;
    ASSERT_TRUE(SaveSettings(folder.File("new.ini"), kLocale, settings, cities, cityInfos));
    EXPECT_EQ(ModeOf(folder.File("new.ini")), 0600u);
}

TEST(SettingsFileTest, AFileThatCannotBeWrittenIsReported)
{
    TempFolder folder;
    WriteBytes(folder.File("plain"), "a regular file, not a folder");
    const std::string path = folder.File("plain") + "/data.ini";
    Settings settings;
    CityList cities;
    CityList cityInfos;
    const FileResult saved = SaveSettings(path, kLocale, settings, cities, cityInfos);
    EXPECT_FALSE(saved);
    EXPECT_NE(saved.Message.find(path), std::string::npos) << saved.Message;

    // Loading there gives defaults; the failed write-back is reported.
    const auto loaded = Load(path);
    EXPECT_FALSE(loaded->Result);
    EXPECT_NE(loaded->Result.Message.find("written back"), std::string::npos);
    ExpectSameSettings(loaded->Values, Settings{});
}

TEST(SettingsFileTest, AFailedSaveLeavesTheOldFileWhole)
{
    TempFolder folder;
    const std::string path = folder.File("data.ini");
    Settings settings;
    CityList cities;
    CityList cityInfos;
    ASSERT_TRUE(SaveSettings(path, kLocale, settings, cities, cityInfos));
    const std::string before = ReadBytes(path);

    // Root ignores permissions, but not the file size limit: the big save fails half-way.
    testing::FillSampleSettings(1, 10, 20000, 10000, settings, cities, cityInfos);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const FileResult saved = SaveSettings(path, kLocale, settings, cities, cityInfos);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_NE(saved.Message.find(path), std::string::npos) << saved.Message;
    EXPECT_EQ(ReadBytes(path), before);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.Path()))
        ++files;
    EXPECT_EQ(files, 1u); // no temporary file left behind
}

// What stands in data.ini's place and is no file (a folder, a FIFO that nobody writes, a
// link to an endless device) is refused at once with its path, never waited on, and a save
// leaves it as it is.
TEST(SettingsFileTest, AnUnreadableFileIsReportedAndNotOverwritten)
{
    const std::pair<const char*, std::function<void(const std::string&)>> cases[] = {
        {"a folder", [](const std::string& path) { fs::create_directory(path); }},
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"a link to /dev/zero",
         [](const std::string& path) { fs::create_symlink("/dev/zero", path); }},
    };
    for (const auto& [what, make] : cases) {
        SCOPED_TRACE(what);
        TempFolder folder;
        const std::string path = folder.File("data.ini");
        make(path);
        const auto type = fs::symlink_status(path).type();
        const auto started = std::chrono::steady_clock::now();
        const auto loaded = Load(path);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
        EXPECT_FALSE(loaded->Result);
        EXPECT_NE(loaded->Result.Message.find(path), std::string::npos);
        EXPECT_NE(loaded->Result.Message.find("not a regular file"), std::string::npos)
            << loaded->Result.Message;
        ExpectSameSettings(loaded->Values, Settings{});

        Settings settings;
        CityList cities;
        CityList cityInfos;
        const FileResult saved = SaveSettings(path, kLocale, settings, cities, cityInfos);
        EXPECT_FALSE(saved);
        EXPECT_NE(saved.Message.find("not a regular file"), std::string::npos) << saved.Message;
        EXPECT_EQ(fs::symlink_status(path).type(), type) << "replaced";
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.Path()))
            ++files;
        EXPECT_EQ(files, 1u) << "a temporary file was left";
    }
    EXPECT_TRUE(fs::is_character_file("/dev/zero"));
}

TEST(SettingsFileTest, SaveAndFreeEmptiesBothLists)
{
    TempFolder folder;
    Settings settings;
    CityList cities;
    CityList cityInfos;
    cities.AppendNew();
    cityInfos.AppendNew().City = "Oslo";
    ASSERT_TRUE(SaveSettingsAndFree(folder.File("data.ini"), kLocale, settings, cities, cityInfos));
    EXPECT_TRUE(cities.Empty());
    EXPECT_TRUE(cityInfos.Empty());
    EXPECT_EQ(Load(folder.File("data.ini"))->CityInfos[0].City, "Oslo");
}

} // namespace
} // namespace nimbrel
