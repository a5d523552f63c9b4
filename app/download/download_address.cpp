#include "app/download/download_address.h"

#include "base/url_encoding.h"

#include <algorithm>

namespace nimbrel {

namespace {
int DecimalOrZero(const std::string& text)
{
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || value > 100000)
            return value;
        value = value * 10 + (c - '0');
    }
    return value;
}
} // namespace

std::string EncodeLink(const std::string& link, bool keepEncoded)
{
    return keepEncoded ? PercentEncode(link, "|", KeepEscapes::Yes) : PercentEncode(link);
}

int XoapHourCount(int day, int hour, int currentHour)
{
    return std::min(48, std::max(8, 24 * day + hour - currentHour + 6));
}

std::optional<DownloadTarget> BuildDownloadTarget(const DownloadAddressInput& in,
                                                  const ServiceHosts& hosts)
{
    DownloadTarget target;
    if (in.Site == "A") {
        const std::string link = EncodeLink(in.Link, true);
        target.Profile = ServiceProfile::A;
        if (in.Kind == DownloadKind::Hourly) {
            target.Url = "http://" + hosts.HostAWeb +
                         "/world-forecast-hourly.asp?partner=accuweather&myadc=0&traveler=0&"
                         "locCode=" +
                         link + "&hbhday=" + in.Day + "&hbhhour=" + in.Hour +
                         "&metric=" + in.Metric;
            target.EndMarker = "OAS_AD(adPosRight)";
        } else {
            target.Url = "http://" + hosts.HostAFeed +
                         "/adcbin/forecastfox/weather_data.asp?location=" + link +
                         "&metric=" + in.Metric + "&partner=forecastfox&forcerecache=6179";
            if (in.Kind == DownloadKind::Daily)
                target.EndMarker = "</forecast>";
        }
        return target;
    }
    if (in.Site == "W") {
        const std::string link = EncodeLink(in.Link, false);
        const std::string units = in.Metric == "1" ? "&unit=m" : "&unit=s";
        target.Profile = ServiceProfile::W;
        std::string query;
        switch (in.Kind) {
        case DownloadKind::Daily:
            query = "?cc=*&dayf=9";
            target.EndMarker = "</weather>";
            break;
        case DownloadKind::Current:
            query = "?cc=*";
            break;
        case DownloadKind::Hourly:
            query = "?hbhf=" + std::to_string(XoapHourCount(
                                   DecimalOrZero(in.Day), DecimalOrZero(in.Hour), in.CurrentHour));
            target.EndMarker = "</weather>";
            break;
        }
        target.Url = "http://" + hosts.HostWFeed + "/weather/local/" + link + query + units +
                     in.XoapPartnerSuffix;
        return target;
    }
    if (in.Site == "G") {
        target.Profile = ServiceProfile::G;
        target.Url = "http://" + hosts.HostG + "/mtowns/" + EncodeLink(in.Link, false) + ".htm";
        if (in.Kind != DownloadKind::Current)
            target.EndMarker = "</forecast>";
        return target;
    }
    return std::nullopt;
}

namespace {
// The link goes in as the forecast requests send it, so the service finds the same place.
std::optional<std::string> ServiceAddress(const std::string& site, const std::string& link,
                                          const ServiceHosts& hosts, const char* path)
{
    const std::string* host = site == "A"   ? &hosts.HostAFeed
                              : site == "W" ? &hosts.HostWFeed
                              : site == "G" ? &hosts.HostG
                                            : nullptr;
    if (!host)
        return std::nullopt;
    return "http://" + *host + path + "?link=" + EncodeLink(link, site == "A");
}
} // namespace

std::optional<std::string> WarningsAddress(const std::string& site, const std::string& link,
                                           const std::string& language,
                                           const ServiceHosts& hosts)
{
    std::optional<std::string> url = ServiceAddress(site, link, hosts, "/nimbrel/warnings");
    if (url && !language.empty())
        *url += "&lang=" + EncodeLink(language, false);
    return url;
}

std::optional<std::string> RainSoonAddress(const std::string& site, const std::string& link,
                                           const ServiceHosts& hosts)
{
    return ServiceAddress(site, link, hosts, "/nimbrel/soon");
}

std::string AddressForLog(const std::string& url)
{
    std::string out = url;
    const std::size_t query = out.find('?');
    if (query == std::string::npos)
        return out;
    std::size_t pos = query;
    while (pos < out.size()) {
        const std::size_t start = pos + 1;
        if (out.compare(start, 4, "key=") == 0) {
            const std::size_t value = start + 4;
            const std::size_t end = out.find('&', value);
            out.replace(value, (end == std::string::npos ? out.size() : end) - value, "*");
        }
        pos = out.find('&', start);
        if (pos == std::string::npos)
            break;
    }
    return out;
}

} // namespace nimbrel
