#include "cities/settings/settings_file.h"

#include "base/value_escaping.h"
#include "cities/settings/coding.h"

#include <algorithm>
#include <cstdint>
#include <sys/stat.h>

namespace nimbrel {

namespace {

constexpr std::string_view kSettings = "Settings";
constexpr std::string_view kProxy = "Proxy";
constexpr std::string_view kIcon = "Icon";
constexpr std::string_view kHint = "Hint";
constexpr std::string_view kServices = "Services";
constexpr std::string_view kWarnings = "Warnings";
// Told lines beyond this many are not read: each is one warning, and a year of storms makes
// a few hundred at most.
constexpr int kMaxToldLines = 2000;
constexpr std::string_view kCities = "Cities";
constexpr std::string_view kCityPrefix = "City";
constexpr std::string_view kCityInfos = "CityInfos";
constexpr std::string_view kCityInfoPrefix = "CityInfo";

struct StyleWord
{
    unsigned Bit;
    std::string_view Word;
};
constexpr StyleWord kStyleWords[] = {
    {fsBold, "fsBold"},
    {fsItalic, "fsItalic"},
    {fsUnderline, "fsUnderline"},
    {fsStrikeOut, "fsStrikeOut"},
};

// The service keys in file order, with their place in ServiceHosts.
struct ServiceKey
{
    std::string_view Key;
    std::string ServiceHosts::*Field;
    bool IsHost; // goes into an address as its host part
};
constexpr ServiceKey kServiceKeys[] = {
    {"HostAFeed", &ServiceHosts::HostAFeed, true},
    {"HostAWeb", &ServiceHosts::HostAWeb, true},
    {"HostWFeed", &ServiceHosts::HostWFeed, true},
    {"HostG", &ServiceHosts::HostG, true},
    {"HostASearch", &ServiceHosts::HostASearch, true},
    {"HostWSearch", &ServiceHosts::HostWSearch, true},
    {"XoapPartnerId", &ServiceHosts::XoapPartnerId, false},
    {"XoapKey", &ServiceHosts::XoapKey, false},
};

const std::string* IgnoredServiceText(const Settings& settings, std::string_view key)
{
    for (const auto& [ignoredKey, text] : settings.IgnoredServiceTexts)
        if (ignoredKey == key)
            return &text;
    return nullptr;
}

std::string RecordSection(std::string_view prefix, std::size_t index)
{
    std::string name(prefix);
    name += std::to_string(index);
    return name;
}

void AddNote(std::vector<std::string>* notes, std::string note)
{
    if (notes != nullptr)
        notes->push_back(std::move(note));
}

// An integer outside [low, high] reads as the default, as an unreadable one does.
int ReadIntegerInRange(const IniFile& ini, std::string_view section, std::string_view key,
                       int defaultValue, int low, int high, std::vector<std::string>* notes)
{
    const int value = ini.ReadInteger(section, key, defaultValue);
    if (value >= low && value <= high)
        return value;
    AddNote(notes, "[" + std::string(section) + "] " + std::string(key) + "=" +
                       std::to_string(value) + " is outside " + std::to_string(low) + ".." +
                       std::to_string(high) + "; the default " + std::to_string(defaultValue) +
                       " is used");
    return defaultValue;
}

// Colours are stored as the signed 32-bit number of their bit pattern.
TColor ReadColor(const IniFile& ini, std::string_view section, std::string_view key,
                 TColor defaultValue)
{
    return static_cast<TColor>(
        ini.ReadInteger(section, key, static_cast<std::int32_t>(defaultValue)));
}

void WriteColor(IniFile& ini, std::string_view section, std::string_view key, TColor value)
{
    ini.WriteInteger(section, key, static_cast<std::int32_t>(value));
}

// The order matters to the Qt layer, which applies the size after the height (so the size
// decides); here the fields are simply filled.
void ReadFont(const IniFile& ini, std::string_view section, TColor color, const FontSpec& defaults,
              FontSpec& font, std::vector<std::string>* notes)
{
    const int charset = ini.ReadInteger(section, "FontCharset", defaults.Charset);
    font.Charset = charset >= 0 && charset <= 255 ? charset : defaults.Charset;
    font.Color = color;
    font.Height = ini.ReadInteger(section, "FontHeight", defaults.Height);
    font.Name = ini.ReadString(section, "FontName", defaults.Name);
    font.Size = ReadIntegerInRange(ini, section, "FontSize", defaults.Size, kMinFontPoints,
                                   kMaxFontPoints, notes);
}

void WriteFont(IniFile& ini, std::string_view section, const FontSpec& font)
{
    ini.WriteInteger(section, "FontCharset", font.Charset);
    ini.WriteInteger(section, "FontHeight", font.Height);
    ini.WriteString(section, "FontName", font.Name);
    ini.WriteInteger(section, "FontSize", font.Size);
}

// Reads "<prefix><index>" as an index, without leading zeros, below kMaxRecordCount.
bool RecordIndex(std::string_view name, std::string_view prefix, std::size_t& index)
{
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 5)
        return false;
    if (!SameName(name.substr(0, prefix.size()), prefix))
        return false;
    const std::string_view digits = name.substr(prefix.size());
    if (digits.size() > 1 && digits.front() == '0')
        return false;
    index = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return false;
        index = index * 10 + static_cast<std::size_t>(c - '0');
    }
    return index < static_cast<std::size_t>(kMaxRecordCount);
}

