#include "live_source.h"

#include "document_text.h"
#include "forecastfox_writer.h"
#include "text_utils.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <unistd.h>

namespace nimbrel::service {

namespace {

using nlohmann::json;
using SteadyClock = std::chrono::steady_clock;

constexpr std::size_t kMaxPlaces = 500;
constexpr std::size_t kMaxForecasts = 1000;
constexpr int kSearchCount = 20;
// Without a Retry-After the first wait is a minute, doubling up to the forecast lifetime.
constexpr long kFirstBackoffSeconds = 60;
// A source that cannot be reached is left alone for a little while, so that a refresh of many
// places during an outage does not wait for each place's time-out.
constexpr long kUnreachableSeconds = 30;

std::string coordinatesKey(double latitude, double longitude)
{
    char key[64];
    std::snprintf(key, sizeof key, "%.4f,%.4f", latitude, longitude);
    return key;
}

bool isLiveLink(std::string_view link)
{
    const std::string_view digits =
        link.substr(std::min(link.size(), LiveSource::kLinkPrefix.size()));
    return link.substr(0, LiveSource::kLinkPrefix.size()) == LiveSource::kLinkPrefix &&
           !digits.empty() && digits.size() <= 12 &&
           digits.find_first_not_of("0123456789") == std::string_view::npos;
}

// Names go into documents whose readers cut at quotes, commas and angle brackets.
std::string plainName(std::string text)
{
    for (char& c : text) {
        if (c == '"' || c == '<' || c == '>' || c == ',' || c == '\r' || c == '\n' || c == '\t')
            c = c == ',' ? ' ' : '\'';
    }
    return text;
}

// A geocoding result: {"id", "name", "latitude", "longitude", "admin1", "country", ...}.
std::optional<std::pair<std::string, LivePlace>> placeFromResult(const json& r)
{
    if (!r.is_object() || !r.contains("id") || !r["id"].is_number_integer() ||
        !r.value("latitude", json()).is_number() || !r.value("longitude", json()).is_number() ||
        !r.value("name", json()).is_string())
        return std::nullopt;
    LivePlace p;
    p.name = plainName(r["name"].get<std::string>());
    p.latitude = r["latitude"].get<double>();
    p.longitude = r["longitude"].get<double>();
    p.country = plainName(r.value("country", std::string()));
    const std::string admin1 = plainName(r.value("admin1", std::string()));
    p.region = admin1.empty() || admin1 == p.name ? p.country
               : p.country.empty()                ? admin1
                                                  : admin1 + ", " + p.country;
    if (p.region.empty())
        p.region = r.value("country_code", std::string());
    return std::make_pair(
        std::string(LiveSource::kLinkPrefix) + std::to_string(r["id"].get<long long>()), p);
}

// What a source's failed answer says, in one line.
std::string whyUnanswered(const UpstreamAnswer& answer)
{
    return answer.status ? "HTTP " + std::to_string(answer.status) : answer.error;
}

GazetteerCity cityOf(const std::string& link, const LivePlace& place)
{
    GazetteerCity city;
    city.name = place.name;
    city.region = place.region;
    city.country = place.country;
    city.wId = link;
    city.aCode = link;
    city.latitude = place.latitude;
    city.longitude = place.longitude;
    return city;
}

LocalTime localNow(std::chrono::system_clock::time_point now, int utcOffsetSeconds)
{
    const long long seconds =
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count() +
        utcOffsetSeconds;
    const long long days = seconds / 86400 - (seconds % 86400 < 0);
    const long long second = seconds - days * 86400;
    LocalTime t = LocalTime::fromDays(static_cast<int>(days), static_cast<int>(second / 60));
    t.second = static_cast<int>(second % 60);
    return t;
}

// The sources' licence (CC BY 4.0) asks for their name and link beside the data.
std::string creditFor(const std::string& source)
{
    if (source == "MET Norway")
        return "Weather data by MET Norway https://www.met.no/ (CC BY 4.0)";
    return "Weather data by Open-Meteo.com https://open-meteo.com/ (CC BY 4.0)";
}

// A comment with the credit after the document's first line.
std::string withCredit(std::string body, const std::string& credit)
{
    const std::size_t lineEnd = body.find('\n');
    if (lineEnd != std::string::npos)
        body.insert(lineEnd + 1, "<!--" + credit + "-->\r\n");
    return body;
}

LiveAnswer failure(int status, std::string reason)
{
    LiveAnswer a;
    a.status = status;
    a.reason = std::move(reason);
    return a;
}

} // namespace

LiveOptions defaultLiveOptions()
{
    LiveOptions options;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/')
        options.cacheDir = std::string(xdg) + "/nimbrel";
    else if (const char* home = std::getenv("HOME"); home && *home)
        options.cacheDir = std::string(home) + "/.cache/nimbrel";
    // MET Norway wants the program and a way to reach whoever runs it.
    options.upstream.userAgent = "Nimbrel/1.5 nimbrel-weather-service";
    if (const char* contact = std::getenv("NIMBREL_CONTACT"); contact && *contact)
        options.upstream.userAgent += std::string(" (") + contact + ")";
    return options;
}

struct LiveSource::Entry
{
    std::shared_ptr<const LiveForecast> forecast;
    SteadyClock::time_point fetched{};
    bool busy = false;
    int waiters = 0;
    long generation = 0;
    std::string lastError;
    // MET Norway asks for conditional requests and no request before Expires.
    std::string metBody;
    std::string metLastModified;
    std::chrono::system_clock::time_point metExpires{};
};

LiveSource::LiveSource(const Gazetteer& gazetteer, LiveOptions options)
    : m_gazetteer(gazetteer), m_options(std::move(options)), m_upstream(m_options.upstream)
{
    loadPlaces();
}

LiveSource::~LiveSource() = default;

UpstreamAnswer LiveSource::get(const std::string& url, const std::vector<std::string>& headers)
{
    ++m_requests;
    return m_upstream.get(url, headers);
}

bool LiveSource::mayAsk(Backoff& backoff, const char* host, std::string& error)
{
    std::lock_guard lock(m_mutex);
    const auto left = backoff.until - SteadyClock::now();
    if (left <= SteadyClock::duration::zero())
        return true;
    error = std::string(host) + " asked to wait " +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(left).count() + 1) +
            " s more";
    return false;
}

