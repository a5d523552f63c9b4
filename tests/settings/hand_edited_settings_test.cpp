// Hand-edited and damaged data.ini files: values out of range, record counts that do not
// match the record sections, byte order marks and UTF-16 text, links, and service hosts.
#include "cities/settings/settings_file.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace nimbrel {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

const LocaleFacts kLocale{};

struct Read
{
    Settings Values;
    CityList Cities;
    CityList CityInfos;
    std::vector<std::string> Notes;
};

std::unique_ptr<Read> FromText(const std::string& text)
{
    auto read = std::make_unique<Read>();
    IniFile ini;
    ini.Parse(text);
    ReadSettings(ini, kLocale, read->Values, read->Cities, read->CityInfos, &read->Notes);
    return read;
}

// A data.ini of these bytes in a folder of its own, loaded as a start of the program loads it.
struct LoadedFile
{
    explicit LoadedFile(const std::string& bytes)
    {
        WriteBytes(Path, bytes);
        Loaded = LoadSettings(Path, kLocale, Values, Cities, CityInfos);
    }

    TempFolder Folder;
    const std::string Path = Folder.File("data.ini");
    Settings Values;
    CityList Cities;
    CityList CityInfos;
    SettingsLoadResult Loaded;
};

std::vector<std::string> Names(const CityList& list)
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < list.Count(); ++i)
        names.push_back(list[i].City);
    return names;
}

struct RangeCase
{
    const char* Text;
    std::function<int(const Settings&)> Field;
    int Expected;
};

TEST(HandEditedSettingsTest, PeriodsAndFontSizesOutOfRangeReadAsTheirDefaults)
{
    const auto period = [](const Settings& s) { return s.RefreshPeriod; };
    const auto tempPeriod = [](const Settings& s) { return s.RefreshTempPeriod; };
    const auto iconSize = [](const Settings& s) { return s.IconFont.Size; };
    const auto hintSize = [](const Settings& s) { return s.HintFont.Size; };
    const RangeCase cases[] = {
        {"[Settings]\r\nRefreshPeriod=0", period, 30},
        {"[Settings]\r\nRefreshPeriod=-30", period, 30},
        {"[Settings]\r\nRefreshPeriod=35792", period, 30}, // overflows the milliseconds
        {"[Settings]\r\nRefreshPeriod=10081", period, 30},
        {"[Settings]\r\nRefreshPeriod=$7FFFFFFF", period, 30},
        {"[Settings]\r\nRefreshPeriod=1", period, 1},
        {"[Settings]\r\nRefreshPeriod=45", period, 45},
        {"[Settings]\r\nRefreshPeriod=10080", period, 10080},
        {"[Settings]\r\nRefreshTempPeriod=0", tempPeriod, 30},
        {"[Settings]\r\nRefreshTempPeriod=-1", tempPeriod, 30},
        {"[Settings]\r\nRefreshTempPeriod=100000", tempPeriod, 30},
        {"[Settings]\r\nRefreshTempPeriod=10080", tempPeriod, 10080},
        {"[Icon]\r\nFontSize=100000", iconSize, 6},
        {"[Icon]\r\nFontSize=0", iconSize, 6},
        {"[Icon]\r\nFontSize=-8", iconSize, 6},
        {"[Icon]\r\nFontSize=73", iconSize, 6},
        {"[Icon]\r\nFontSize=72", iconSize, 72},
        {"[Icon]\r\nFontSize=1", iconSize, 1},
        {"[Hint]\r\nFontSize=100000", hintSize, 8},
        {"[Hint]\r\nFontSize=-1", hintSize, 8},
        {"[Hint]\r\nFontSize=12", hintSize, 12},
    };
    for (const RangeCase& c : cases) {
        const auto read = FromText(std::string(c.Text) + "\r\n");
        EXPECT_EQ(c.Field(read->Values), c.Expected) << c.Text;
        // A value taken for the default is said once; a value in range says nothing.
        const bool replaced = !std::string(c.Text).ends_with("=" + std::to_string(c.Expected));
        EXPECT_EQ(read->Notes.size(), replaced ? 1u : 0u) << c.Text;
    }
}

