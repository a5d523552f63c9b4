#include "cities/city_search.h"

#include "base/text.h"
#include "base/url_encoding.h"

#include <cmath>
#include <cstdlib>

namespace nimbrel {

namespace {

// The answers are taken apart by byte positions counted from 1, with 0 for "not found"
// (base/text.h), which keeps the arithmetic safe for any value it produces.

std::string_view Rest(std::string_view text, TPos start)
{
    return CopyView(text, start, static_cast<TPos>(text.size()));
}

} // namespace

std::string EncodeALink(std::string_view code)
{
    return PercentEncode(code, "|");
}

std::optional<std::string> CitySearchUrl(const std::string& site, std::string_view typed,
                                         const ServiceHosts& hosts)
{
    const std::string text = PercentEncode(TrimBlanks(typed));
    if (site == "A")
        return "http://" + hosts.HostASearch +
               "/adcbin/forecastfox/locate_city.asp?location=" + text +
               "&partner=forecastfox&forcerecache=6179";
    if (site == "W")
        return "http://" + hosts.HostWSearch + "/search/search?where=" + text;
    return std::nullopt;
}

std::string ZonePlaceUrl(const ServiceHosts& hosts, std::string_view zone)
{
    return "http://" + hosts.HostWSearch + "/nimbrel/place?zone=" + PercentEncode(zone);
}

namespace {
// Two decimals with a point whatever the C locale says (the program's is the user's).
std::string Hundredths(double degrees)
{
    const long long hundredths = std::llround(degrees * 100);
    const unsigned long long whole = static_cast<unsigned long long>(std::llabs(hundredths));
    const unsigned long long fraction = whole % 100;
    return std::string(hundredths < 0 ? "-" : "") + std::to_string(whole / 100) +
           (fraction < 10 ? ".0" : ".") + std::to_string(fraction);
}
} // namespace

std::string PositionPlaceUrl(const ServiceHosts& hosts, double latitude, double longitude)
{
    return "http://" + hosts.HostWSearch + "/nimbrel/place?lat=" + Hundredths(latitude) +
           "&lon=" + Hundredths(longitude);
}

HttpProxy SearchProxy(const Settings& settings)
{
    HttpProxy proxy;
    if (settings.UseProxy) {
        proxy.Host = settings.ProxyServer;
        proxy.Port = settings.ProxyPort;
        proxy.UserName = settings.ProxyUserName;
        proxy.Password = settings.ProxyPassword;
        proxy.Basic = settings.ProxyBasic;
    }
    return proxy;
}

std::vector<FoundCity> ReadWSearchAnswer(std::string_view response)
{
    constexpr std::string_view kLoc = "<loc id=\"";
    std::vector<FoundCity> found;
    if (!PosFrom("<search", response) || !PosFrom("</search>", response) ||
        !PosFrom(kLoc, response))
        return found;
    std::string_view r = response;
    while (PosFrom(kLoc, r)) {
        FoundCity city;
        city.Site = "W";
        const TPos a = PosFrom(kLoc, r) + 9;
        const TPos b = PosFrom("\" ", r, a);
        city.Link = CopyView(r, a, b - a);
        const TPos c = PosFrom(">", r, b) + 1;
        const TPos d = PosFrom(",", r, c);
        city.City = CopyView(r, c, d - c);
        // The boundary starts after the comma and its blank.
        const TPos e = PosFrom("</loc>", r, d + 2);
        city.Boundary = CopyView(r, d + 2, e - d - 2);
        r = Rest(r, e + 6);
        found.push_back(std::move(city));
    }
    return found;
}

std::vector<FoundCity> ReadASearchAnswer(std::string_view response)
{
    std::vector<FoundCity> found;
    const TPos first = PosFrom("<location", response);
    const TPos end = PosFrom("</citylist>", response);
    if (!first || !end)
        return found;
    std::string_view r = CopyView(response, first, end - first);
    // The closing quotes are looked for from the start of the rest, which the previous
    // step has just cut to begin at the attribute.
    while (PosFrom("city=\"", r)) {
        FoundCity city;
        city.Site = "A";
        TPos a = PosFrom("city=\"", r) + 6;
        TPos b = PosFrom("\" ", r);
        city.City = CopyView(r, a, b - a);
        r = Rest(r, b + 2);

        a = PosFrom("state=\"", r) + 7;
        b = PosFrom("\" ", r);
        city.Boundary = CopyView(r, a, b - a);
        r = Rest(r, b + 2);

        a = PosFrom("location=\"", r) + 10;
        b = PosFrom("\"/", r);
        city.Link = EncodeALink(CopyView(r, a, b - a));
        r = Rest(r, b + 2);
        found.push_back(std::move(city));
    }
    return found;
}

std::vector<FoundCity> ReadSearchAnswer(const std::string& site, std::string_view response)
{
    if (site == "W")
        return ReadWSearchAnswer(response);
    if (site == "A")
        return ReadASearchAnswer(response);
    return {};
}

} // namespace nimbrel