void LiveSource::noteAnswer(Backoff& backoff, const UpstreamAnswer& answer)
{
    std::lock_guard lock(m_mutex);
    const bool throttled = answer.status == 429 || answer.status >= 500;
    if (!throttled && answer.status != 0) {
        backoff.failures = 0;
        return;
    }
    long wait = kUnreachableSeconds;
    if (throttled) {
        const long long asked = retryAfterSeconds(answer.retryAfter, m_options.now());
        const long longest = static_cast<long>(m_options.forecastLifetime.count());
        wait = asked >= 0
                   ? static_cast<long>(std::min<long long>(asked, 24 * 3600))
                   : std::min(longest, kFirstBackoffSeconds << std::min(backoff.failures, 8));
        ++backoff.failures;
    }
    backoff.until = SteadyClock::now() + std::chrono::seconds(wait);
}

void LiveSource::loadPlaces()
{
    if (m_options.cacheDir.empty())
        return;
    std::ifstream file(m_options.cacheDir + "/places.json");
    if (!file)
        return;
    const json doc = json::parse(file, nullptr, false);
    if (!doc.is_object() || !doc.value("places", json()).is_array())
        return; // a damaged file only costs requests
    for (const json& p : doc["places"]) {
        if (!p.is_object() || !p.value("link", json()).is_string() ||
            !isLiveLink(p["link"].get<std::string>()) || !p.value("latitude", json()).is_number() ||
            !p.value("longitude", json()).is_number())
            continue;
        LivePlace place;
        place.name = plainName(p.value("name", std::string()));
        place.region = plainName(p.value("region", std::string()));
        place.country = plainName(p.value("country", std::string()));
        place.latitude = p["latitude"].get<double>();
        place.longitude = p["longitude"].get<double>();
        if (p.value("utcOffsetSeconds", json()).is_number_integer())
            place.utcOffsetSeconds = p["utcOffsetSeconds"].get<int>();
        const std::string link = p["link"].get<std::string>();
        if (m_places.emplace(link, place).second)
            m_placeOrder.push_back(link);
    }
}