// Missing sections and keys give empty texts and zero times, as a new record has.
void ReadCity(const IniFile& ini, const std::string& section, TCityInfo& city)
{
    if (!ini.SectionExists(section))
        return;
    city.City = ini.ReadString(section, "City", "");
    city.Boundary = ini.ReadString(section, "Boundary", "");
    city.Link = ini.ReadString(section, "Link", "");
    city.Site = ini.ReadString(section, "Site", "");
    if (const std::string* xml = ini.Find(section, "XML"))
        city.XML = UnescapeValue(*xml);
}

void ReadCityInfo(const IniFile& ini, const std::string& section, char decimalSeparator,
                  TCityInfo& city)
{
    if (!ini.SectionExists(section))
        return;
    ReadCity(ini, section, city);
    if (const std::string* hourly = ini.Find(section, "Hourly1"))
        city.Hourly1 = UnescapeValue(*hourly);
    if (const std::string* hourly = ini.Find(section, "Hourly2"))
        city.Hourly2 = UnescapeValue(*hourly);
    city.HourlyDay = ini.ReadString(section, "HourlyDay", "");
    city.HourlyFromHour = ini.ReadString(section, "HourlyFromHour", "");
    city.HourlyNow = ini.ReadDateTime(section, "HourlyNow", decimalSeparator);
    city.XMLNow = ini.ReadDateTime(section, "XMLNow", decimalSeparator);
    city.Metric = ini.ReadString(section, "Metric", "");
}

void WriteCity(IniFile& ini, const std::string& section, const TCityInfo& city)
{
    ini.WriteString(section, "City", city.City);
    ini.WriteString(section, "Boundary", city.Boundary);
    ini.WriteString(section, "Link", city.Link);
    ini.WriteString(section, "Site", city.Site);
    ini.WriteString(section, "XML", EscapeValue(city.XML));
}

void WriteCityInfo(IniFile& ini, const std::string& section, char decimalSeparator,
                   const TCityInfo& city)
{
    WriteCity(ini, section, city);
    ini.WriteString(section, "Hourly1", EscapeValue(city.Hourly1));
    ini.WriteString(section, "Hourly2", EscapeValue(city.Hourly2));
    ini.WriteString(section, "HourlyDay", city.HourlyDay);
    ini.WriteString(section, "HourlyFromHour", city.HourlyFromHour);
    ini.WriteDateTime(section, "HourlyNow", city.HourlyNow, decimalSeparator);
    ini.WriteDateTime(section, "XMLNow", city.XMLNow, decimalSeparator);
    ini.WriteString(section, "Metric", city.Metric);
}

void ReadWarnings(const IniFile& ini, WarningSettings& w, std::vector<std::string>* notes)
{
    const WarningSettings defaults;
    w.On = ini.ReadBool(kWarnings, "Warnings", defaults.On);
    w.LowestLevel =
        ReadIntegerInRange(ini, kWarnings, "LowestLevel", defaults.LowestLevel, 1, 4, notes);
    w.IconMark = ini.ReadBool(kWarnings, "IconMark", defaults.IconMark);
    w.RainSoon = ini.ReadBool(kWarnings, "RainSoon", defaults.RainSoon);
    w.RainAheadMinutes = ReadIntegerInRange(ini, kWarnings, "RainAhead", defaults.RainAheadMinutes,
                                            kMinRainAheadMinutes, kMaxRainAheadMinutes, notes);
    w.Told.clear();
    const int count = std::min(ini.ReadInteger(kWarnings, "ToldCount", 0), kMaxToldLines);
    for (int i = 0; i < count; ++i)
        if (const std::string* line = ini.Find(kWarnings, "Told" + std::to_string(i)))
            w.Told.push_back(*line);
    w.RainTold = ini.ReadString(kWarnings, "RainTold", "");
}

