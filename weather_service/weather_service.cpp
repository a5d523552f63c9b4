#include "weather_service.h"

#include "forecastfox_writer.h"
#include "g_page_writer.h"
#include "live_source.h"
#include "warnings_demo.h"
#include "warnings_source.h"
#include "xoap_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace nimbrel::service {

namespace {

constexpr std::string_view kWPrefix = "/weather/local/";
constexpr std::string_view kWSearchPath = "/search/search";
constexpr std::string_view kADailyPath = "/adcbin/forecastfox/weather_data.asp";
constexpr std::string_view kASearchPath = "/adcbin/forecastfox/locate_city.asp";
constexpr std::string_view kAHourlyPath = "/world-forecast-hourly.asp";
constexpr std::string_view kGPrefix = "/mtowns/";
constexpr std::string_view kGSuffix = ".htm";
constexpr std::string_view kWarningsPath = "/nimbrel/warnings";
constexpr std::string_view kSoonPath = "/nimbrel/soon";
// The program's first city and "find my place": the one place for a time zone or a position,
// answered as W's search answers, so the program reads it with the search's reader.
constexpr std::string_view kPlacePath = "/nimbrel/place";
// A position farther than this from every city of the gazetteer has no nearest place.
constexpr double kNearestPlaceLimitKm = 300;

const char* const kXml = "text/xml; charset=utf-8";
const char* const kHtml = "text/html; charset=utf-8";
const char* const kJson = "application/json; charset=utf-8";

struct KindInfo
{
    EndpointKind kind;
    const char* name;
    const char* marker;
};

const KindInfo kKinds[] = {
    {EndpointKind::WDaily, "w-daily", "</weather>"},
    {EndpointKind::WCurrent, "w-current", "</weather>"},
    {EndpointKind::WHourly, "w-hourly", "</weather>"},
    {EndpointKind::ADaily, "a-daily", "</forecast>"},
    {EndpointKind::AHourly, "a-hourly", "OAS_AD(adPosRight)"},
    {EndpointKind::G, "g", "</forecast>"},
    {EndpointKind::WSearch, "w-search", "</search>"},
    {EndpointKind::ASearch, "a-search", "</citylist>"},
    // The end of the last member of each (members are written in name order, one a line).
    {EndpointKind::Warnings, "warnings", "]\n}"},
    {EndpointKind::Soon, "soon", "\"threshold_mm_h\":"},
};

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A whole decimal number, or nothing.
std::optional<int> parseCount(const std::string& text)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool allOf(std::string_view text, std::string_view allowed, std::size_t length)
{
    return text.size() == length && text.find_first_not_of(allowed) == std::string_view::npos;
}

ServiceReply reply(EndpointKind kind, int status, const char* type, std::string body)
{
    ServiceReply r;
    r.kind = kind;
    r.status = status;
    r.contentType = type;
    r.body = std::move(body);
    return r;
}

// A strong validator of the body: FNV-1a, 64 bits.
std::string entityTag(const std::string& body)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : body) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    char tag[24];
    std::snprintf(tag, sizeof tag, "\"%016llx\"", static_cast<unsigned long long>(h));
    return tag;
}

// A live answer: the document with how long it stays true, or the one-line reason there is
// none. `notFound` is the address's own answer for an unknown place.
ServiceReply liveReply(EndpointKind kind, const char* type, const LiveAnswer& live,
                       const std::string& notFound)
{
    if (live.status == 200) {
        ServiceReply r = reply(kind, 200, type, live.body);
        r.headers.emplace_back("Cache-Control", "max-age=" + std::to_string(live.maxAgeSeconds));
        r.headers.emplace_back("ETag", entityTag(r.body));
        return r;
    }
    if (live.status == 404 && !notFound.empty())
        return reply(kind, 404, type, notFound);
    // One line, whatever an upstream put into its own reason.
    std::string line = live.reason;
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    ServiceReply r = reply(kind, live.status, "text/plain; charset=utf-8", line + "\n");
    r.headers.emplace_back("Cache-Control", "no-store");
    return r;
}

