#pragma once

#include "gazetteer.h"
#include "live_forecast.h"
#include "single_flight.h"
#include "upstream.h"
#include "xoap_writer.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nimbrel::service {

struct LiveOptions
{
    std::string forecastUrl = "https://api.open-meteo.com";
    std::string geocodingUrl = "https://geocoding-api.open-meteo.com";
    std::string metUrl = "https://api.met.no";
    std::string cacheDir; // where places.json lives; empty: nowhere
    // One upstream forecast per place for this long, whatever is asked of it.
    std::chrono::seconds forecastLifetime{15 * 60};
    UpstreamOptions upstream;
    // The clock the documents are written at: the wall clock, or the service's fixed moment.
    std::function<std::chrono::system_clock::time_point()> now = [] {
        return std::chrono::system_clock::now();
    };
    // Where one-line notes about refused files go (the service's standard error).
    std::function<void(const std::string&)> note;
};

// The public sources, the user's cache folder and a User-Agent naming the program (and the
// contact in NIMBREL_CONTACT, which MET Norway asks for).
LiveOptions defaultLiveOptions();

// A place the live mode can forecast: from the gazetteer or from the geocoding service.
struct LivePlace
{
    std::string name;
    std::string region; // what follows the name and a comma: "Bavaria, Germany"
    // Other names of the place itself (the gazetteer's spellings), and the areas the geocoding
    // service put it in, widest first ("Bavaria", "Upper Bavaria", ...): warnings that name
    // their area only are placed by them.
    std::vector<std::string> aliases;
    std::vector<std::string> areas;
    bool areasKnown = true; // false: kept by a version that did not keep them
    std::string country;
    double latitude = 0;
    double longitude = 0;
    std::string timeZone; // IANA name; empty: not known yet
};

// What a live answer is made of: a document, or the one-line reason there is none.
struct LiveAnswer
{
    int status = 200;
    std::string body;
    std::string reason;               // status 503 and 404: why
    long maxAgeSeconds = 0;           // how long the answer stays true
    std::vector<std::string> sources; // who served the weather

    static LiveAnswer failure(int status, std::string reason)
    {
        LiveAnswer a;
        a.status = status;
        a.reason = std::move(reason);
        return a;
    }
};

// The live mode's weather: places resolved through the gazetteer, a places file and the
// geocoding service; forecasts from Open-Meteo, or MET Norway when Open-Meteo fails; one
// upstream forecast per place per forecastLifetime, shared by every kind of document and both
// unit systems, and by requests that arrive while it is being fetched.
class LiveSource
{
public:
    static constexpr std::string_view kLinkPrefix = "OM";

    LiveSource(const Gazetteer& gazetteer, LiveOptions options);
    ~LiveSource();

    LiveAnswer wDocument(const std::string& id, const XoapRequest& request);
    LiveAnswer aDaily(const std::string& code, bool metric);
    LiveAnswer aHourly(const std::string& code, int day, int hour, bool metric);
    LiveAnswer wSearch(const std::string& text);
    LiveAnswer aSearch(const std::string& text);

    struct Resolved
    {
        std::optional<LivePlace> place;
        int status = 200; // 404: unknown link; 503: the geocoding service did not answer
        std::string reason;
    };
    // The place a link names, as the documents resolve it; the warnings use it too.
    Resolved placeOf(const std::string& link) { return resolve(link); }

    // Upstream requests made so far (each GET, also one answered 304).
    long upstreamRequests() const { return m_requests; }

private:
    struct Forecast
    {
        std::shared_ptr<const LiveForecast> forecast;
        long maxAgeSeconds = 0;
        std::string error;
    };
    struct Entry;
    struct Backoff
    {
        std::chrono::steady_clock::time_point until{};
        int failures = 0;
    };

    Resolved resolve(const std::string& link);
    Forecast forecast(const std::string& link, const LivePlace& place);
    Forecast fetch(Entry& entry, const LivePlace& place);
    std::shared_ptr<const LiveForecast> fromOpenMeteo(Entry& entry, const LivePlace& place,
                                                      std::string& error);
    std::shared_ptr<const LiveForecast> fromMet(Entry& entry, const LivePlace& place,
                                                std::string& error);
    template <typename Document> LiveAnswer document(const std::string& link, Document write);
    using SearchWriter = std::string (*)(const std::vector<const GazetteerCity*>&);
    LiveAnswer searchAnswer(const std::string& text, SearchWriter write);
    std::optional<std::vector<std::pair<std::string, LivePlace>>> search(const std::string& text,
                                                                         std::string& error);
    UpstreamAnswer get(const std::string& url, const std::vector<std::string>& headers = {});
    // False while the host asked to wait; `error` then says until when.
    bool mayAsk(Backoff& backoff, const char* host, std::string& error);
    void noteAnswer(Backoff& backoff, const UpstreamAnswer& answer);
    // An answer that came but holds no forecast for this place: that source is left alone for
    // this place only, as long as after a 5xx.
    void noteUnusable(Backoff& placeBackoff);
    void note(const std::string& line) const;
    // How long a request waits for another's fetch of the same place: both sources' time-outs.
    std::chrono::milliseconds waitBound() const
    {
        return 2 * m_options.upstream.totalTimeout + std::chrono::seconds(2);
    }
    void loadPlaces();
    void rememberPlaces(const std::vector<std::pair<std::string, LivePlace>>& places);
    void savePlacesLocked();

    const Gazetteer& m_gazetteer;
    LiveOptions m_options;
    Upstream m_upstream;
    std::atomic<long> m_requests{0};

    std::mutex m_mutex;
    SingleFlight<Entry> m_forecasts;           // by coordinates
    std::map<std::string, LivePlace> m_places; // by link
    std::vector<std::string> m_placeOrder;     // oldest first
    Backoff m_forecastBackoff, m_metBackoff, m_geocodingBackoff;
};

} // namespace nimbrel::service
