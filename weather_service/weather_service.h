#pragma once

#include "civil_time.h"
#include "gazetteer.h"
#include "text_utils.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nimbrel::service {

// The service's addresses, one per fault switch.
enum class EndpointKind
{
    WDaily,
    WCurrent,
    WHourly,
    ADaily, // also A's current temperature: the same address
    AHourly,
    G,
    WSearch,
    ASearch,
    Warnings, // the service's own: official warnings for a place
    Soon,     // the service's own: rain in the next two hours
};

inline constexpr EndpointKind kAllEndpointKinds[] = {
    EndpointKind::WDaily,   EndpointKind::WCurrent, EndpointKind::WHourly, EndpointKind::ADaily,
    EndpointKind::AHourly,  EndpointKind::G,        EndpointKind::WSearch, EndpointKind::ASearch,
    EndpointKind::Warnings, EndpointKind::Soon};

// "w-daily", "w-current", "w-hourly", "a-daily", "a-hourly", "g", "w-search", "a-search",
// "warnings", "soon".
const char* kindName(EndpointKind kind);
std::optional<EndpointKind> kindFromName(std::string_view name);
// The text whose presence shows a document of this address complete; its last occurrence is
// where an incomplete document is cut.
const char* endMarker(EndpointKind kind);

struct ServiceReply
{
    int status = 404;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body = "Not Found\r\n";
    std::optional<EndpointKind> kind; // empty: not one of the service's addresses
    std::vector<std::pair<std::string, std::string>> headers; // further header fields
};

class LiveSource;
class WarningsSource;

// Answers the service's addresses from the gazetteer, the weather model and the clock. Plain
// function of the request target and the clock; the HTTP server only carries its answers.
class WeatherService
{
public:
    WeatherService(const Gazetteer& gazetteer, const ServiceClock& clock);
    // Real weather from `live` instead of the generated weather; nullptr: the generated.
    void useLiveSource(LiveSource* live) { m_live = live; }
    // Real warnings and rain soon; nullptr: the demo's scripted ones (none in live mode).
    void useWarningsSource(WarningsSource* warnings) { m_warnings = warnings; }

    static std::optional<EndpointKind> classify(const RequestTarget& target);
    ServiceReply answer(std::string_view target) const;
    ServiceReply answer(const RequestTarget& target) const;

private:
    ServiceReply answerW(const RequestTarget& target, EndpointKind kind) const;
    ServiceReply answerADaily(const RequestTarget& target) const;
    ServiceReply answerAHourly(const RequestTarget& target) const;
    ServiceReply answerG(const RequestTarget& target) const;
    ServiceReply answerWSearch(const RequestTarget& target) const;
    ServiceReply answerASearch(const RequestTarget& target) const;
    ServiceReply answerWarnings(const RequestTarget& target, EndpointKind kind) const;
    ServiceReply answerPlace(const RequestTarget& target) const;
    const GazetteerCity* cityOfZone(const std::string& zone) const;

    const Gazetteer& m_gazetteer;
    const ServiceClock& m_clock;
    LiveSource* m_live = nullptr;
    WarningsSource* m_warnings = nullptr;
};

} // namespace nimbrel::service