// Great-circle distance in kilometres.
double distanceKm(double lat1, double lon1, double lat2, double lon2)
{
    constexpr double kRadians = 3.14159265358979323846 / 180;
    constexpr double kEarthRadiusKm = 6371;
    const double dLat = (lat2 - lat1) * kRadians;
    const double dLon = (lon2 - lon1) * kRadians;
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1 * kRadians) * std::cos(lat2 * kRadians) * std::sin(dLon / 2) *
                         std::sin(dLon / 2);
    return 2 * kEarthRadiusKm * std::asin(std::min(1.0, std::sqrt(a)));
}

const GazetteerCity* nearestCity(const Gazetteer& gazetteer, double lat, double lon)
{
    const GazetteerCity* nearest = nullptr;
    double best = kNearestPlaceLimitKm;
    for (const GazetteerCity& city : gazetteer.cities()) {
        const double d = distanceKm(lat, lon, city.latitude, city.longitude);
        if (d <= best) {
            best = d;
            nearest = &city;
        }
    }
    return nearest;
}

// A whole decimal number with an optional fraction within [-limit, limit], or nothing.
std::optional<double> parseDegrees(const std::string& text, double limit)
{
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
        !(value >= -limit && value <= limit))
        return std::nullopt;
    return value;
}

} // namespace

const char* kindName(EndpointKind kind)
{
    for (const auto& info : kKinds) {
        if (info.kind == kind)
            return info.name;
    }
    return "";
}

std::optional<EndpointKind> kindFromName(std::string_view name)
{
    for (const auto& info : kKinds) {
        if (name == info.name)
            return info.kind;
    }
    return std::nullopt;
}

const char* endMarker(EndpointKind kind)
{
    for (const auto& info : kKinds) {
        if (info.kind == kind)
            return info.marker;
    }
    return "";
}

WeatherService::WeatherService(const Gazetteer& gazetteer, const ServiceClock& clock)
    : m_gazetteer(gazetteer), m_clock(clock)
{
}

std::optional<EndpointKind> WeatherService::classify(const RequestTarget& target)
{
    const std::string& path = target.path;
    if (startsWith(path, kWPrefix) && path.size() > kWPrefix.size()) {
        if (target.has("hbhf"))
            return EndpointKind::WHourly;
        if (target.has("dayf"))
            return EndpointKind::WDaily;
        return EndpointKind::WCurrent;
    }
    if (path == kWSearchPath)
        return EndpointKind::WSearch;
    if (path == kADailyPath)
        return EndpointKind::ADaily;
    if (path == kASearchPath)
        return EndpointKind::ASearch;
    if (path == kAHourlyPath)
        return EndpointKind::AHourly;
    if (path == kWarningsPath)
        return EndpointKind::Warnings;
    if (path == kSoonPath)
        return EndpointKind::Soon;
    if (startsWith(path, kGPrefix) && endsWith(path, kGSuffix) &&
        path.size() > kGPrefix.size() + kGSuffix.size())
        return EndpointKind::G;
    return std::nullopt;
}

ServiceReply WeatherService::answer(std::string_view target) const
{
    return answer(RequestTarget::parse(target));
}

ServiceReply WeatherService::answer(const RequestTarget& target) const
{
    if (target.path == kPlacePath)
        return answerPlace(target);
    const auto kind = classify(target);
    if (!kind)
        return ServiceReply{};
    switch (*kind) {
    case EndpointKind::WDaily:
    case EndpointKind::WCurrent:
    case EndpointKind::WHourly:
        return answerW(target, *kind);
    case EndpointKind::ADaily:
        return answerADaily(target);
    case EndpointKind::AHourly:
        return answerAHourly(target);
    case EndpointKind::G:
        return answerG(target);
    case EndpointKind::WSearch:
        return answerWSearch(target);
    case EndpointKind::ASearch:
        return answerASearch(target);
    case EndpointKind::Warnings:
    case EndpointKind::Soon:
        return answerWarnings(target, *kind);
    }
    return ServiceReply{};
}

