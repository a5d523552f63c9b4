#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nimbrel {

// Where the system keeps its time zone: the TZ variable (unset: nullopt), the link that
// /etc/localtime is, and the file /etc/timezone. Tests point the paths elsewhere.
struct ZoneSources
{
    std::optional<std::string> TzVariable;
    std::string LocaltimeLink = "/etc/localtime";
    std::string TimezoneFile = "/etc/timezone";
};

// The zone a TZ value names: "Europe/Berlin", ":Europe/Berlin" or a path into a zoneinfo
// folder. POSIX rules ("EST5EDT", "CET-1CEST,M3.5.0,M10.5.0/3"), an empty value and anything
// that is not a zone name give nullopt.
std::optional<std::string> ZoneFromTzValue(std::string_view value);
// The zone of a link target such as "/usr/share/zoneinfo/Europe/Berlin" or
// "../usr/share/zoneinfo/posix/Europe/Berlin"; nullopt when it leads into no zoneinfo folder.
std::optional<std::string> ZoneFromLinkTarget(std::string_view target);
// The zone of /etc/timezone's text: its first line, trimmed.
std::optional<std::string> ZoneFromTimezoneText(std::string_view text);

// The system's zone: a TZ that is set decides (a POSIX rule there names no zone); unset or
// empty, /etc/localtime's link when it leads to an existing file, else /etc/timezone.
// nullopt when nothing names a zone.
std::optional<std::string> SystemZone(const ZoneSources& sources);

// The city a zone is named after, as a person would type it: "Europe/Berlin" -> "Berlin",
// "America/Argentina/Buenos_Aires" -> "Buenos Aires". Only zones of the geographic areas
// name a city; "UTC", "Etc/GMT+3", "US/Eastern" or "EST5EDT" give nullopt.
std::optional<std::string> ZoneCityName(std::string_view zone);

} // namespace nimbrel
