#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel {

// Official warnings and rain soon as the weather service answers them (JSON), and what the
// program has told of them. Times are seconds since 1970 (UTC) unless named "Text", which
// keep the service's ISO-8601 text with the place's own offset for showing.

// "2026-12-13T15:20:00Z", "2026-12-13T10:20:00-05:00", "...T10:20-0500", fractions of a
// second allowed; nullopt without an offset or for anything else.
std::optional<std::int64_t> ParseIsoTime(std::string_view text);
// "HH:MM" of the wall clock the text was written in (the place's time); empty when the text
// is no ISO time.
std::string WallClockText(std::string_view isoText);
// Seconds since 1970 of a local date-time of the program's clock (days since 1899-12-30).
std::int64_t UtcSecondsFromLocal(double localDateTime);

// The colour of a level as 0xRRGGBB: yellow for 1 and 2, orange for 3, red for 4, as the
// awareness colours of the European services; 0 for no level.
std::uint32_t WarningRgb(int level);

struct WarningSource
{
    std::string Id;
    std::string Name;
    std::string State; // "ok", "failed", "not-covered"
    std::string Credit;
    std::string Url;
    std::string Reason;
};

struct Warning
{
    std::string Id;     // stable over the warning's updates
    std::string Thread; // this version
    std::string Source;
    std::int64_t Updated = 0;
    int Level = 0; // 1 minor .. 4 extreme
    std::string Colour;
    std::string Severity;
    std::string Event;
    std::string Headline;
    std::string Description;
    std::string Instruction;
    std::string Area;
    std::string OnsetText;
    std::int64_t Onset = 0; // 0: not given
    std::string EndsText;
    std::int64_t Ends = 0; // 0: until further notice
    std::string Sender;
    std::string Url;
    std::string Language;

    // The key the told records use: warnings of different sources may share an id.
    std::string Key() const { return Source + ":" + Id; }
    bool ExpiredAt(std::int64_t now) const { return Ends != 0 && Ends <= now; }
    bool operator==(const Warning&) const = default;
};

struct WarningsAnswer
{
    std::string Link;
    std::int64_t Checked = 0;
    bool Complete = true;
    std::vector<WarningSource> Sources;
    std::vector<Warning> Warnings;
};

// nullopt with `error` set for text that is not the answer's shape. A warning without an id
// or with a level outside 1..4 (and no severity or colour to take it from) is left out and
// named in `error`, the others are kept.
std::optional<WarningsAnswer> ParseWarnings(std::string_view json, std::string& error);

// Why a warning is told.
enum class WarningNews
{
    New,
    Raised,
    Updated,
};

struct WarningNotice
{
    Warning What;
    WarningNews News = WarningNews::New;
    std::string Link; // the city it was found for
};

// The warnings known for each forecast city and what has been told of them. The told records
// outlive a restart (SaveTold/LoadTold); an answer that is unknown (no answer, 503) changes
// nothing, and a source that failed keeps what it said last.
class WarningBook
{
public:
    // Takes a city's answer: returns what to tell, in the answer's order. Warnings below
    // `lowestLevel` are recorded but neither told nor kept for showing.
    std::vector<WarningNotice> Take(const std::string& link, const WarningsAnswer& answer,
                                    std::int64_t now, int lowestLevel);
    // Drops expired warnings and told records that can no longer come back; true when the
    // warnings of some city changed.
    bool Expire(std::int64_t now);
    // A city no longer among the forecast cities.
    void Forget(const std::string& link);
    // Every known warning of a city, worst first; empty when none is known.
    const std::vector<Warning>& For(const std::string& link) const;
    // The worst level known for a city now (0: none).
    int WorstLevel(const std::string& link) const;

    std::vector<std::string> SaveTold() const;
    // Lines that do not read are skipped.
    void LoadTold(const std::vector<std::string>& lines);

    struct Told
    {
        int Level = 0;
        std::string Thread;
        std::int64_t Updated = 0;
        std::int64_t Ends = 0;
        std::int64_t Seen = 0;
    };
    const std::map<std::string, Told>& ToldRecords() const { return m_told; }

private:
    std::map<std::string, std::vector<Warning>> m_known;
    std::map<std::string, Told> m_told;
};

// A told record not seen in any answer for this long is dropped: the warning has gone.
inline constexpr std::int64_t kToldKeptSeconds = 7 * 24 * 3600;

struct RainSoonAnswer
{
    std::string Link;
    std::string Source;
    bool Interpolated = false;
    bool RainingNow = false;
    std::int64_t Starts = 0;
    std::string StartsText;
    std::int64_t Ends = 0;
    std::string EndsText;
};

std::optional<RainSoonAnswer> ParseRainSoon(std::string_view json, std::string& error);

enum class RainNews
{
    From,  // rain from StartsText, in Minutes
    Until, // raining now, until EndsText
    Now,   // raining now, no end in sight
};

struct RainNotice
{
    RainNews News = RainNews::From;
    std::string Clock; // "HH:MM" in the place's time
    int Minutes = 0;   // from now to the start
};

// Rain soon for the chosen city, told once per shower: a start that moves by less than
// kSameShowerSeconds is the same shower, and so is the rain that follows a start told.
class RainTeller
{
public:
    std::optional<RainNotice> Take(const std::string& link, const RainSoonAnswer& answer,
                                   std::int64_t now, int aheadMinutes);
    std::string Save() const;
    void Load(const std::string& line);

private:
    std::string m_link;
    std::int64_t m_toldStart = 0; // the start told; 0 once the rain has come
    bool m_open = false;          // a shower was told and has not ended yet
};

inline constexpr std::int64_t kSameShowerSeconds = 30 * 60;

} // namespace nimbrel
