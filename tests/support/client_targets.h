#pragma once

#include "app/download/download_address.h"
#include "cities/city_search.h"
#include "cities/settings/settings.h"

#include <string>
#include <string_view>

namespace nimbrel::test {

// Path and query of a program's address, the part the service answers.
inline std::string PathOf(const std::string& url)
{
    return url.substr(url.find('/', std::string("http://").size()));
}

// What the program sends for a download, made by its own address builder; day, hour and the
// hour of the request's moment count for hourly downloads only.
inline std::string ClientTarget(const char* site, const std::string& link, DownloadKind kind,
                                const char* metric, int day = 0, int hour = 0, int currentHour = 0)
{
    const ServiceHosts hosts = Settings::DefaultServiceHosts();
    DownloadAddressInput in;
    in.Site = site;
    in.Link = link;
    in.Kind = kind;
    in.Metric = metric;
    in.Day = std::to_string(day);
    in.Hour = std::to_string(hour);
    in.CurrentHour = currentHour;
    in.XoapPartnerSuffix = MakeXoapPartnerSuffix(hosts.XoapPartnerId, hosts.XoapKey);
    return PathOf(BuildDownloadTarget(in, hosts)->Url);
}

// What the program sends when the user searches for `typed`.
inline std::string SearchTarget(const std::string& site, std::string_view typed)
{
    return PathOf(*CitySearchUrl(site, typed, Settings::DefaultServiceHosts()));
}

} // namespace nimbrel::test