ServiceReply WeatherService::answerW(const RequestTarget& target, EndpointKind kind) const
{
    // The feed serves licensees only: every request names the product, partner id and key.
    if (target.value("prod") != "xoap" || !allOf(target.value("par"), "0123456789", 10) ||
        !allOf(target.value("key"), "0123456789abcdef", 16))
        return reply(kind, 401, kXml, xoapErrorDocument(100, "Invalid partner id or license key."));

    const std::string id = target.path.substr(kWPrefix.size());
    const GazetteerCity* city = m_gazetteer.findW(id);
    if (!city && !m_live)
        return reply(kind, 404, kXml, xoapErrorDocument(2, "Invalid location provided."));

    XoapRequest request;
    request.metric = target.value("unit") == "m";
    request.currentConditions = target.has("cc");
    if (target.has("dayf")) {
        const auto days = parseCount(target.value("dayf"));
        if (!days || *days < 1 || *days > 10)
            return reply(kind, 400, kXml, xoapErrorDocument(1, "dayf must be 1 to 10."));
        request.forecastDays = *days;
    }
    if (target.has("hbhf")) {
        const auto hours = parseCount(target.value("hbhf"));
        if (!hours || *hours < 1)
            return reply(kind, 400, kXml, xoapErrorDocument(1, "hbhf must be a number of hours."));
        // The feed has two days of hours at most and gives that much to a larger request.
        request.hours = std::min(*hours, 48);
    }
    if (m_live)
        return liveReply(kind, kXml, m_live->wDocument(id, request),
                         xoapErrorDocument(2, "Invalid location provided."));
    return reply(kind, 200, kXml, xoapLocalDocument(*city, m_clock.now(), request));
}

ServiceReply WeatherService::answerADaily(const RequestTarget& target) const
{
    if (m_live)
        return liveReply(
            EndpointKind::ADaily, kXml,
            m_live->aDaily(target.value("location"), target.value("metric") == "1"),
            forecastfoxFailureDocument("Location not found: " + target.value("location")));
    const GazetteerCity* city = m_gazetteer.findA(target.value("location"));
    if (!city)
        return reply(EndpointKind::ADaily, 404, kXml,
                     forecastfoxFailureDocument("Location not found: " + target.value("location")));
    return reply(EndpointKind::ADaily, 200, kXml,
                 forecastfoxDailyDocument(*city, m_clock.now(), target.value("metric") == "1"));
}

ServiceReply WeatherService::answerAHourly(const RequestTarget& target) const
{
    const GazetteerCity* city = m_gazetteer.findA(target.value("locCode"));
    if (!city && !m_live)
        return reply(EndpointKind::AHourly, 404, kHtml,
                     "<html><body><h1>Location not found</h1></body></html>\r\n");
    const auto day = parseCount(target.has("hbhday") ? target.value("hbhday") : "0");
    const auto hour = parseCount(target.has("hbhhour") ? target.value("hbhhour") : "0");
    if (!day || !hour || *day < 0 || *day > 14 || *hour < 0 || *hour > 23)
        return reply(
            EndpointKind::AHourly, 400, kHtml,
            "<html><body><h1>hbhday must be 0 to 14 and hbhhour 0 to 23</h1></body></html>\r\n");
    if (m_live)
        return liveReply(
            EndpointKind::AHourly, kHtml,
            m_live->aHourly(target.value("locCode"), *day, *hour, target.value("metric") == "1"),
            "<html><body><h1>Location not found</h1></body></html>\r\n");
    return reply(
        EndpointKind::AHourly, 200, kHtml,
        forecastfoxHourlyPage(*city, m_clock.now(), *day, *hour, target.value("metric") == "1"));
}

ServiceReply WeatherService::answerG(const RequestTarget& target) const
{
    const std::string id =
        target.path.substr(kGPrefix.size(), target.path.size() - kGPrefix.size() - kGSuffix.size());
    if (m_live) {
        LiveAnswer none;
        none.status = 503;
        none.reason = "the live sources have no town pages of site G";
        return liveReply(EndpointKind::G, kHtml, none, "");
    }
    const GazetteerCity* city = m_gazetteer.findG(id);
    if (!city)
        return reply(EndpointKind::G, 404, kHtml,
                     "<html><body><h1>Город не найден</h1></body></html>\r\n");
    return reply(EndpointKind::G, 200, kHtml, gTownPage(*city, m_clock.now()));
}

