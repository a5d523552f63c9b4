#include "live_source.h"

#include "document_text.h"
#include "forecastfox_writer.h"
#include "text_utils.h"

#include "base/atomic_file.h"
#include "base/url_encoding.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sys/stat.h>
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

// A two-letter ISO 3166 code such as "US", or empty.
std::string countryCode(const json& v)
{
    if (!v.is_string())
        return {};
    const std::string code = v.get<std::string>();
    return code.size() == 2 && std::isupper(static_cast<unsigned char>(code[0])) &&
                   std::isupper(static_cast<unsigned char>(code[1]))
               ? code
               : std::string();
}

std::string stringOr(const json& object, const char* name)
{
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A geocoding result: {"id", "name", "latitude", "longitude", "admin1", "country",
// "country_code", "timezone", ...}; fields it leaves out stay empty, nothing stands in for them.
std::optional<std::pair<std::string, LivePlace>> placeFromResult(const json& r)
{
    if (!r.is_object())
        return std::nullopt;
    const auto id = r.find("id");
    const auto latitude = r.find("latitude");
    const auto longitude = r.find("longitude");
    if (id == r.end() || !id->is_number_integer() || latitude == r.end() ||
        !latitude->is_number() || longitude == r.end() || !longitude->is_number() ||
        stringOr(r, "name").empty())
        return std::nullopt;
    LivePlace p;
    p.name = plainName(stringOr(r, "name"));
    p.latitude = latitude->get<double>();
    p.longitude = longitude->get<double>();
    if (!(std::fabs(p.latitude) <= 90 && std::fabs(p.longitude) <= 180))
        return std::nullopt;
    p.country = countryCode(r.value("country_code", json()));
    p.timeZone = stringOr(r, "timezone");
    // What the documents show after the name: "Bavaria, Germany", the country alone, or nothing.
    const std::string countryName = plainName(stringOr(r, "country"));
    const std::string admin1 = plainName(stringOr(r, "admin1"));
    p.region = admin1.empty() || admin1 == p.name ? countryName
               : countryName.empty()              ? admin1
                                                  : admin1 + ", " + countryName;
    for (const char* level : {"admin1", "admin2", "admin3", "admin4"}) {
        const std::string area = plainName(stringOr(r, level));
        if (!area.empty())
            p.areas.push_back(area);
    }
    return std::make_pair(
        std::string(LiveSource::kLinkPrefix) + std::to_string(id->get<long long>()), p);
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
    city.timeZone = place.timeZone;
    return city;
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
    options.note = [](const std::string& line) {
        std::cerr << "nimbrel-weather-service: " << line << std::endl;
    };
    return options;
}

struct LiveSource::Entry
{
    Flight flight;
    std::shared_ptr<const LiveForecast> forecast;
    SteadyClock::time_point fetched{};
    std::string lastError;
    // How old the upstream answer of the fetch under way is: one kept on disk by an earlier
    // run of the service is current for what is left of its lifetime only.
    std::chrono::seconds answerAge{0};
    // Sources whose last answer for this place held no forecast.
    Backoff openMeteoUnusable, metUnusable;
    // MET Norway asks for conditional requests and no request before Expires.
    std::string metBody;
    std::string metLastModified;
    std::chrono::system_clock::time_point metExpires{};
};

LiveSource::LiveSource(const Gazetteer& gazetteer, LiveOptions options)
    : m_gazetteer(gazetteer), m_options(std::move(options)), m_upstream(m_options.upstream),
      m_forecasts(m_mutex, kMaxForecasts)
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
    // A host that answered, even if the answer broke off or grew too large, is reachable: what
    // went wrong concerns that one answer (see noteUnusable), not every place.
    if (!throttled && (answer.status != 0 || answer.reached)) {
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

void LiveSource::noteUnusable(Backoff& placeBackoff)
{
    std::lock_guard lock(m_mutex);
    const long longest = static_cast<long>(m_options.forecastLifetime.count());
    const long wait = std::min(longest, kFirstBackoffSeconds << std::min(placeBackoff.failures, 8));
    ++placeBackoff.failures;
    placeBackoff.until = SteadyClock::now() + std::chrono::seconds(wait);
}

void LiveSource::note(const std::string& line) const
{
    if (m_options.note)
        m_options.note(line);
}

void LiveSource::loadPlaces()
{
    if (m_options.cacheDir.empty())
        return;
    const std::string path = m_options.cacheDir + "/places.json";
    // Never wait on a FIFO or read a device: only a regular file of a sensible size is read.
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0)
        return;
    if (!S_ISREG(st.st_mode) || st.st_size > 16 * 1024 * 1024) {
        note(path + " is not a regular file of at most 16 MiB; its places are asked for again");
        return;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    std::string text;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < 16 * 1024 * 1024;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    const json doc = json::parse(text, nullptr, false);
    const auto places = doc.is_object() ? doc.find("places") : doc.end();
    if (!doc.is_object() || places == doc.end() || !places->is_array()) {
        note(path + " holds no list of places; its places are asked for again");
        return; // a damaged file only costs requests
    }
    int refused = 0;
    std::string firstWhy;
    for (const json& p : *places) {
        // Each field read is checked for its type: a wrong one refuses that entry only.
        std::string why;
        if (!p.is_object())
            why = "an entry is not an object";
        else if (!p.contains("link") || !p["link"].is_string() ||
                 !isLiveLink(p["link"].get<std::string>()))
            why = "an entry has no link of ours";
        else if (!p.contains("latitude") || !p["latitude"].is_number() ||
                 !p.contains("longitude") || !p["longitude"].is_number() ||
                 !(std::fabs(p["latitude"].get<double>()) <= 90) ||
                 !(std::fabs(p["longitude"].get<double>()) <= 180))
            why = "an entry has no usable coordinates";
        else {
            for (const char* text : {"name", "region", "country", "timeZone"}) {
                if (p.contains(text) && !p[text].is_string())
                    why = std::string("an entry's ") + text + " is not a string";
            }
            if (p.contains("areas") && (!p["areas"].is_array() ||
                                        !std::all_of(p["areas"].begin(), p["areas"].end(),
                                                     [](const json& a) { return a.is_string(); })))
                why = "an entry's areas are not a list of names";
        }
        if (!why.empty()) {
            if (refused++ == 0)
                firstWhy = why;
            continue;
        }
        LivePlace place;
        place.name = plainName(stringOr(p, "name"));
        place.region = plainName(stringOr(p, "region"));
        place.country = countryCode(p.value("country", json()));
        place.timeZone = stringOr(p, "timeZone");
        // An entry kept before the areas were is looked up again once, for them.
        place.areasKnown = p.contains("areas");
        if (place.areasKnown)
            for (const json& area : p["areas"])
                place.areas.push_back(plainName(area.get<std::string>()));
        place.latitude = p["latitude"].get<double>();
        place.longitude = p["longitude"].get<double>();
        const std::string link = p["link"].get<std::string>();
        if (m_places.emplace(link, place).second)
            m_placeOrder.push_back(link);
    }
    if (refused > 0)
        note(path + ": " + std::to_string(refused) + " entries refused (" + firstWhy +
             "); those places are asked for again");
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
        if (!p.timeZone.empty())
            entry["timeZone"] = p.timeZone;
        if (p.areasKnown)
            entry["areas"] = p.areas;
        places.push_back(entry);
    }
    // What a person looked for is theirs alone: the folder 0700, the file 0600.
    std::error_code ec;
    const std::filesystem::path dir(m_options.cacheDir);
    if (!std::filesystem::exists(dir, ec)) {
        std::filesystem::create_directories(dir.parent_path(), ec);
        ::mkdir(dir.c_str(), 0700);
    }
    const std::string text = json{{"places", places}}.dump(1) + "\n";
    // Not written: the places are asked for again after a restart.
    nimbrel::WriteFileAtomically(m_options.cacheDir + "/places.json", text, 0600, 0600);
}

void LiveSource::rememberPlaces(const std::vector<std::pair<std::string, LivePlace>>& places)
{
    std::lock_guard lock(m_mutex);
    bool changed = false;
    for (const auto& [link, place] : places) {
        auto it = m_places.find(link);
        if (it != m_places.end()) {
            const std::string zone = it->second.timeZone;
            changed |= it->second.name != place.name || it->second.region != place.region ||
                       it->second.areas != place.areas ||
                       it->second.areasKnown != place.areasKnown ||
                       it->second.country != place.country ||
                       (!place.timeZone.empty() && place.timeZone != zone);
            it->second = place;
            if (place.timeZone.empty())
                it->second.timeZone = zone;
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
        p.aliases = c->aliases;
        p.country = c->country;
        p.latitude = c->latitude;
        p.longitude = c->longitude;
        p.timeZone = c->timeZone;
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
            // A place kept before zones and areas were kept is looked up again once, for them.
            if (!r.place->timeZone.empty() && r.place->areasKnown)
                return r;
        }
    }
    std::string error;
    if (!mayAsk(m_geocodingBackoff, "the geocoding service", error)) {
        if (r.place)
            return r;
        r.status = 503;
        r.reason = error;
        return r;
    }
    const UpstreamAnswer answer =
        get(m_options.geocodingUrl + "/v1/get?id=" + link.substr(kLinkPrefix.size()) +
            "&language=en&format=json");
    noteAnswer(m_geocodingBackoff, answer);
    if (r.place && answer.status != 200)
        return r;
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
        if (r.place)
            return r;
        r.status = 503;
        r.reason = "the geocoding service gave no usable place for " + link;
        return r;
    }
    rememberPlaces({*found});
    r.place = found->second;
    return r;
}

std::shared_ptr<const LiveForecast> LiveSource::fromOpenMeteo(Entry& entry, const LivePlace& place,
                                                              std::string& error)
{
    if (!mayAsk(m_forecastBackoff, "Open-Meteo", error) ||
        !mayAsk(entry.openMeteoUnusable, "Open-Meteo (after an unusable answer for this place)",
                error))
        return nullptr;
    const UpstreamAnswer answer = get(m_options.forecastUrl + "/v1/forecast?" +
                                      openMeteoForecastQuery(place.latitude, place.longitude));
    noteAnswer(m_forecastBackoff, answer);
    if (answer.status != 200) {
        error = "Open-Meteo: " + whyUnanswered(answer);
        if (answer.status == 400) {
            const json doc = json::parse(answer.body, nullptr, false);
            if (doc.is_object() && doc.contains("reason") && doc["reason"].is_string())
                error += " " + doc["reason"].get<std::string>();
        }
        if (answer.status == 0 && answer.reached)
            noteUnusable(entry.openMeteoUnusable);
        return nullptr;
    }
    try {
        auto forecast = std::make_shared<const LiveForecast>(parseOpenMeteoForecast(answer.body));
        std::lock_guard lock(m_mutex);
        entry.openMeteoUnusable.failures = 0;
        entry.answerAge = answer.age;
        return forecast;
    } catch (const UpstreamFormatError& e) {
        error = std::string("Open-Meteo: unusable answer: ") + e.what();
        noteUnusable(entry.openMeteoUnusable);
        return nullptr;
    }
}

std::shared_ptr<const LiveForecast> LiveSource::fromMet(Entry& entry, const LivePlace& place,
                                                        std::string& error)
{
    std::string body;
    {
        std::lock_guard lock(m_mutex);
        if (!entry.metBody.empty() && m_options.now() < entry.metExpires)
            body = entry.metBody;
    }
    if (body.empty()) {
        if (!mayAsk(m_metBackoff, "MET Norway", error) ||
            !mayAsk(entry.metUnusable, "MET Norway (after an unusable answer for this place)",
                    error))
            return nullptr;
        char query[96];
        std::snprintf(query, sizeof query, "?lat=%.4f&lon=%.4f", place.latitude, place.longitude);
        std::vector<std::string> headers;
        {
            std::lock_guard lock(m_mutex);
            if (!entry.metLastModified.empty() && !entry.metBody.empty())
                headers.push_back("If-Modified-Since: " + entry.metLastModified);
        }
        // The complete form: it has the six-hour extremes, gusts and precipitation chances that
        // the compact form leaves out.
        const UpstreamAnswer answer =
            get(m_options.metUrl + "/weatherapi/locationforecast/2.0/complete" + query, headers);
        noteAnswer(m_metBackoff, answer);
        if (answer.status == 0 && answer.reached)
            noteUnusable(entry.metUnusable);
        std::lock_guard lock(m_mutex);
        if (answer.status == 304 && !entry.metBody.empty()) {
            body = entry.metBody;
        } else if (answer.status == 200 || answer.status == 203) {
            body = answer.body;
            entry.metBody = answer.body;
            entry.metLastModified = answer.lastModified;
            entry.answerAge = answer.age;
        } else {
            error = "MET Norway: " + whyUnanswered(answer);
            return nullptr;
        }
        if (const auto expires = parseHttpDate(answer.expires))
            entry.metExpires = *expires;
    }
    try {
        auto forecast = std::make_shared<const LiveForecast>(parseMetForecast(body));
        std::lock_guard lock(m_mutex);
        entry.metUnusable.failures = 0;
        return forecast;
    } catch (const UpstreamFormatError& e) {
        error = std::string("MET Norway: unusable answer: ") + e.what();
        {
            std::lock_guard lock(m_mutex);
            entry.metBody.clear();
        }
        noteUnusable(entry.metUnusable);
        return nullptr;
    }
}

LiveSource::Forecast LiveSource::fetch(Entry& entry, const LivePlace& place)
{
    Forecast f;
    std::string openMeteoError, metError;
    f.forecast = fromOpenMeteo(entry, place, openMeteoError);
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
    // A full table forgets the forecasts past their time that nobody fetches or waits for.
    Entry& entry = m_forecasts.entry(key, [&](const Entry& e) { return !fresh(e); });
    if (fresh(entry))
        return answer(entry);
    if (entry.flight.busy) {
        // Someone is fetching this place: its answer is ours too, if it comes in time.
        const bool done = m_forecasts.wait(lock, entry, waitBound());
        if (fresh(entry))
            return answer(entry);
        Forecast f;
        f.error = done ? entry.lastError
                       : "the forecast for this place is still being fetched; ask again later";
        return f;
    }
    Forecast f;
    {
        const auto release = m_forecasts.start(entry, [&] {
            if (f.forecast) {
                entry.forecast = f.forecast;
                entry.fetched = SteadyClock::now() - entry.answerAge;
                entry.lastError.clear();
            } else {
                entry.lastError = f.error;
            }
            entry.answerAge = {};
        });
        lock.unlock();
        try {
            f = fetch(entry, place);
        } catch (const std::exception& e) {
            f = Forecast{};
            f.error = std::string("no weather source answered: ") + e.what();
        }
    }
    if (f.forecast) {
        lock.lock();
        f = answer(entry);
        lock.unlock();
    }

    // A place whose zone was not known keeps the one the forecast came with.
    if (f.forecast && place.timeZone.empty() && !f.forecast->timeZone.empty() && isLiveLink(link) &&
        PlaceZone::find(f.forecast->timeZone)) {
        LivePlace updated = place;
        updated.timeZone = f.forecast->timeZone;
        rememberPlaces({{link, updated}});
    }
    return f;
}

template <typename Document>
LiveAnswer LiveSource::document(const std::string& link, Document write)
{
    const Resolved r = resolve(link);
    if (!r.place)
        return LiveAnswer::failure(r.status, r.reason);
    const Forecast f = forecast(link, *r.place);
    if (!f.forecast)
        return LiveAnswer::failure(503, f.error);
    // The place's own zone; the forecast's where the place's is not known.
    auto zone = PlaceZone::find(r.place->timeZone);
    if (!zone)
        zone = PlaceZone::find(f.forecast->timeZone);
    if (!zone)
        return LiveAnswer::failure(503, "no time zone is known for " + link);
    const long long nowUtc =
        std::chrono::duration_cast<std::chrono::seconds>(m_options.now().time_since_epoch())
            .count();
    LiveAnswer a;
    const LiveWeather weather(*f.forecast, *zone, nowUtc);
    a.body = write(cityOf(link, *r.place), weather, zone->localAt(nowUtc),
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
        get(m_options.geocodingUrl + "/v1/search?name=" + PercentEncode(name) +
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
        return LiveAnswer::failure(503, error);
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
