#pragma once

#include "base/colours.h"
#include "cities/city_list.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nimbrel {

enum FontStyleBits : unsigned
{
    fsBold = 1,
    fsItalic = 2,
    fsUnderline = 4,
    fsStrikeOut = 8,
};

// A font as the settings file describes it; the Qt layer turns it into a QFont.
struct FontSpec
{
    int Charset = 1;
    TColor Color = 0;
    int Height = 0;
    std::string Name;
    int Size = 0;
    unsigned Style = 0; // FontStyleBits
};

// Where the services live; hand-editable, kept across saves.
struct ServiceHosts
{
    std::string HostAFeed;     // A's Forecastfox feed
    std::string HostAWeb;      // A's web site (the hourly page)
    std::string HostWFeed;     // the XOAP feed
    std::string HostG;         // the G site
    std::string HostASearch;   // A's city search
    std::string HostWSearch;   // W's city search
    std::string XoapPartnerId; // ten decimal digits
    std::string XoapKey;       // sixteen lower-case hexadecimal digits
};

// A host name, an IPv4 address or a bracketed IPv6 address, with an optional ":port" of
// 1..65535; nothing else (no user info, path, query or blank).
bool IsServiceHost(std::string_view text);

// The local weather service's default address; a real deployment edits [Services].
inline constexpr const char* kDefaultServiceHost = "127.0.0.1:8765";

// [Warnings]: official warnings and rain soon. Older files lack the section and read as the
// defaults; older programs skip it as they skip any section they do not know.
struct WarningSettings
{
    bool On = true;      // ask for warnings and tell them
    int LowestLevel = 2; // 1 minor .. 4 extreme: what is told, shown in the strip and marked
    bool IconMark = true;
    bool RainSoon = false;
    int RainAheadMinutes = 60;
    // What was told already, one line per warning, and the last rain told, in the words of
    // the warnings core; kept so that a restart never tells the same again.
    std::vector<std::string> Told;
    std::string RainTold;
};

inline constexpr int kMinRainAheadMinutes = 15;
inline constexpr int kMaxRainAheadMinutes = 120;

// Every value of data.ini. Defaults are those of a missing key.
struct Settings
{
    // [Settings]
    std::string Metric = "1";
    int RefreshPeriod = 30;
    int RefreshTempPeriod = 30;
    bool RefreshOnStart = false;
    int LastSite = 0;
    int LastCity = -1;
    int ShowDays = 3;
    std::string Language = "english.lng";
    std::string PicturePack = "Stardock Icon";
    bool FirstRun = true;

    // [Proxy]
    bool UseProxy = false;
    std::string ProxyUserName;
    std::string ProxyServer;
    int ProxyPort = 0;
    std::string ProxyPassword; // clear text in memory, scrambled in the file
    bool ProxyBasic = false;

    // [Icon]
    TColor IconTextColor = kIconTextColor;
    TColor IconBackColor = kIconBackColor;
    FontSpec IconFont{1, kIconTextColor, -8, "Small Fonts", 6, fsBold};

    // [Hint]
    TColor HintTextColor = kHintTextColor;
    TColor HintBackColor = kHintBackColor;
    TColor HintTopColor1 = kHintTopColor1;
    TColor HintTopColor2 = kHintTopColor2;
    FontSpec HintFont{1, kHintTextColor, -11, "Tahoma", 8, 0};

    // [Services]
    ServiceHosts Services = DefaultServiceHosts();
    // Host values that were not a host and port, by key, as the file held them: the default
    // is used instead, and a save writes the user's text back unchanged.
    std::vector<std::pair<std::string, std::string>> IgnoredServiceTexts;

    // [Warnings]
    WarningSettings Warnings;

    static ServiceHosts DefaultServiceHosts();
};

// How the user's locale shapes the file: the decimal separator of date-times,
// whether a missing Metric means metric, and the language file a missing Language names.
struct LocaleFacts
{
    char DecimalSeparator = '.';
    bool MetricSystem = true;
    std::string LanguageFile = "english.lng";
};

} // namespace nimbrel