struct RecordCase
{
    const char* Name;
    std::string Text;
    std::vector<std::string> Cities;
};

std::string Records(const std::string& count, std::initializer_list<int> indexes)
{
    std::string text = "[Cities]\r\n" + count + "\r\n";
    for (const int i : indexes)
        text += "[City" + std::to_string(i) + "]\r\nCity=c" + std::to_string(i) + "\r\n";
    return text;
}

TEST(HandEditedSettingsTest, RecordsComeOnlyFromTheSectionsPresent)
{
    const RecordCase cases[] = {
        {"negative count", Records("Count=-5", {0, 1, 2}), {"c0", "c1", "c2"}},
        {"count far beyond",
         Records("Count=99999", {0, 1, 2, 3, 4}),
         {"c0", "c1", "c2", "c3", "c4"}},
        {"count a little beyond", Records("Count=7", {0, 1}), {"c0", "c1"}},
        {"largest count", Records("Count=2147483647", {0, 1}), {"c0", "c1"}},
        {"count within", Records("Count=2", {0, 1, 2, 3}), {"c0", "c1"}},
        {"count zero", Records("Count=0", {0, 1}), {}},
        {"count unreadable", Records("Count=many", {0}), {}},
        {"count missing", Records("", {0}), {}},
        {"a gap", Records("Count=3", {0, 2}), {"c0", "c2"}},
        {"sections out of order", Records("Count=-1", {2, 0, 1}), {"c0", "c1", "c2"}},
        {"numbers that are no records",
         "[Cities]\r\nCount=-1\r\n[City05]\r\nCity=x\r\n[City100000]\r\nCity=y\r\n[CityX]\r\n"
         "City=z\r\n[City-1]\r\nCity=w\r\n[city99999]\r\nCity=far\r\n",
         {"far"}},
    };
    for (const RecordCase& c : cases) {
        const auto read = FromText(c.Text);
        EXPECT_EQ(Names(read->Cities), c.Cities) << c.Name;
    }
    // The other list follows the same rule.
    const auto read = FromText("[CityInfos]\r\nCount=-5\r\n[CityInfo0]\r\nCity=Oslo\r\n"
                               "[CityInfo1]\r\nCity=Bergen\r\n");
    EXPECT_EQ(Names(read->CityInfos), (std::vector<std::string>{"Oslo", "Bergen"}));
}

TEST(HandEditedSettingsTest, ANegativeCountKeepsEveryCityThroughASave)
{
    TempFolder folder;
    const std::string path = folder.File("data.ini");
    WriteBytes(path, "[CityInfos]\r\nCount=-5\r\n[CityInfo0]\r\nCity=Oslo\r\n"
                     "[CityInfo1]\r\nCity=Bergen\r\n");
    Settings settings;
    CityList cities;
    CityList cityInfos;
    ASSERT_TRUE(LoadSettings(path, kLocale, settings, cities, cityInfos));
    ASSERT_TRUE(SaveSettings(path, kLocale, settings, cities, cityInfos));
    const std::string saved = ReadBytes(path);
    EXPECT_NE(saved.find("[CityInfos]\r\nCount=2\r\n"), std::string::npos) << saved;
    ASSERT_TRUE(LoadSettings(path, kLocale, settings, cities, cityInfos));
    EXPECT_EQ(Names(cityInfos), (std::vector<std::string>{"Oslo", "Bergen"}));
}

std::string Utf16(const std::string& ascii, bool bigEndian, bool mark)
{
    std::string bytes = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (const char c : ascii) {
        const char pair[2] = {bigEndian ? '\0' : c, bigEndian ? c : '\0'};
        bytes.append(pair, 2);
    }
    return bytes;
}

struct TextFormCase
{
    const char* Name;
    std::string Bytes;
};