void LiveSource::savePlacesLocked()
{
    if (m_options.cacheDir.empty())
        return;
    json places = json::array();
    for (const std::string& link : m_placeOrder) {
        const LivePlace& p = m_places.at(link);
        json entry = {{"link", link},         {"name", p.name},         {"region", p.region},
                      {"country", p.country}, {"latitude", p.latitude}, {"longitude", p.longitude}};
        if (p.utcOffsetSeconds != INT_MIN)
            entry["utcOffsetSeconds"] = p.utcOffsetSeconds;
        places.push_back(entry);
    }
    std::error_code ec;
    std::filesystem::create_directories(m_options.cacheDir, ec);
    const std::string path = m_options.cacheDir + "/places.json";
    const std::string temp = path + ".tmp-" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << json{{"places", places}}.dump(1) << "\n";
        if (!out) {
            std::filesystem::remove(temp, ec);
            return; // the places are asked for again after a restart
        }
    }
    std::filesystem::rename(temp, path, ec);
}

void LiveSource::rememberPlaces(const std::vector<std::pair<std::string, LivePlace>>& places)
{
    std::lock_guard lock(m_mutex);
    bool changed = false;
    for (const auto& [link, place] : places) {
        auto it = m_places.find(link);
        if (it != m_places.end()) {
            const int offset = it->second.utcOffsetSeconds;
            changed |= it->second.name != place.name || it->second.region != place.region;
            it->second = place;
            if (place.utcOffsetSeconds == INT_MIN)
                it->second.utcOffsetSeconds = offset;
            continue;
        }
        m_places.emplace(link, place);
        m_placeOrder.push_back(link);
        changed = true;
    }
    while (m_placeOrder.size() > kMaxPlaces) {
        m_places.erase(m_placeOrder.front());
        m_placeOrder.erase(m_placeOrder.begin());
    }
    if (changed)
        savePlacesLocked();
}

LiveSource::Resolved LiveSource::resolve(const std::string& link)
{
    Resolved r;
    if (const GazetteerCity* c =
            m_gazetteer.findW(link) ? m_gazetteer.findW(link) : m_gazetteer.findA(link)) {
        LivePlace p;
        p.name = c->name;
        p.region = c->region;
        p.country = c->country;
        p.latitude = c->latitude;
        p.longitude = c->longitude;
        r.place = p;
        return r;
    }
    if (!isLiveLink(link)) {
        r.status = 404;
        r.reason = "unknown place " + link;
        return r;
    }
    {
        std::lock_guard lock(m_mutex);
        if (const auto it = m_places.find(link); it != m_places.end()) {
            r.place = it->second;
            return r;
        }
    }
    std::string error;
    if (!mayAsk(m_geocodingBackoff, "the geocoding service", error)) {
        r.status = 503;
        r.reason = error;
        return r;
    }
    const UpstreamAnswer answer =
        get(m_options.geocodingUrl + "/v1/get?id=" + link.substr(kLinkPrefix.size()) +
            "&language=en&format=json");
    noteAnswer(m_geocodingBackoff, answer);
    if (answer.status == 400 || answer.status == 404) {
        r.status = 404;
        r.reason = "unknown place " + link;
        return r;
    }
    if (answer.status != 200) {
        r.status = 503;
        r.reason = "the geocoding service did not answer: " + whyUnanswered(answer);
        return r;
    }
    const json doc = json::parse(answer.body, nullptr, false);
    auto found = placeFromResult(doc);
    if (!found || found->first != link) {
        r.status = 503;
        r.reason = "the geocoding service gave no usable place for " + link;
        return r;
    }
    rememberPlaces({*found});
    r.place = found->second;
    return r;
}

std::shared_ptr<const LiveForecast> LiveSource::fromOpenMeteo(const LivePlace& place,
                                                              std::string& error)
{
    if (!mayAsk(m_forecastBackoff, "Open-Meteo", error))
        return nullptr;
    const UpstreamAnswer answer = get(m_options.forecastUrl + "/v1/forecast?" +
                                      openMeteoForecastQuery(place.latitude, place.longitude));
    noteAnswer(m_forecastBackoff, answer);
    if (answer.status != 200) {
        error = "Open-Meteo: " + whyUnanswered(answer);
        if (answer.status == 400) {
            const json doc = json::parse(answer.body, nullptr, false);
            if (doc.is_object() && doc.value("reason", json()).is_string())
                error += " " + doc["reason"].get<std::string>();
        }
        return nullptr;
    }
    try {
        return std::make_shared<const LiveForecast>(parseOpenMeteoForecast(answer.body));
    } catch (const UpstreamFormatError& e) {
        error = std::string("Open-Meteo: unusable answer: ") + e.what();
        return nullptr;
    }
}