ServiceReply WeatherService::answerWSearch(const RequestTarget& target) const
{
    if (m_live)
        return liveReply(EndpointKind::WSearch, kXml, m_live->wSearch(target.value("where")), "");
    return reply(EndpointKind::WSearch, 200, kXml,
                 xoapSearchAnswer(m_gazetteer.search(target.value("where"))));
}

ServiceReply WeatherService::answerASearch(const RequestTarget& target) const
{
    if (m_live)
        return liveReply(EndpointKind::ASearch, kXml, m_live->aSearch(target.value("location")),
                         "");
    return reply(EndpointKind::ASearch, 200, kXml,
                 forecastfoxSearchAnswer(m_gazetteer.search(target.value("location"))));
}

ServiceReply WeatherService::answerWarnings(const RequestTarget& target, EndpointKind kind) const
{
    const std::string link = target.value("link");
    const bool warnings = kind == EndpointKind::Warnings;
    LiveAnswer answer;
    if (m_warnings) {
        answer = warnings ? m_warnings->warnings(link, target.value("lang"))
                          : m_warnings->rainSoon(link);
    } else if (m_live) {
        answer.status = 503;
        answer.reason = "no warning sources are set up";
    } else {
        answer = warnings ? demoWarnings(m_gazetteer, m_clock.now(), link, target.value("lang"))
                          : demoRainSoon(m_gazetteer, m_clock.now(), link);
    }
    if (answer.status == 404)
        answer.reason = "unknown place " + link;
    ServiceReply r = liveReply(kind, kJson, answer, "");
    if (r.status != 200)
        r.contentType = "text/plain; charset=utf-8";
    return r;
}

ServiceReply WeatherService::answerPlace(const RequestTarget& target) const
{
    const GazetteerCity* city = nullptr;
    if (target.has("zone")) {
        city = cityOfZone(target.value("zone"));
    } else if (target.has("lat") && target.has("lon")) {
        const auto lat = parseDegrees(target.value("lat"), 90);
        const auto lon = parseDegrees(target.value("lon"), 180);
        if (!lat || !lon)
            return reply(EndpointKind::WSearch, 400, "text/plain; charset=utf-8",
                         "lat must be -90 to 90 and lon -180 to 180\n");
        city = nearestCity(m_gazetteer, *lat, *lon);
    } else {
        return reply(EndpointKind::WSearch, 400, "text/plain; charset=utf-8",
                     "zone, or lat and lon, wanted\n");
    }
    // No place is an answer too, an empty list: the program then looks no further.
    std::vector<const GazetteerCity*> found;
    if (city)
        found.push_back(city);
    ServiceReply r = reply(EndpointKind::WSearch, 200, kXml, xoapSearchAnswer(found));
    // Not one of the documents whose faults tests switch.
    r.kind.reset();
    return r;
}

const GazetteerCity* WeatherService::cityOfZone(const std::string& zone) const
{
    // The zone's own place when the gazetteer has it: "Europe/Berlin" -> Berlin.
    const std::size_t slash = zone.rfind('/');
    if (slash == std::string::npos || slash + 1 == zone.size())
        return nullptr;
    std::string name = zone.substr(slash + 1);
    std::replace(name.begin(), name.end(), '_', ' ');
    for (const GazetteerCity* city : m_gazetteer.search(name, 10)) {
        if (city->name == name)
            return city;
        for (const std::string& alias : city->aliases)
            if (alias == name)
                return city;
    }
    // Else the first city of the gazetteer in that zone: "America/Kentucky/Louisville" has its
    // city under another name, "Asia/Shanghai" stands for Beijing too.
    return m_gazetteer.findByZone(zone);
}

} // namespace nimbrel::service