TEST(HandEditedSettingsTest, ByteOrderMarksAndUtf16AreRead)
{
    // In written form, so the write-back shows the form alone.
    const std::string text = "[Settings]\r\nFirstRun=0\r\nLastCity=0\r\n\r\n[CityInfos]\r\n"
                             "Count=1\r\n\r\n[CityInfo0]\r\nCity=Oslo\r\n\r\n";
    // "Zürich" as UTF-16 units, little-endian, placed after the ASCII part of a file.
    const std::string zurichLe = Utf16("[Cities]\r\nCount=1\r\n[City0]\r\nCity=Z", false, false) +
                                 std::string("\xFC\x00", 2) + Utf16("rich\r\n", false, false);
    const TextFormCase cases[] = {
        {"UTF-8 mark", "\xEF\xBB\xBF" + text},
        {"UTF-16 little-endian with mark", Utf16(text, false, true)},
        {"UTF-16 big-endian with mark", Utf16(text, true, true)},
        {"UTF-16 little-endian without mark", Utf16(text, false, false)},
        {"UTF-16 big-endian without mark", Utf16(text, true, false)},
    };
    for (const TextFormCase& c : cases) {
        const LoadedFile file(c.Bytes);
        EXPECT_TRUE(file.Loaded) << c.Name << ": " << file.Loaded.Message;
        EXPECT_FALSE(file.Values.FirstRun) << c.Name;
        EXPECT_EQ(file.Values.LastCity, 0) << c.Name;
        EXPECT_EQ(Names(file.CityInfos), std::vector<std::string>{"Oslo"}) << c.Name;
        // Written back in the file's own form: 8-bit text, CR LF, no mark.
        EXPECT_EQ(ReadBytes(file.Path), text) << c.Name;
    }

    TempFolder folder;
    const std::string path = folder.File("data.ini");
    WriteBytes(path, "\xFF\xFE" + zurichLe);
    Settings settings;
    CityList cities;
    CityList cityInfos;
    ASSERT_TRUE(LoadSettings(path, kLocale, settings, cities, cityInfos));
    EXPECT_EQ(Names(cities), std::vector<std::string>{"Z\xC3\xBCrich"});
}

TEST(HandEditedSettingsTest, Utf16ThatDoesNotDecodeIsKeptAsItIs)
{
    const std::string lone = Utf16("[Settings]\r\nLanguage=", false, true) +
                             std::string("\x00\xD8", 2) + Utf16("\r\n", false, false);
    const TextFormCase cases[] = {
        {"a lone high surrogate", lone},
        {"a lone low surrogate", Utf16("[S]\r\n", false, true) + std::string("\x00\xDC", 2)},
        {"an odd length", Utf16("[Settings]\r\n", true, true) + "x"},
    };
    for (const TextFormCase& c : cases) {
        const LoadedFile file(c.Bytes);
        EXPECT_FALSE(file.Loaded) << c.Name;
        EXPECT_TRUE(file.Loaded.FileKept) << c.Name;
        EXPECT_NE(file.Loaded.Message.find(file.Path), std::string::npos) << file.Loaded.Message;
        EXPECT_EQ(ReadBytes(file.Path), c.Bytes) << c.Name;
    }
}

struct LinkCase
{
    const char* Name;
    std::function<std::string(const TempFolder&)> MakeLink; // returns the target
};