std::shared_ptr<const LiveForecast> LiveSource::fromMet(Entry& entry, const LivePlace& place,
                                                        std::string& error)
{
    // Without a known zone the nearest whole-hour zone of the longitude stands in.
    const int offset = place.utcOffsetSeconds != INT_MIN
                           ? place.utcOffsetSeconds
                           : static_cast<int>(std::lround(place.longitude / 15)) * 3600;
    std::string body;
    {
        std::lock_guard lock(m_mutex);
        if (!entry.metBody.empty() && m_options.now() < entry.metExpires)
            body = entry.metBody;
    }
    if (body.empty()) {
        if (!mayAsk(m_metBackoff, "MET Norway", error))
            return nullptr;
        char query[96];
        std::snprintf(query, sizeof query, "?lat=%.4f&lon=%.4f", place.latitude, place.longitude);
        std::vector<std::string> headers;
        {
            std::lock_guard lock(m_mutex);
            if (!entry.metLastModified.empty() && !entry.metBody.empty())
                headers.push_back("If-Modified-Since: " + entry.metLastModified);
        }
        const UpstreamAnswer answer =
            get(m_options.metUrl + "/weatherapi/locationforecast/2.0/compact" + query, headers);
        noteAnswer(m_metBackoff, answer);
        std::lock_guard lock(m_mutex);
        if (answer.status == 304 && !entry.metBody.empty()) {
            body = entry.metBody;
        } else if (answer.status == 200 || answer.status == 203) {
            body = answer.body;
            entry.metBody = answer.body;
            entry.metLastModified = answer.lastModified;
        } else {
            error = "MET Norway: " + whyUnanswered(answer);
            return nullptr;
        }
        if (const auto expires = parseHttpDate(answer.expires))
            entry.metExpires = *expires;
    }
    try {
        return std::make_shared<const LiveForecast>(parseMetForecast(body, offset));
    } catch (const UpstreamFormatError& e) {
        error = std::string("MET Norway: unusable answer: ") + e.what();
        std::lock_guard lock(m_mutex);
        entry.metBody.clear();
        return nullptr;
    }
}

LiveSource::Forecast LiveSource::fetch(Entry& entry, const LivePlace& place)
{
    Forecast f;
    std::string openMeteoError, metError;
    f.forecast = fromOpenMeteo(place, openMeteoError);
    if (!f.forecast)
        f.forecast = fromMet(entry, place, metError);
    if (!f.forecast)
        f.error = "no weather source answered: " + openMeteoError + "; " + metError;
    return f;
}

LiveSource::Forecast LiveSource::forecast(const std::string& link, const LivePlace& place)
{
    const std::string key = coordinatesKey(place.latitude, place.longitude);
    const auto fresh = [this](const Entry& e) {
        return e.forecast && SteadyClock::now() - e.fetched < m_options.forecastLifetime;
    };
    const auto answer = [this](const Entry& e) {
        Forecast f;
        f.forecast = e.forecast;
        const auto age =
            std::chrono::duration_cast<std::chrono::seconds>(SteadyClock::now() - e.fetched);
        f.maxAgeSeconds =
            std::max<long>(0, static_cast<long>((m_options.forecastLifetime - age).count()));
        return f;
    };

    std::unique_lock lock(m_mutex);
    if (m_entries.size() >= kMaxForecasts && !m_entries.count(key)) {
        // Forget forecasts past their time that nobody is fetching or waiting for.
        std::erase_if(m_entries, [&](const auto& item) {
            return !item.second->busy && item.second->waiters == 0 && !fresh(*item.second);
        });
    }
    auto& slot = m_entries[key];
    if (!slot)
        slot = std::make_unique<Entry>();
    Entry& entry = *slot;
    if (fresh(entry))
        return answer(entry);
    if (entry.busy) {
        // Someone is fetching this place: its answer is ours too.
        const long generation = entry.generation;
        ++entry.waiters;
        m_fetched.wait(lock, [&] { return entry.generation != generation; });
        --entry.waiters;
        if (fresh(entry))
            return answer(entry);
        Forecast f;
        f.error = entry.lastError;
        return f;
    }
    entry.busy = true;
    lock.unlock();

    Forecast f = fetch(entry, place);

    lock.lock();
    entry.busy = false;
    ++entry.generation;
    if (f.forecast) {
        entry.forecast = f.forecast;
        entry.fetched = SteadyClock::now();
        entry.lastError.clear();
        f = answer(entry);
    } else {
        entry.lastError = f.error;
    }
    lock.unlock();
    m_fetched.notify_all();

    // The zone of a live link is kept, so MET Norway's UTC times can be placed later.
    if (f.forecast && f.forecast->source == "Open-Meteo" && isLiveLink(link) &&
        place.utcOffsetSeconds != f.forecast->utcOffsetSeconds) {
        LivePlace updated = place;
        updated.utcOffsetSeconds = f.forecast->utcOffsetSeconds;
        rememberPlaces({{link, updated}});
    }
    return f;
}

