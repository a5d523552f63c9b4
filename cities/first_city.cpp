#include "cities/first_city.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace nimbrel {

namespace {

// The areas of the time zone database whose zones are named after a place. Others hold
// offsets (Etc), old country-wide aliases (US, Canada, Brazil...) or rules (SystemV).
constexpr std::array<std::string_view, 10> kPlaceAreas = {
    "Africa",   "America",   "Antarctica", "Arctic", "Asia",
    "Atlantic", "Australia", "Europe",     "Indian", "Pacific",
};

bool IsNameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '+';
}

// "Area/Place" or "Area/Sub/Place", or a single name such as "UTC": elements of letters,
// digits, '_', '-' and '+', none empty, "." or "..".
bool IsZoneName(std::string_view name)
{
    if (name.empty() || name.size() > 255)
        return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t slash = std::min(name.find('/', start), name.size());
        const std::string_view element = name.substr(start, slash - start);
        if (element.empty())
            return false;
        for (const char c : element)
            if (!IsNameCharacter(c))
                return false;
        start = slash + 1;
    }
    return true;
}

// A POSIX rule names its standard time by three or more letters followed by an offset, or
// by a <...> quoted name; a zone name of one element never carries a digit after letters
// except the Etc-style "GMT+3", which names no place either.
bool LooksLikePosixRule(std::string_view value)
{
    if (!value.empty() && value.front() == '<')
        return true;
    if (value.find('/') != std::string_view::npos)
        return value.find(',') != std::string_view::npos;
    for (const char c : value)
        if ((c >= '0' && c <= '9') || c == ',')
            return true;
    return false;
}

std::string_view Trim(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::optional<std::string> AsZone(std::string_view name)
{
    if (!IsZoneName(name))
        return std::nullopt;
    return std::string(name);
}

} // namespace

std::optional<std::string> ZoneFromLinkTarget(std::string_view target)
{
    constexpr std::string_view kFolder = "zoneinfo/";
    const std::size_t at = target.rfind(kFolder);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view zone = target.substr(at + kFolder.size());
    // The leap-second and POSIX copies of the database keep the same names below them.
    for (const std::string_view copy : {std::string_view("posix/"), std::string_view("right/")})
        if (zone.substr(0, copy.size()) == copy)
            zone.remove_prefix(copy.size());
    return AsZone(zone);
}

std::optional<std::string> ZoneFromTzValue(std::string_view value)
{
    if (!value.empty() && value.front() == ':')
        value.remove_prefix(1);
    if (value.empty())
        return std::nullopt;
    if (value.front() == '/')
        return ZoneFromLinkTarget(value);
    if (LooksLikePosixRule(value))
        return std::nullopt;
    return AsZone(value);
}

std::optional<std::string> ZoneFromTimezoneText(std::string_view text)
{
    const std::size_t end = text.find('\n');
    return AsZone(Trim(text.substr(0, end)));
}

namespace {

// The zone of a link such as /etc/localtime; nullopt for a link to nowhere, which leaves the
// system on UTC whatever name it carries, or for a file that is no link.
std::optional<std::string> ZoneOfLink(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path link(path);
    if (!fs::is_symlink(link, error) || !fs::exists(link, error))
        return std::nullopt;
    const fs::path target = fs::read_symlink(link, error);
    if (error)
        return std::nullopt;
    return ZoneFromLinkTarget(target.string());
}

} // namespace

std::optional<std::string> SystemZone(const ZoneSources& sources)
{
    // A TZ the person set decides, even one naming no place: the clocks follow it, not the
    // system's files. An empty one is taken as unset, as it is mostly left so by accident.
    std::string_view tz = sources.TzVariable ? std::string_view(*sources.TzVariable) : "";
    if (!tz.empty() && tz.front() == ':')
        tz.remove_prefix(1);
    if (!tz.empty()) {
        if (tz.front() == '/' && !ZoneFromLinkTarget(tz))
            return ZoneOfLink(std::string(tz)); // such as ":/etc/localtime"
        return ZoneFromTzValue(tz);
    }
    if (auto zone = ZoneOfLink(sources.LocaltimeLink))
        return zone;
    std::ifstream file(sources.TimezoneFile, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string text(1024, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    return ZoneFromTimezoneText(text);
}

std::optional<std::string> ZoneCityName(std::string_view zone)
{
    if (!IsZoneName(zone))
        return std::nullopt;
    const std::size_t slash = zone.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const std::string_view area = zone.substr(0, slash);
    bool placeArea = false;
    for (const std::string_view known : kPlaceAreas)
        placeArea = placeArea || area == known;
    if (!placeArea)
        return std::nullopt;
    std::string city(zone.substr(zone.rfind('/') + 1));
    for (char& c : city)
        if (c == '_')
            c = ' ';
    // Names of offsets or of no place at all ("GMT+3" under an area would be a hand-made
    // link) carry digits; real places never do.
    if (city.find_first_of("0123456789+") != std::string::npos)
        return std::nullopt;
    return city;
}

} // namespace nimbrel
