#pragma once

// Official warnings and rain soon as the service tells the program of them: the shapes every
// source is read into, the rules that pick what applies, and the JSON the program reads.

#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel::service {

// Seconds since 1970-01-01 UTC; kNoTime: not given.
using UtcSeconds = long long;
inline constexpr UtcSeconds kNoTime = LLONG_MIN;

// One message of an official warning, read from any source.
struct Warning
{
    std::string identifier; // this message's own (CAP identifier)
    std::string source;     // "nws", "meteoalarm", "metalerts"
    std::string msgType;    // "Alert", "Update", "Cancel"
    // Identifiers of the earlier messages this one replaces, with their sent times.
    struct Reference
    {
        std::string identifier;
        UtcSeconds sent = kNoTime;
    };
    std::vector<Reference> references;
    UtcSeconds sent = kNoTime;
    int level = 0; // 1..4; 0: no warning (green)
    std::string severity;
    std::string event, headline, description, instruction, area, sender, url, language;
    // The times as the source wrote them (ISO 8601 with an offset) and as instants.
    std::string onsetText, endsText;
    UtcSeconds onset = kNoTime;
    UtcSeconds ends = kNoTime;    // when the hazard ends
    UtcSeconds expires = kNoTime; // when the message stops being valid
};

// The warnings of one place after the rules: each version chain once (its newest message),
// nothing cancelled, ended or green; level first, then onset. `chainId` is the identifier of
// the chain's first message. `feed` holds the messages the source sent for other areas that
// reference earlier ones: an update or cancel anywhere replaces the message it names, also when
// the update's own area no longer holds the place.
struct AppliedWarning
{
    Warning warning;
    std::string chainId;
};
std::vector<AppliedWarning> applyWarningRules(const std::vector<Warning>& forPlace,
                                              const std::vector<Warning>& feed, UtcSeconds now);
// Of the messages given in several languages (one Warning per language, same identifier), the
// one in `lang` (its first subtag), else English, else the first.
std::vector<Warning> pickLanguage(std::vector<Warning> messages, std::string_view lang);

int levelFromSeverity(std::string_view severity); // CAP severity: Minor 1 .. Extreme 4
// "2; yellow; Moderate" (MeteoAlarm's and MET Norway's awareness_level): 2; 0 when unreadable.
int levelFromAwareness(std::string_view awareness);
const char* colourOfLevel(int level);

// ISO 8601 with seconds and an offset ("2026-12-13T15:00:00+01:00", "...Z"), or nothing.
std::optional<UtcSeconds> parseIsoInstant(std::string_view text);
std::string formatUtc(UtcSeconds t);                           // "2026-12-13T14:00:00Z"
std::string formatWithOffset(UtcSeconds t, int offsetSeconds); // "2026-12-13T15:00:00+01:00"

// How one source stands for one place.
struct SourceState
{
    std::string id;    // "nws", "meteoalarm", "metalerts"
    std::string state; // "ok", "failed", "not-covered"
    std::string reason;
};
const char* sourceName(std::string_view id);
const char* sourceCredit(std::string_view id);
const char* sourceUrl(std::string_view id);

std::string warningsJson(const std::string& link, UtcSeconds checked,
                         const std::vector<SourceState>& sources,
                         const std::vector<AppliedWarning>& warnings);

// Rain in the next two hours.
struct RainRow
{
    UtcSeconds time = 0; // start of the step
    double rateMmH = 0;
};
struct RainSoon
{
    std::string source; // "met-nowcast", "open-meteo"
    bool interpolated = false;
    UtcSeconds issued = 0;
    int stepMinutes = 15;
    int offsetSeconds = 0;     // the place's, for the times written
    std::vector<RainRow> rows; // from the step holding now, two hours at most
};
inline constexpr double kRainThresholdMmH = 0.1;

// Cuts `rows` to the step holding `now` and the two hours after.
void keepNextTwoHours(RainSoon& soon, UtcSeconds now);
std::string rainSoonJson(const std::string& link, const RainSoon& soon);

} // namespace nimbrel::service
