#include "warnings_source.h"

#include "cap_reader.h"
#include "place_zone.h"
#include "text_utils.h"
#include "warning_readers.h"
#include "warnings_demo.h"
#include "warnings_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <set>

namespace nimbrel::service {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Stale answers nobody waits for are forgotten beyond this many.
constexpr std::size_t kMaxEntries = 2000;

std::string coordinates(double latitude, double longitude, const char* format)
{
    char text[64];
    std::snprintf(text, sizeof text, format, latitude, longitude);
    return text;
}

UtcSeconds toUtc(std::chrono::system_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// Central European time in Norway, Sweden and Denmark, Eastern in Finland, with the EU's
// summer time (last Sunday of March to last Sunday of October, 01:00 UTC both).
int nordicOffset(const std::string& countryCode, UtcSeconds t)
{
    const int standard = countryCode == "FI" ? 7200 : 3600;
    const int year = LocalTime::fromDays(static_cast<int>(t / 86400)).year;
    const auto lastSunday = [year](int month) {
        const int lastDay = daysFromCivil(year, month, 31);
        return lastDay - weekdayFromDays(lastDay);
    };
    const UtcSeconds start = static_cast<UtcSeconds>(lastSunday(3)) * 86400 + 3600;
    const UtcSeconds end = static_cast<UtcSeconds>(lastSunday(10)) * 86400 + 3600;
    return t >= start && t < end ? standard + 3600 : standard;
}

std::string oneLine(std::string text)
{
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return text;
}

void note(const std::string& line)
{
    std::cerr << "nimbrel-weather-service: " << oneLine(line) << std::endl;
}

std::string whyUnanswered(const UpstreamAnswer& answer)
{
    return answer.status ? "HTTP " + std::to_string(answer.status) : answer.error;
}

// MeteoAlarm passes on what a national service sends, which for Norway is also asked of MET
// Norway directly: a warning MET Norway gave is told once, as its own. The copy is the same
// message (identifier), or one with the same level and validity.
std::vector<AppliedWarning> withoutCopies(const std::vector<AppliedWarning>& warnings)
{
    std::vector<AppliedWarning> out;
    for (const AppliedWarning& a : warnings) {
        const Warning& w = a.warning;
        const bool copy =
            w.source == "meteoalarm" &&
            std::any_of(warnings.begin(), warnings.end(), [&](const AppliedWarning& o) {
                const Warning& m = o.warning;
                return m.source == "metalerts" &&
                       (m.identifier == w.identifier ||
                        (m.level == w.level && m.onset == w.onset && m.ends == w.ends));
            });
        if (!copy)
            out.push_back(a);
    }
    return out;
}

// Which messages of a national feed hold the place, and how many current warnings might hold
// it but cannot be placed.
struct FeedPlacing
{
    std::vector<bool> holds; // per message of the feed
    int unplaced = 0;        // warnings (identifiers), none of whose messages holds the place
};

// An area with an outline holds the place when the outline does. An area the feed gives
// without one (named by a code such as EMMA_ID or NUTS, whose outlines MeteoAlarm publishes at
// no keyless address) holds it when its whole name is one of the place's own: its name, its
// other spellings, or an area the geocoding put it in; case, accents and hyphens aside, never
// a part of a name, which could be a neighbour's ("Kreis München" is not "München"). An area
// so placed takes its codes along: the feed's other areas of the same code (in another
// language, say) hold the place too.
FeedPlacing placeInFeed(const CapFeed& feed, const LivePlace& place, UtcSeconds now)
{
    std::set<std::string> names;
    const auto addName = [&names](const std::string& name) {
        std::string folded = foldForSearch(name);
        if (!folded.empty())
            names.insert(std::move(folded));
    };
    addName(place.name);
    for (const std::string& alias : place.aliases)
        addName(alias);
    for (const std::string& area : place.areas)
        addName(area);
    const GeoPoint point{place.latitude, place.longitude};

    FeedPlacing out;
    out.holds.assign(feed.messages.size(), false);
    std::set<std::string> codes;
    for (std::size_t i = 0; i < feed.messages.size(); ++i) {
        for (const CapInfo& info : feed.messages[i].infos) {
            for (const CapArea& area : info.areas) {
                if (!area.polygons.empty()) {
                    for (const GeoRing& ring : area.polygons)
                        out.holds[i] = out.holds[i] || ringContains(ring, point);
                } else if (names.count(area.foldedName)) {
                    out.holds[i] = true;
                    codes.insert(area.geocodes.begin(), area.geocodes.end());
                }
            }
        }
    }
    std::set<std::string> placed, unplaced;
    for (std::size_t i = 0; i < feed.messages.size(); ++i) {
        bool open = false, current = false;
        for (const CapInfo& info : feed.messages[i].infos) {
            open = open || info.areas.empty();
            for (const CapArea& area : info.areas) {
                if (!area.polygons.empty())
                    continue;
                open = true;
                out.holds[i] = out.holds[i] ||
                               std::any_of(area.geocodes.begin(), area.geocodes.end(),
                                           [&](const std::string& c) { return codes.count(c); });
            }
            const UtcSeconds end =
                info.warning.ends != kNoTime ? info.warning.ends : info.warning.expires;
            current = current || (info.warning.msgType != "Cancel" && info.warning.level >= 2 &&
                                  (end == kNoTime || end > now));
        }
        const std::string& id = feed.messages[i].infos.front().warning.identifier;
        if (out.holds[i])
            placed.insert(id);
        else if (open && current)
            unplaced.insert(id);
    }
    for (const std::string& id : unplaced)
        out.unplaced += placed.count(id) ? 0 : 1;
    return out;
}

} // namespace

struct WarningsSource::Fetched
{
    std::string error; // empty: the source answered
    std::vector<Warning> warnings;
    CapFeed feed;
    RainSoon rain;
    bool covered = true; // Nowcast: the radar covers the place
    UtcSeconds fetchedAt = 0;
    std::chrono::seconds lifetime{0};
};

struct WarningsSource::Entry
{
    Flight flight;
    std::shared_ptr<const Fetched> last;
    SteadyClock::time_point fetched{};
};

WarningsSource::WarningsSource(Resolve resolve, WarningsOptions options)
    : m_resolve(std::move(resolve)), m_options(std::move(options)), m_upstream(m_options.upstream),
      m_fetches(m_mutex, kMaxEntries)
{
}

WarningsSource::~WarningsSource() = default;

UpstreamAnswer WarningsSource::get(const std::string& url, const std::vector<std::string>& headers)
{
    ++m_requests;
    return m_upstream.get(url, headers);
}

std::shared_ptr<const WarningsSource::Fetched>
WarningsSource::shared(const std::string& key, const std::function<Fetched()>& fetch)
{
    const auto fresh = [](const Entry& e) {
        return e.last && SteadyClock::now() - e.fetched < e.last->lifetime;
    };
    std::unique_lock lock(m_mutex);
    Entry& entry = m_fetches.entry(key, [&](const Entry& e) { return !fresh(e); });
    if (fresh(entry))
        return entry.last;
    if (entry.flight.busy) {
        if (m_fetches.wait(lock, entry, waitBound()) && entry.last)
            return entry.last;
        // Not kept: the fetch under way still answers the next request.
        auto late = std::make_shared<Fetched>();
        late->error = "no answer yet; ask again later";
        late->fetchedAt = toUtc(m_options.now());
        return late;
    }
    std::shared_ptr<Fetched> result;
    {
        const auto release = m_fetches.start(entry, [&] {
            if (!result)
                return;
            entry.last = result;
            entry.fetched = SteadyClock::now();
        });
        lock.unlock();
        // Whatever goes wrong, the waiters are released with a reason.
        try {
            result = std::make_shared<Fetched>(fetch());
        } catch (const std::exception& e) {
            result = std::make_shared<Fetched>();
            result->error = std::string("unusable answer: ") + e.what();
            result->lifetime = m_options.failureLifetime;
            note(key + ": " + result->error);
        }
        result->fetchedAt = toUtc(m_options.now());
    }
    return result;
}

WarningsSource::Fetched WarningsSource::fetchPoint(const char* source, const std::string& url,
                                                   const std::vector<std::string>& headers,
                                                   const std::string& language)
{
    Fetched f;
    f.lifetime = m_options.warningsLifetime;
    const UpstreamAnswer answer = get(url, headers);
    if (answer.status != 200) {
        f.error = whyUnanswered(answer);
        const long long wait = retryAfterSeconds(answer.retryAfter, m_options.now());
        f.lifetime = wait > 0 ? std::chrono::seconds(std::min<long long>(wait, 3600))
                              : m_options.failureLifetime;
    } else {
        try {
            PointWarnings read = std::string_view(source) == "nws"
                                     ? readNwsAlerts(answer.body)
                                     : readMetAlerts(answer.body, language);
            f.warnings = std::move(read.warnings);
            if (read.skipped > 0)
                note(std::string(sourceName(source)) + ": " + std::to_string(read.skipped) +
                     " entries skipped (no identifier, not actual, or no validity)");
        } catch (const CapFormatError& e) {
            f.error = std::string("unusable answer: ") + e.what();
            f.lifetime = m_options.failureLifetime;
        }
    }
    if (!f.error.empty())
        note(std::string(sourceName(source)) + ": " + url + ": " + f.error);
    return f;
}

WarningsSource::Fetched WarningsSource::fetchMeteoalarm(const std::string& feed)
{
    Fetched f;
    f.lifetime = m_options.warningsLifetime;
    const std::string url = m_options.meteoalarmUrl + "/feeds/meteoalarm-legacy-atom-" + feed;
    const UpstreamAnswer answer = get(url);
    if (answer.status != 200) {
        f.error = whyUnanswered(answer);
        const long long wait = retryAfterSeconds(answer.retryAfter, m_options.now());
        f.lifetime = wait > 0 ? std::chrono::seconds(std::min<long long>(wait, 3600))
                              : m_options.failureLifetime;
    } else {
        try {
            f.feed = readCapFeed(answer.body, "meteoalarm");
            if (f.feed.skipped > 0 || f.feed.badPolygons > 0)
                note("MeteoAlarm " + feed + ": " + std::to_string(f.feed.skipped) +
                     " entries skipped (no identifier or not actual), " +
                     std::to_string(f.feed.badPolygons) + " unreadable outlines");
        } catch (const CapFormatError& e) {
            f.error = std::string("unusable answer: ") + e.what();
            f.lifetime = m_options.failureLifetime;
        }
    }
    if (!f.error.empty())
        note("MeteoAlarm: " + url + ": " + f.error);
    return f;
}

LiveAnswer WarningsSource::warnings(const std::string& link, const std::string& lang)
{
    const LiveSource::Resolved r = m_resolve(link);
    if (!r.place)
        return LiveAnswer::failure(r.status, r.reason);
    LiveAnswer a;
    const LivePlace& place = *r.place;
    const std::string country = countryCodeOf(place.country);
    const std::vector<std::string> covering = warningSourcesFor(country);
    const UtcSeconds now = toUtc(m_options.now());
    // The point services take four decimals at most.
    const std::string nwsPoint = coordinates(place.latitude, place.longitude, "%.4f,%.4f");
    const std::string metLanguage =
        lang.substr(0, 2) == "nb" || lang.substr(0, 2) == "nn" || lang.substr(0, 2) == "no" ? "no"
                                                                                            : "en";

    std::vector<SourceState> states;
    std::vector<Warning> forPlace, feed;
    std::vector<std::string> failures;
    UtcSeconds checked = now;
    long maxAge = static_cast<long>(m_options.warningsLifetime.count());
    int answered = 0;
    for (const char* id : {"nws", "meteoalarm", "metalerts"}) {
        SourceState state{id, "not-covered", ""};
        if (std::find(covering.begin(), covering.end(), id) == covering.end()) {
            states.push_back(state);
            continue;
        }
        std::shared_ptr<const Fetched> f;
        const std::string source(id);
        if (source == "nws") {
            f = shared("nws|" + nwsPoint, [&] {
                return fetchPoint(id, m_options.nwsUrl + "/alerts/active?point=" + nwsPoint,
                                  {"Accept: application/geo+json"}, "en");
            });
        } else if (source == "metalerts") {
            const std::string query =
                coordinates(place.latitude, place.longitude, "lat=%.4f&lon=%.4f");
            f = shared("metalerts|" + query + "|" + metLanguage, [&] {
                return fetchPoint(id,
                                  m_options.metalertsUrl +
                                      "/weatherapi/metalerts/2.0/current.json?" + query +
                                      "&lang=" + metLanguage,
                                  {}, metLanguage);
            });
        } else {
            const std::string name = meteoalarmFeedName(country);
            f = shared("meteoalarm|" + name, [&] { return fetchMeteoalarm(name); });
        }
        if (!f->error.empty()) {
            state.state = "failed";
            state.reason = f->error;
            failures.push_back(std::string(sourceName(id)) + ": " + f->error);
            states.push_back(state);
            continue;
        }
        ++answered;
        checked = std::min(checked, f->fetchedAt);
        maxAge =
            std::min<long>(maxAge, std::max<long>(0, static_cast<long>(f->lifetime.count()) -
                                                         static_cast<long>(now - f->fetchedAt)));
        state.state = "ok";
        if (source != "meteoalarm") {
            // First, so that of two messages with one identifier MET Norway's own stands.
            forPlace.insert(forPlace.begin(), f->warnings.begin(), f->warnings.end());
            feed.insert(feed.end(), f->warnings.begin(), f->warnings.end());
        } else {
            const FeedPlacing placing = placeInFeed(f->feed, place, now);
            for (std::size_t i = 0; i < f->feed.messages.size(); ++i) {
                for (const CapInfo& info : f->feed.messages[i].infos) {
                    // Of the other areas' messages only updates and cancels matter here.
                    if (!info.warning.references.empty())
                        feed.push_back(info.warning);
                    if (!placing.holds[i])
                        continue;
                    forPlace.push_back(info.warning);
                    if (forPlace.back().level <= 1)
                        forPlace.back().level = 0; // green: nothing to be aware of
                }
            }
            // A warning whose area cannot be placed could hold the place: the service does
            // not claim to know there is none.
            if (placing.unplaced > 0) {
                state.state = "not-covered";
                state.reason = std::to_string(placing.unplaced) +
                               " current warnings of the country name areas without an outline "
                               "and not by this place's name";
            }
        }
        states.push_back(state);
    }
    if (!covering.empty() && answered == 0) {
        a.status = 503;
        a.reason = "no warning source answered: ";
        for (std::size_t i = 0; i < failures.size(); ++i)
            a.reason += (i ? "; " : "") + failures[i];
        return a;
    }
    const std::vector<Warning> chosen = pickLanguage(std::move(forPlace), lang);
    a.body =
        warningsJson(link, checked, states, withoutCopies(applyWarningRules(chosen, feed, now)));
    a.maxAgeSeconds = maxAge;
    for (const SourceState& s : states) {
        if (s.state == "ok")
            a.sources.push_back(sourceName(s.id));
    }
    return a;
}

WarningsSource::Fetched WarningsSource::fetchNowcast(double latitude, double longitude)
{
    Fetched f;
    f.lifetime = m_options.rainLifetime;
    const std::string url = m_options.metUrl + "/weatherapi/nowcast/2.0/complete?" +
                            coordinates(latitude, longitude, "lat=%.4f&lon=%.4f");
    const UpstreamAnswer answer = get(url);
    if (answer.status != 200 && answer.status != 203) {
        f.error = "MET Norway Nowcast: " + whyUnanswered(answer);
        f.lifetime = m_options.failureLifetime;
        // Outside the area the model runs for: no use asking again soon.
        if (answer.status == 422 || answer.status == 400) {
            f.covered = false;
            f.lifetime = m_options.rainLifetime;
        }
        note(url + ": " + f.error);
        return f;
    }
    try {
        f.rain = readNowcast(answer.body, f.covered);
        // The answer is new every five minutes and says when it expires.
        if (const auto expires = parseHttpDate(answer.expires)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::seconds>(*expires - m_options.now());
            f.lifetime = std::clamp(left, std::chrono::seconds(30), m_options.rainLifetime);
        }
    } catch (const CapFormatError& e) {
        f.error = std::string("unusable answer: ") + e.what();
        f.lifetime = m_options.failureLifetime;
        note(url + ": " + f.error);
    }
    return f;
}

WarningsSource::Fetched WarningsSource::fetchMinutely(double latitude, double longitude)
{
    Fetched f;
    f.lifetime = m_options.rainLifetime;
    const std::string url =
        m_options.forecastUrl + "/v1/forecast?" +
        coordinates(latitude, longitude, "latitude=%.4f&longitude=%.4f") +
        "&minutely_15=precipitation&past_minutely_15=2&forecast_minutely_15=12&timezone=auto";
    const UpstreamAnswer answer = get(url);
    if (answer.status != 200) {
        f.error = "Open-Meteo: " + whyUnanswered(answer);
        f.lifetime = m_options.failureLifetime;
        note(url + ": " + f.error);
        return f;
    }
    try {
        f.rain = readOpenMeteoMinutely(answer.body);
        f.rain.interpolated = !minutelyIsNative(latitude, longitude);
        f.rain.issued = toUtc(m_options.now());
    } catch (const CapFormatError& e) {
        f.error = std::string("unusable answer: ") + e.what();
        f.lifetime = m_options.failureLifetime;
        note(url + ": " + f.error);
    }
    return f;
}

LiveAnswer WarningsSource::rainSoon(const std::string& link)
{
    const LiveSource::Resolved r = m_resolve(link);
    if (!r.place)
        return LiveAnswer::failure(r.status, r.reason);
    LiveAnswer a;
    const LivePlace& place = *r.place;
    const std::string country = countryCodeOf(place.country);
    const UtcSeconds now = toUtc(m_options.now());
    const std::string point = coordinates(place.latitude, place.longitude, "%.4f,%.4f");
    std::string nowcastError;
    std::shared_ptr<const Fetched> chosen;
    if (nowcastCovers(country)) {
        auto f = shared("nowcast|" + point,
                        [&] { return fetchNowcast(place.latitude, place.longitude); });
        if (f->error.empty() && f->covered && !f->rain.rows.empty())
            chosen = f;
        else
            nowcastError = f->error.empty() ? "MET Norway Nowcast: no radar coverage" : f->error;
    }
    if (!chosen) {
        auto f = shared("minutely|" + point,
                        [&] { return fetchMinutely(place.latitude, place.longitude); });
        if (!f->error.empty()) {
            a.status = 503;
            a.reason = "no rain source answered: " + f->error +
                       (nowcastError.empty() ? "" : "; " + nowcastError);
            return a;
        }
        chosen = f;
    }
    RainSoon soon = chosen->rain;
    if (soon.source == "met-nowcast") {
        const auto zone = PlaceZone::find(place.timeZone);
        soon.offsetSeconds = zone ? zone->offsetAt(now) : nordicOffset(country, now);
    }
    keepNextTwoHours(soon, now);
    if (soon.rows.empty()) {
        a.status = 503;
        a.reason = "the rain source has no steps for the next two hours";
        return a;
    }
    a.body = rainSoonJson(link, soon);
    a.maxAgeSeconds = std::max<long>(0, static_cast<long>(chosen->lifetime.count()) -
                                            static_cast<long>(now - chosen->fetchedAt));
    a.sources.push_back(soon.source);
    return a;
}

} // namespace nimbrel::service