TEST(HandEditedSettingsTest, ALinkedFileIsSavedThroughTheLink)
{
    const LinkCase cases[] = {
        {"absolute",
         [](const TempFolder& f) {
             fs::create_directory(f.File("real"));
             fs::create_symlink(f.File("real/settings.ini"), f.File("data.ini"));
             return f.File("real/settings.ini");
         }},
        {"relative",
         [](const TempFolder& f) {
             fs::create_directory(f.File("real"));
             fs::create_symlink("real/settings.ini", f.File("data.ini"));
             return f.File("real/settings.ini");
         }},
        {"a chain of two",
         [](const TempFolder& f) {
             fs::create_symlink("middle.ini", f.File("data.ini"));
             fs::create_symlink("target.ini", f.File("middle.ini"));
             return f.File("target.ini");
         }},
    };
    for (const LinkCase& c : cases) {
        TempFolder folder;
        const std::string target = c.MakeLink(folder);
        const std::string path = folder.File("data.ini");
        WriteBytes(target, "; by hand\r\n[Settings]\r\nLastCity=0\r\n");
        ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
        Settings settings;
        CityList cities;
        CityList cityInfos;
        // The write-back at load goes through the link too.
        ASSERT_TRUE(LoadSettings(path, kLocale, settings, cities, cityInfos)) << c.Name;
        EXPECT_TRUE(fs::is_symlink(path)) << c.Name;
        EXPECT_EQ(ReadBytes(target), "[Settings]\r\nLastCity=0\r\n\r\n") << c.Name;

        cityInfos.AppendNew().City = "Oslo";
        ASSERT_TRUE(SaveSettings(path, kLocale, settings, cities, cityInfos)) << c.Name;
        EXPECT_TRUE(fs::is_symlink(path)) << c.Name;
        EXPECT_NE(ReadBytes(target).find("City=Oslo"), std::string::npos) << c.Name;
        struct stat info
        {
        };
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u) << c.Name << ": left to its user alone";
        std::size_t temporary = 0;
        for (const auto& entry : fs::recursive_directory_iterator(folder.Path()))
            temporary += entry.path().filename().string().find(".tmp-") != std::string::npos;
        EXPECT_EQ(temporary, 0u) << c.Name;
    }

    // A link to a file not yet there makes that file.
    TempFolder folder;
    fs::create_symlink(folder.File("new.ini"), folder.File("data.ini"));
    Settings settings;
    CityList cities;
    CityList cityInfos;
    ASSERT_TRUE(SaveSettings(folder.File("data.ini"), kLocale, settings, cities, cityInfos));
    EXPECT_TRUE(fs::is_symlink(folder.File("data.ini")));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder.File("new.ini"))));
}

struct HostCase
{
    const char* Text;
    bool Accepted;
};

TEST(HandEditedSettingsTest, ServiceHostsAreAHostAndAnOptionalPortOnly)
{
    const HostCase cases[] = {
        {"127.0.0.1:8765", true},
        {"127.0.0.1", true},
        {"localhost", true},
        {"weather.example.org:80", true},
        {"w-1.Example:65535", true},
        {"[::1]:8765", true},
        {"[2001:db8::1]", true},
        {"[::ffff:127.0.0.1]:1", true},
        {"evil@127.0.0.1:8765", false},
        {"127.0.0.1:8765/path?x=", false},
        {"127.0.0.1:8765?x=1", false},
        {"127.0.0.1:8765#x", false},
        {"http://127.0.0.1:8765", false},
        {"127.0.0.1:0", false},
        {"127.0.0.1:65536", false},
        {"127.0.0.1:", false},
        {"127.0.0.1:+80", false},
        {"host:port", false},
        {"a:1:2", false},
        {"", false},
        {"a b", false},
        {"::1", false},
        {"[::1", false},
        {"[::1]x", false},
        {"[zz::1]", false},
        {"[127.0.0.1]", false},
        {"999.1.1.1", false},
        {"1.2.3", false},
        {"-bad.example", false},
        {"bad-.example", false},
        {"bad..example", false},
        {"under_score.example", false},
        {"back\\slash", false},
    };
    for (const HostCase& c : cases) {
        const std::string text = c.Text;
        const auto read =
            FromText("[Services]\r\nHostAFeed=" + text + "\r\nHostG=" + text + "\r\n");
        const std::string expected = c.Accepted ? text : kDefaultServiceHost;
        EXPECT_EQ(read->Values.Services.HostAFeed, expected) << '"' << text << '"';
        EXPECT_EQ(read->Values.Services.HostG, expected) << '"' << text << '"';
        EXPECT_EQ(read->Notes.size(), c.Accepted ? 0u : 2u) << '"' << text << '"';
    }
    // The partner id and key are no hosts and are not judged as such.
    const auto read = FromText("[Services]\r\nXoapPartnerId=12\r\nXoapKey=k\r\n");
    EXPECT_EQ(read->Values.Services.XoapKey, "k");
    EXPECT_TRUE(read->Notes.empty());
}