template <typename Document>
LiveAnswer LiveSource::document(const std::string& link, Document write)
{
    const Resolved r = resolve(link);
    if (!r.place)
        return failure(r.status, r.reason);
    const Forecast f = forecast(link, *r.place);
    if (!f.forecast)
        return failure(503, f.error);
    LiveAnswer a;
    const LiveWeather weather(*f.forecast);
    a.body = write(cityOf(link, *r.place), weather,
                   localNow(m_options.now(), f.forecast->utcOffsetSeconds),
                   creditFor(f.forecast->source));
    a.maxAgeSeconds = f.maxAgeSeconds;
    a.sources.push_back(f.forecast->source);
    return a;
}

LiveAnswer LiveSource::wDocument(const std::string& id, const XoapRequest& request)
{
    return document(id, [&](const GazetteerCity& city, const WeatherData& weather,
                            const LocalTime& now, const std::string& credit) {
        return xoapLocalDocument(city, weather, now, request, credit);
    });
}

LiveAnswer LiveSource::aDaily(const std::string& code, bool metric)
{
    return document(code, [&](const GazetteerCity& city, const WeatherData& weather,
                              const LocalTime& now, const std::string& credit) {
        return withCredit(forecastfoxDailyDocument(city, weather, now, metric), credit);
    });
}

LiveAnswer LiveSource::aHourly(const std::string& code, int day, int hour, bool metric)
{
    return document(code, [&](const GazetteerCity& city, const WeatherData& weather,
                              const LocalTime& now, const std::string& credit) {
        return withCredit(forecastfoxHourlyPage(city, weather, now, day, hour, metric), credit);
    });
}

std::optional<std::vector<std::pair<std::string, LivePlace>>>
LiveSource::search(const std::string& text, std::string& error)
{
    std::vector<std::pair<std::string, LivePlace>> places;
    // The program sends search text in its 8-bit code page.
    const std::string name = utf8FromLatin1IfNeeded(text);
    // The geocoding service finds nothing for less than two letters.
    if (name.size() < 2)
        return places;
    if (!mayAsk(m_geocodingBackoff, "the geocoding service", error))
        return std::nullopt;
    const UpstreamAnswer answer =
        get(m_options.geocodingUrl + "/v1/search?name=" + encodeQueryValue(name) +
            "&count=" + std::to_string(kSearchCount) + "&language=en&format=json");
    noteAnswer(m_geocodingBackoff, answer);
    if (answer.status != 200) {
        error = "the geocoding service did not answer: " + whyUnanswered(answer);
        return std::nullopt;
    }
    const json doc = json::parse(answer.body, nullptr, false);
    if (!doc.is_object()) {
        error = "the geocoding service gave an unusable answer";
        return std::nullopt;
    }
    if (const auto results = doc.find("results"); results != doc.end() && results->is_array()) {
        for (const json& r : *results) {
            if (auto found = placeFromResult(r))
                places.push_back(std::move(*found));
        }
    }
    rememberPlaces(places);
    return places;
}

LiveAnswer LiveSource::wSearch(const std::string& text)
{
    return searchAnswer(text, xoapSearchAnswer);
}

LiveAnswer LiveSource::aSearch(const std::string& text)
{
    return searchAnswer(text, forecastfoxSearchAnswer);
}

LiveAnswer LiveSource::searchAnswer(const std::string& text, SearchWriter write)
{
    std::string error;
    const auto places = search(text, error);
    if (!places)
        return failure(503, error);
    std::vector<GazetteerCity> cities;
    for (const auto& [link, place] : *places)
        cities.push_back(cityOf(link, place));
    std::vector<const GazetteerCity*> pointers;
    for (const GazetteerCity& c : cities)
        pointers.push_back(&c);
    LiveAnswer a;
    a.body = write(pointers);
    a.maxAgeSeconds = 24 * 3600;
    return a;
}

} // namespace nimbrel::service
