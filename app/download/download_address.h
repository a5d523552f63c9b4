#pragma once

#include "cities/settings/settings.h"

#include <optional>
#include <string>

namespace nimbrel {

enum class DownloadKind
{
    Daily,
    Current,
    Hourly,
};

enum class ServiceProfile
{
    A,
    W,
    G,
};

// Where a download goes, which headers it sends and what proves its answer complete.
struct DownloadTarget
{
    std::string Url;
    ServiceProfile Profile = ServiceProfile::W;
    std::string EndMarker; // empty: no marker looked for
};

struct DownloadAddressInput
{
    std::string Site;
    std::string Link;
    DownloadKind Kind = DownloadKind::Daily;
    std::string Metric;            // the setting: "1" metric
    std::string Day = "0";         // hourly only
    std::string Hour = "0";        // hourly only
    int CurrentHour = 0;           // hour of the local time, for W's hour count
    std::string XoapPartnerSuffix; // "&prod=xoap&par=...&key=..."
};

// nullopt for a site code other than "A", "W" and "G" (compared exactly).
std::optional<DownloadTarget> BuildDownloadTarget(const DownloadAddressInput& in,
                                                  const ServiceHosts& hosts);

// The weather service's own answers for a city, at the host of the city's forecasts:
// "/nimbrel/warnings?link=...&lang=..." (lang left out when empty) and "/nimbrel/soon?link=...".
// nullopt for a site code other than "A", "W" and "G".
std::optional<std::string> WarningsAddress(const std::string& site, const std::string& link,
                                           const std::string& language,
                                           const ServiceHosts& hosts);
std::optional<std::string> RainSoonAddress(const std::string& site, const std::string& link,
                                           const ServiceHosts& hosts);

// Hours asked of service W: min(48, max(8, 24 day + hour - currentHour + 6)).
int XoapHourCount(int day, int hour, int currentHour);

// A city's Link comes from a service's answer or a hand-edited data.ini, so it is encoded
// before it goes into an address: everything but letters, digits and "-._~" becomes %XX.
// A links are stored already encoded, so with keepEncoded their valid "%XX" and "|" stay.
std::string EncodeLink(const std::string& link, bool keepEncoded);

// The address as Error.log may show it: the value of W's "key" parameter is the service's
// secret and is replaced by "*" (its length is not shown either).
std::string AddressForLog(const std::string& url);

} // namespace nimbrel