TEST(HandEditedSettingsTest, AnIgnoredHostStaysInTheFileAsWritten)
{
    TempFolder folder;
    const std::string path = folder.File("data.ini");
    WriteBytes(path, "[Services]\r\nHostWFeed=evil@127.0.0.1:8765\r\nHostG=g.example:81\r\n");
    Settings settings;
    CityList cities;
    CityList cityInfos;
    const SettingsLoadResult loaded = LoadSettings(path, kLocale, settings, cities, cityInfos);
    ASSERT_TRUE(loaded) << loaded.Message;
    ASSERT_EQ(loaded.Notes.size(), 1u);
    EXPECT_NE(loaded.Notes[0].find("HostWFeed=evil@127.0.0.1:8765"), std::string::npos);
    EXPECT_EQ(settings.Services.HostWFeed, kDefaultServiceHost);
    EXPECT_EQ(settings.Services.HostG, "g.example:81");

    ASSERT_TRUE(SaveSettings(path, kLocale, settings, cities, cityInfos));
    const std::string saved = ReadBytes(path);
    EXPECT_NE(saved.find("\r\nHostWFeed=evil@127.0.0.1:8765\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\r\nHostG=g.example:81\r\n"), std::string::npos) << saved;
    ASSERT_TRUE(LoadSettings(path, kLocale, settings, cities, cityInfos));
    EXPECT_EQ(settings.Services.HostWFeed, kDefaultServiceHost);
}

// The warnings section is new: a file without it reads as the defaults, its values come back
// from a save, and a section this program does not know (one a later version writes) is
// passed over without touching the rest, as older programs pass over this one.
TEST(HandEditedSettingsTest, TheWarningsSectionIsOptionalAndUnknownSectionsArePassedOver)
{
    const std::string older =
        "[Settings]\r\nLastCity=0\r\n[CityInfos]\r\nCount=1\r\n[CityInfo0]\r\nCity=Oslo\r\n";
    const auto plain = FromText(older);
    const WarningSettings defaults;
    EXPECT_TRUE(plain->Values.Warnings.On);
    EXPECT_EQ(plain->Values.Warnings.LowestLevel, defaults.LowestLevel);
    EXPECT_FALSE(plain->Values.Warnings.RainSoon);
    EXPECT_TRUE(plain->Values.Warnings.Told.empty());

    const auto newer =
        FromText(older + "[Warnings]\r\nWarnings=0\r\nLowestLevel=3\r\nIconMark=0\r\n"
                         "RainSoon=1\r\nRainAhead=30\r\nToldCount=2\r\n"
                         "Told0=nws:a 3 t 0 0 0\r\nTold1=x\r\nRainTold=L 0 1\r\n"
                         "[Later]\r\nCount=7\r\nCity=Not a city\r\n"
                         "[CityInfo0Later]\r\nCity=Nor this\r\n");
    EXPECT_TRUE(newer->Notes.empty());
    EXPECT_EQ(Names(newer->CityInfos), Names(plain->CityInfos));
    EXPECT_EQ(newer->Values.LastCity, 0);
    const WarningSettings& w = newer->Values.Warnings;
    EXPECT_FALSE(w.On);
    EXPECT_EQ(w.LowestLevel, 3);
    EXPECT_FALSE(w.IconMark);
    EXPECT_TRUE(w.RainSoon);
    EXPECT_EQ(w.RainAheadMinutes, 30);
    EXPECT_EQ(w.Told, (std::vector<std::string>{"nws:a 3 t 0 0 0", "x"}));
    EXPECT_EQ(w.RainTold, "L 0 1");

    IniFile written = WriteSettings(kLocale, newer->Values, newer->Cities, newer->CityInfos);
    const auto again = FromText(written.Serialize());
    EXPECT_EQ(again->Values.Warnings.Told, w.Told);
    EXPECT_EQ(again->Values.Warnings.RainTold, w.RainTold);
    EXPECT_EQ(again->Values.Warnings.LowestLevel, 3);

    // Levels and minutes out of range read as their defaults, with a note each.
    const auto wild = FromText("[Warnings]\r\nLowestLevel=9\r\nRainAhead=0\r\nToldCount=-4\r\n");
    EXPECT_EQ(wild->Values.Warnings.LowestLevel, defaults.LowestLevel);
    EXPECT_EQ(wild->Values.Warnings.RainAheadMinutes, defaults.RainAheadMinutes);
    EXPECT_TRUE(wild->Values.Warnings.Told.empty());
    EXPECT_EQ(wild->Notes.size(), 2u);
}

} // namespace
} // namespace nimbrel
