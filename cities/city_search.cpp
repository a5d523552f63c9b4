#include "cities/city_search.h"

namespace nimbrel {

namespace {

// The answers are taken apart by character positions counted from 1, with 0 for "not
// found"; these two keep that arithmetic safe for any value it produces.

// Position of `what` in `text` at or after `from` (a start below 1 counts as 1), or 0.
long long Find(std::string_view text, std::string_view what, long long from = 1)
{
    if (from < 1)
        from = 1;
    if (from > static_cast<long long>(text.size()))
        return 0;
    const std::size_t at = text.find(what, static_cast<std::size_t>(from - 1));
    return at == std::string_view::npos ? 0 : static_cast<long long>(at) + 1;
}

// Up to `count` characters from position `start`; a start below 1 counts as 1, a negative
// count as 0, and the copy stops at the end of the text.
std::string_view Copy(std::string_view text, long long start, long long count)
{
    if (start < 1)
        start = 1;
    if (count <= 0 || start > static_cast<long long>(text.size()))
        return {};
    return text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count));
}

std::string_view Rest(std::string_view text, long long start)
{
    return Copy(text, start, static_cast<long long>(text.size()));
}

bool Kept(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
           c == '_' || c == '.' || c == '?' || c == '=' || c == '&' || c == '|' || c == '*';
}

} // namespace

std::string UrlEncode(std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (Kept(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string TrimBlanks(std::string_view bytes)
{
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!bytes.empty() && blank(bytes.front()))
        bytes.remove_prefix(1);
    while (!bytes.empty() && blank(bytes.back()))
        bytes.remove_suffix(1);
    return std::string(bytes);
}

std::optional<std::string> CitySearchUrl(const std::string& site, std::string_view typed,
                                         const ServiceHosts& hosts)
{
    const std::string text = UrlEncode(TrimBlanks(typed));
    if (site == "A")
        return "http://" + hosts.HostASearch +
               "/adcbin/forecastfox/locate_city.asp?location=" + text +
               "&partner=forecastfox&forcerecache=6179";
    if (site == "W")
        return "http://" + hosts.HostWSearch + "/search/search?where=" + text;
    return std::nullopt;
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
    if (!Find(response, "<search") || !Find(response, "</search>") || !Find(response, kLoc))
        return found;
    std::string_view r = response;
    while (Find(r, kLoc)) {
        FoundCity city;
        city.Site = "W";
        const long long a = Find(r, kLoc) + 9;
        const long long b = Find(r, "\" ", a);
        city.Link = Copy(r, a, b - a);
        const long long c = Find(r, ">", b) + 1;
        const long long d = Find(r, ",", c);
        city.City = Copy(r, c, d - c);
        // The boundary starts after the comma and its blank.
        const long long e = Find(r, "</loc>", d + 2);
        city.Boundary = Copy(r, d + 2, e - d - 2);
        r = Rest(r, e + 6);
        found.push_back(std::move(city));
    }
    return found;
}

std::vector<FoundCity> ReadASearchAnswer(std::string_view response)
{
    std::vector<FoundCity> found;
    const long long first = Find(response, "<location");
    const long long end = Find(response, "</citylist>");
    if (!first || !end)
        return found;
    std::string_view r = Copy(response, first, end - first);
    // The closing quotes are looked for from the start of the rest, which the previous
    // step has just cut to begin at the attribute.
    while (Find(r, "city=\"")) {
        FoundCity city;
        city.Site = "A";
        long long a = Find(r, "city=\"") + 6;
        long long b = Find(r, "\" ");
        city.City = Copy(r, a, b - a);
        r = Rest(r, b + 2);

        a = Find(r, "state=\"") + 7;
        b = Find(r, "\" ");
        city.Boundary = Copy(r, a, b - a);
        r = Rest(r, b + 2);

        a = Find(r, "location=\"") + 10;
        b = Find(r, "\"/");
        city.Link = UrlEncode(Copy(r, a, b - a));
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
