#pragma once

#include "live_source.h"
#include "single_flight.h"
#include "upstream.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace nimbrel::service {

struct WarningsOptions
{
    std::string nwsUrl = "https://api.weather.gov";
    std::string meteoalarmUrl = "https://feeds.meteoalarm.org";
    std::string metalertsUrl = "https://api.met.no";
    std::string forecastUrl = "https://api.open-meteo.com"; // minutely_15
    std::string metUrl = "https://api.met.no";              // Nowcast
    // One upstream request per source and point (or national feed) for this long.
    std::chrono::seconds warningsLifetime{5 * 60};
    std::chrono::seconds rainLifetime{5 * 60};
    // A failed request is not repeated for this long (or the Retry-After asked for).
    std::chrono::seconds failureLifetime{60};
    UpstreamOptions upstream;
    std::function<std::chrono::system_clock::time_point()> now = [] {
        return std::chrono::system_clock::now();
    };
};

// Real warnings and rain soon: official warnings from the National Weather Service (US, by
// point), MeteoAlarm (Europe, one national feed shared by every place of the country, placed by
// the warnings' outlines) and MET Norway (Norway, by point); rain from MET Norway's Nowcast
// where its radar covers the place, else Open-Meteo's 15-minute precipitation. Each source's
// answer is kept for its lifetime and shared by requests that arrive while it is fetched.
class WarningsSource
{
public:
    using Resolve = std::function<LiveSource::Resolved(const std::string& link)>;

    WarningsSource(Resolve resolve, WarningsOptions options);
    ~WarningsSource();

    LiveAnswer warnings(const std::string& link, const std::string& lang);
    LiveAnswer rainSoon(const std::string& link);

    long upstreamRequests() const { return m_requests; }

    struct Fetched;

private:
    std::shared_ptr<const Fetched> shared(const std::string& key,
                                          const std::function<Fetched()>& fetch);
    UpstreamAnswer get(const std::string& url, const std::vector<std::string>& headers = {});
    Fetched fetchPoint(const char* source, const std::string& url,
                       const std::vector<std::string>& headers, const std::string& language);
    Fetched fetchMeteoalarm(const std::string& feed);
    Fetched fetchNowcast(double latitude, double longitude);
    Fetched fetchMinutely(double latitude, double longitude);
    // How long a request waits for another's fetch of the same answer: the request's time-out,
    // and as long again for a connection to come free.
    std::chrono::milliseconds waitBound() const
    {
        return 2 * m_options.upstream.totalTimeout + std::chrono::seconds(2);
    }

    Resolve m_resolve;
    WarningsOptions m_options;
    Upstream m_upstream;
    std::atomic<long> m_requests{0};

    struct Entry;
    std::mutex m_mutex;
    SingleFlight<Entry> m_fetches;
};

} // namespace nimbrel::service