void WriteWarnings(IniFile& ini, const WarningSettings& w)
{
    ini.WriteBool(kWarnings, "Warnings", w.On);
    ini.WriteInteger(kWarnings, "LowestLevel", w.LowestLevel);
    ini.WriteBool(kWarnings, "IconMark", w.IconMark);
    ini.WriteBool(kWarnings, "RainSoon", w.RainSoon);
    ini.WriteInteger(kWarnings, "RainAhead", w.RainAheadMinutes);
    ini.WriteInteger(kWarnings, "ToldCount", static_cast<long long>(w.Told.size()));
    for (std::size_t i = 0; i < w.Told.size(); ++i)
        ini.WriteString(kWarnings, "Told" + std::to_string(i), w.Told[i]);
    ini.WriteString(kWarnings, "RainTold", w.RainTold);
}

} // namespace

std::string FontStyleToText(unsigned style)
{
    std::string text;
    for (const StyleWord& word : kStyleWords) {
        if (style & word.Bit) {
            text += word.Word;
            text += ',';
        }
    }
    return text;
}

unsigned FontStyleFromText(std::string_view text)
{
    unsigned style = 0;
    for (const StyleWord& word : kStyleWords)
        if (text.find(word.Word) != std::string_view::npos)
            style |= word.Bit;
    return style;
}

std::vector<std::size_t> StoredRecordIndexes(const IniFile& ini, std::string_view countSection,
                                             std::string_view recordPrefix)
{
    std::vector<std::size_t> indexes;
    const int count = ini.ReadInteger(countSection, "Count", 0);
    if (count == 0)
        return indexes;
    for (const std::string& name : ini.SectionNames()) {
        std::size_t index = 0;
        if (RecordIndex(name, recordPrefix, index) &&
            (count < 0 || index < static_cast<std::size_t>(count)))
            indexes.push_back(index);
    }
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

void ReadSettings(const IniFile& ini, const LocaleFacts& locale, Settings& settings,
                  CityList& cities, CityList& cityInfos, std::vector<std::string>* notes)
{
    const Settings defaults;
    Settings& s = settings;

    s.Metric = ini.ReadString(kSettings, "Metric", locale.MetricSystem ? "1" : "0");
    s.RefreshPeriod = ReadIntegerInRange(ini, kSettings, "RefreshPeriod", defaults.RefreshPeriod,
                                         kMinRefreshMinutes, kMaxRefreshMinutes, notes);
    s.RefreshTempPeriod =
        ReadIntegerInRange(ini, kSettings, "RefreshTempPeriod", defaults.RefreshTempPeriod,
                           kMinRefreshMinutes, kMaxRefreshMinutes, notes);
    s.RefreshOnStart = ini.ReadBool(kSettings, "RefreshOnStart", defaults.RefreshOnStart);
    s.LastSite = ini.ReadInteger(kSettings, "LastSite", defaults.LastSite);
    s.LastCity = ini.ReadInteger(kSettings, "LastCity", defaults.LastCity);
    s.ShowDays = ini.ReadInteger(kSettings, "ShowDays", defaults.ShowDays);
    s.Language = ini.ReadString(kSettings, "Language", locale.LanguageFile);
    s.PicturePack = ini.ReadString(kSettings, "PicturePack", defaults.PicturePack);
    s.FirstRun = ini.ReadBool(kSettings, "FirstRun", defaults.FirstRun);

    s.UseProxy = ini.ReadBool(kProxy, "UseProxy", defaults.UseProxy);
    s.ProxyUserName = ini.ReadString(kProxy, "ProxyUserName", defaults.ProxyUserName);
    s.ProxyServer = ini.ReadString(kProxy, "ProxyServer", defaults.ProxyServer);
    s.ProxyPort = ini.ReadInteger(kProxy, "ProxyPort", defaults.ProxyPort);
    const std::string* password = ini.Find(kProxy, "ProxyPassword");
    s.ProxyPassword = password ? PasswordFromFileValue(*password) : defaults.ProxyPassword;
    s.ProxyBasic = ini.ReadBool(kProxy, "ProxyBasic", defaults.ProxyBasic);

    s.IconTextColor = ReadColor(ini, kIcon, "TextColor", defaults.IconTextColor);
    s.IconBackColor = ReadColor(ini, kIcon, "BackColor", defaults.IconBackColor);
    ReadFont(ini, kIcon, s.IconTextColor, defaults.IconFont, s.IconFont, notes);
    const std::string* style = ini.Find(kIcon, "FontStyle");
    s.IconFont.Style = style ? FontStyleFromText(*style) : unsigned{fsBold};

    s.HintTextColor = ReadColor(ini, kHint, "TextColor", defaults.HintTextColor);
    s.HintBackColor = ReadColor(ini, kHint, "BackColor", defaults.HintBackColor);
    s.HintTopColor1 = ReadColor(ini, kHint, "TopColor1", defaults.HintTopColor1);
    s.HintTopColor2 = ReadColor(ini, kHint, "TopColor2", defaults.HintTopColor2);
    ReadFont(ini, kHint, s.HintTextColor, defaults.HintFont, s.HintFont, notes);
    s.HintFont.Style = 0;

    // A host goes into every address as it is, so anything more than a host and a port
    // (user info, a path, a query) would send requests elsewhere. Such a text is kept for the
    // file, as the user wrote it, while the default is used.
    s.IgnoredServiceTexts.clear();
    for (const ServiceKey& key : kServiceKeys) {
        const std::string& defaultValue = defaults.Services.*key.Field;
        std::string value = ini.ReadString(kServices, key.Key, defaultValue);
        if (key.IsHost && !IsServiceHost(value)) {
            AddNote(notes, "[Services] " + std::string(key.Key) + "=" + value +
                               " is not a host name or address with an optional port; " +
                               defaultValue + " is used");
            s.IgnoredServiceTexts.emplace_back(key.Key, std::move(value));
            value = defaultValue;
        }
        s.Services.*key.Field = std::move(value);
    }

    ReadWarnings(ini, s.Warnings, notes);

    cities.Clear();
    for (const std::size_t index : StoredRecordIndexes(ini, kCities, kCityPrefix))
        ReadCity(ini, RecordSection(kCityPrefix, index), cities.AppendNew());

    cityInfos.Clear();
    for (const std::size_t index : StoredRecordIndexes(ini, kCityInfos, kCityInfoPrefix))
        ReadCityInfo(ini, RecordSection(kCityInfoPrefix, index), locale.DecimalSeparator,
                     cityInfos.AppendNew());
}

IniFile WriteSettings(const LocaleFacts& locale, const Settings& settings, const CityList& cities,
                      const CityList& cityInfos)
{
    const Settings& s = settings;
    IniFile ini;

    ini.WriteString(kSettings, "Metric", s.Metric);
    ini.WriteInteger(kSettings, "RefreshPeriod", s.RefreshPeriod);
    ini.WriteInteger(kSettings, "RefreshTempPeriod", s.RefreshTempPeriod);
    ini.WriteBool(kSettings, "RefreshOnStart", s.RefreshOnStart);
    ini.WriteInteger(kSettings, "LastSite", s.LastSite);
    ini.WriteInteger(kSettings, "LastCity", s.LastCity);
    ini.WriteInteger(kSettings, "ShowDays", s.ShowDays);
    ini.WriteString(kSettings, "Language", s.Language);
    ini.WriteString(kSettings, "PicturePack", s.PicturePack);
    ini.WriteBool(kSettings, "FirstRun", s.FirstRun);

    ini.WriteBool(kProxy, "UseProxy", s.UseProxy);
    ini.WriteString(kProxy, "ProxyUserName", s.ProxyUserName);
    ini.WriteString(kProxy, "ProxyServer", s.ProxyServer);
    ini.WriteInteger(kProxy, "ProxyPort", s.ProxyPort);
    ini.WriteString(kProxy, "ProxyPassword", PasswordToFileValue(s.ProxyPassword));
    ini.WriteBool(kProxy, "ProxyBasic", s.ProxyBasic);

    WriteColor(ini, kIcon, "TextColor", s.IconTextColor);
    WriteColor(ini, kIcon, "BackColor", s.IconBackColor);
    WriteFont(ini, kIcon, s.IconFont);
    ini.WriteString(kIcon, "FontStyle", FontStyleToText(s.IconFont.Style));

    WriteColor(ini, kHint, "TextColor", s.HintTextColor);
    WriteColor(ini, kHint, "BackColor", s.HintBackColor);
    WriteColor(ini, kHint, "TopColor1", s.HintTopColor1);
    WriteColor(ini, kHint, "TopColor2", s.HintTopColor2);
    WriteFont(ini, kHint, s.HintFont);

    const ServiceHosts defaultHosts = Settings::DefaultServiceHosts();
    for (const ServiceKey& key : kServiceKeys) {
        const std::string& value = s.Services.*key.Field;
        const std::string* ignored = IgnoredServiceText(s, key.Key);
        ini.WriteString(kServices, key.Key,
                        ignored && value == defaultHosts.*key.Field ? *ignored : value);
    }

    WriteWarnings(ini, s.Warnings);

    ini.WriteInteger(kCities, "Count", static_cast<long long>(cities.Count()));
    for (std::size_t i = 0; i < cities.Count(); ++i)
        WriteCity(ini, RecordSection(kCityPrefix, i), cities[i]);

    ini.WriteInteger(kCityInfos, "Count", static_cast<long long>(cityInfos.Count()));
    for (std::size_t i = 0; i < cityInfos.Count(); ++i)
        WriteCityInfo(ini, RecordSection(kCityInfoPrefix, i), locale.DecimalSeparator,
                      cityInfos[i]);
    return ini;
}

bool IsFirstRunFile(const IniFile& ini)
{
    if (!ini.ReadBool(kSettings, "FirstRun", Settings{}.FirstRun))
        return false;
    for (const std::string& name : ini.SectionNames()) {
        std::size_t index = 0;
        if (SameName(name, kCityInfos) || SameName(name, kCities) ||
            RecordIndex(name, kCityInfoPrefix, index) || RecordIndex(name, kCityPrefix, index))
            return false;
    }
    return true;
}

SettingsLoadResult LoadSettings(const std::string& path, const LocaleFacts& locale,
                                Settings& settings, CityList& cities, CityList& cityInfos)
{
    SettingsLoadResult result;
    IniFile ini;
    std::string bytes;
    bool wasUtf16 = false;
    const FileResult read = ini.Load(path, &bytes, &wasUtf16);
    ReadSettings(ini, locale, settings, cities, cityInfos, &result.Notes);
    result.FirstRunFile = read && IsFirstRunFile(ini);
    if (!read) {
        result.Ok = false;
        result.FileKept = true;
        result.Message =
            "Settings not loaded, defaults used, and the file is kept as it is: " + read.Message;
        return result;
    }
    // One written before saves were private: the user's alone from now on.
    struct stat mode
    {
    };
    if (::stat(path.c_str(), &mode) == 0 && S_ISREG(mode.st_mode) && (mode.st_mode & 077) != 0)
        ::chmod(path.c_str(), mode.st_mode & 0700);
    if (wasUtf16)
        result.Notes.push_back("\"" + path +
                               "\" was UTF-16 text; it is written back as 8-bit text");
    // A file already in written form (the usual case) would be rewritten byte for byte.
    const std::string writeBack = ini.Serialize();
    if (writeBack == bytes && !bytes.empty())
        return result;
    // The user's alone: it may hold the scrambled proxy password.
    const FileResult written = WriteFileAtomically(path, writeBack, 0600, 0700);
    if (!written) {
        result.Ok = false;
        result.Message = "Settings loaded but not written back: " + written.Message;
    }
    return result;
}

FileResult SaveSettings(const std::string& path, const LocaleFacts& locale,
                        const Settings& settings, const CityList& cities, const CityList& cityInfos)
{
    const FileResult result = WriteSettings(locale, settings, cities, cityInfos).Save(path);
    if (!result)
        return FileResult::Failure("Settings not saved: " + result.Message);
    return result;
}

FileResult SaveSettingsAndFree(const std::string& path, const LocaleFacts& locale,
                               const Settings& settings, CityList& cities, CityList& cityInfos)
{
    FileResult result = SaveSettings(path, locale, settings, cities, cityInfos);
    cities.Clear();
    cityInfos.Clear();
    return result;
}

} // namespace nimbrel
