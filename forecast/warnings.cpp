#include "forecast/warnings.h"

#include "base/date_time.h"
#include "base/text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace nimbrel {

namespace {

using Json = nlohmann::json;

bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value)
{
    if (at + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

std::string Text(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return it->get<std::string>();
}

std::int64_t Time(const Json& object, const char* key)
{
    return ParseIsoTime(Text(object, key)).value_or(0);
}

bool Flag(const Json& object, const char* key, bool otherwise)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() ? it->get<bool>() : otherwise;
}

// The level a warning carries, else the one its severity or colour names.
int LevelOf(const Json& item)
{
    const auto it = item.find("level");
    if (it != item.end() && it->is_number_integer()) {
        const auto level = it->get<long long>();
        return level >= 1 && level <= 4 ? static_cast<int>(level) : 0;
    }
    static const std::pair<const char*, int> kWords[] = {
        {"Minor", 1}, {"Moderate", 2}, {"Severe", 3}, {"Extreme", 4},
        {"green", 1}, {"yellow", 2},   {"orange", 3}, {"red", 4},
    };
    const std::string severity = Text(item, "severity");
    const std::string colour = Text(item, "colour");
    for (const auto& [word, level] : kWords)
        if (severity == word || colour == word)
            return level;
    return 0;
}

std::optional<Json> ParseObject(std::string_view json, std::string& error)
{
    Json doc = Json::parse(json.begin(), json.end(), nullptr, false);
    if (doc.is_discarded()) {
        error = "not JSON";
        return std::nullopt;
    }
    if (!doc.is_object()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    return doc;
}

// Told lines: fields separated by blanks; a blank, "%" or a control byte inside a field
// is written as %XX, so any id reads back whole.
std::string Field(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= ' ' || c == '%' || u == 127) {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    return out.empty() ? "-" : out;
}

std::string Unfield(std::string_view field)
{
    if (field == "-")
        return {};
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const int high = field[i] == '%' && i + 2 < field.size() ? HexDigitValue(field[i + 1]) : -1;
        const int low = high >= 0 ? HexDigitValue(field[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::vector<std::string> Split(std::string_view line)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= line.size()) {
        const std::size_t blank = line.find(' ', start);
        const std::size_t end = blank == std::string_view::npos ? line.size() : blank;
        if (end > start)
            parts.emplace_back(line.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::optional<std::int64_t> Number(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (*end != '\0')
        return std::nullopt;
    return value;
}

const std::vector<Warning> kNone;

} // namespace

std::optional<std::int64_t> ParseIsoTime(std::string_view t)
{
    int year, month, day, hour, minute, second = 0;
    if (!Digits(t, 0, 4, year) || t.size() < 16 || t[4] != '-' || !Digits(t, 5, 2, month) ||
        t[7] != '-' || !Digits(t, 8, 2, day) || (t[10] != 'T' && t[10] != ' ') ||
        !Digits(t, 11, 2, hour) || t[13] != ':' || !Digits(t, 14, 2, minute))
        return std::nullopt;
    std::size_t at = 16;
    if (at < t.size() && t[at] == ':') {
        if (!Digits(t, at + 1, 2, second))
            return std::nullopt;
        at += 3;
        if (at < t.size() && (t[at] == '.' || t[at] == ',')) {
            ++at;
            while (at < t.size() && t[at] >= '0' && t[at] <= '9')
                ++at;
        }
    }
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 24 || minute > 59 || second > 60)
        return std::nullopt;
    int offset = 0;
    if (at < t.size() && (t[at] == 'Z' || t[at] == 'z')) {
        ++at;
    } else if (at < t.size() && (t[at] == '+' || t[at] == '-')) {
        const int sign = t[at] == '-' ? -1 : 1;
        int oh = 0, om = 0;
        if (!Digits(t, at + 1, 2, oh))
            return std::nullopt;
        at += 3;
        if (at < t.size() && t[at] == ':')
            ++at;
        if (!Digits(t, at, 2, om))
            return std::nullopt;
        at += 2;
        if (oh > 23 || om > 59)
            return std::nullopt;
        offset = sign * (oh * 3600 + om * 60);
    } else {
        return std::nullopt;
    }
    if (at != t.size())
        return std::nullopt;
    return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
           hour * 3600 + minute * 60 + second - offset;
}

std::string WallClockText(std::string_view isoText)
{
    if (!ParseIsoTime(isoText))
        return {};
    return std::string(isoText.substr(11, 5));
}

std::uint32_t WarningRgb(int level)
{
    switch (level) {
    case 1:
    case 2:
        return 0xFFD21F;
    case 3:
        return 0xFF8A00;
    case 4:
        return 0xE3161B;
    default:
        return 0;
    }
}

std::int64_t UtcSecondsFromLocal(double localDateTime)
{
    TDateTimeParts p;
    if (!DecodeDateTime(localDateTime, p))
        return 0;
    std::tm local{};
    local.tm_year = p.Year - 1900;
    local.tm_mon = p.Month - 1;
    local.tm_mday = p.Day;
    local.tm_hour = p.Hour;
    local.tm_min = p.Minute;
    local.tm_sec = p.Second;
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&local));
}

std::optional<WarningsAnswer> ParseWarnings(std::string_view json, std::string& error)
{
    error.clear();
    const std::optional<Json> doc = ParseObject(json, error);
    if (!doc)
        return std::nullopt;
    const auto list = doc->find("warnings");
    if (list == doc->end() || !list->is_array()) {
        error = "no \"warnings\" list";
        return std::nullopt;
    }
    WarningsAnswer answer;
    answer.Link = Text(*doc, "link");
    answer.Checked = Time(*doc, "checked");
    answer.Complete = Flag(*doc, "complete", true);
    if (const auto sources = doc->find("sources"); sources != doc->end() && sources->is_array())
        for (const Json& s : *sources) {
            if (!s.is_object())
                continue;
            answer.Sources.push_back(WarningSource{Text(s, "id"), Text(s, "name"), Text(s, "state"),
                                                   Text(s, "credit"), Text(s, "url"),
                                                   Text(s, "reason")});
            if (answer.Sources.back().State == "failed")
                answer.Complete = false;
        }
    std::vector<std::string> skipped;
    for (const Json& item : *list) {
        if (!item.is_object()) {
            skipped.push_back("an entry that is no object");
            continue;
        }
        Warning w;
        w.Id = Text(item, "id");
        w.Level = LevelOf(item);
        if (w.Id.empty() || w.Level == 0) {
            skipped.push_back(w.Id.empty() ? "a warning without id"
                                           : "warning " + w.Id + " without a level");
            continue;
        }
        w.Thread = Text(item, "thread");
        w.Source = Text(item, "source");
        w.Updated = Time(item, "updated");
        w.Colour = Text(item, "colour");
        w.Severity = Text(item, "severity");
        w.Event = Text(item, "event");
        w.Headline = Text(item, "headline");
        w.Description = Text(item, "description");
        w.Instruction = Text(item, "instruction");
        w.Area = Text(item, "area");
        w.OnsetText = Text(item, "onset");
        w.Onset = ParseIsoTime(w.OnsetText).value_or(0);
        w.EndsText = Text(item, "ends");
        w.Ends = ParseIsoTime(w.EndsText).value_or(0);
        w.Sender = Text(item, "sender");
        w.Url = Text(item, "url");
        w.Language = Text(item, "language");
        if (w.Headline.empty())
            w.Headline = w.Event;
        answer.Warnings.push_back(std::move(w));
    }
    std::stable_sort(answer.Warnings.begin(), answer.Warnings.end(),
                     [](const Warning& a, const Warning& b) { return a.Level > b.Level; });
    for (const std::string& s : skipped)
        error += (error.empty() ? "left out: " : "; ") + s;
    return answer;
}

std::vector<WarningNotice> WarningBook::Take(const std::string& link, const WarningsAnswer& answer,
                                             std::int64_t now, int lowestLevel)
{
    std::vector<Warning> known;
    // What a failed source said last still holds: a feed that is down says nothing new.
    for (const Warning& old : For(link)) {
        const bool failed =
            std::any_of(answer.Sources.begin(), answer.Sources.end(), [&](const WarningSource& s) {
                return s.Id == old.Source && s.State == "failed";
            });
        if (failed && !old.ExpiredAt(now))
            known.push_back(old);
    }
    std::vector<WarningNotice> notices;
    for (const Warning& w : answer.Warnings) {
        // A stale answer may still list what has ended; it is neither told nor shown.
        if (w.ExpiredAt(now))
            continue;
        const std::string key = w.Key();
        auto told = m_told.find(key);
        std::optional<WarningNews> news;
        if (told == m_told.end())
            news = WarningNews::New;
        else if (w.Level > told->second.Level)
            news = WarningNews::Raised;
        else if (w.Thread != told->second.Thread || w.Updated > told->second.Updated)
            news = WarningNews::Updated;
        Told& record = m_told[key];
        record.Seen = now;
        if (news) {
            record.Level = w.Level;
            record.Thread = w.Thread;
            record.Updated = std::max(record.Updated, w.Updated);
            record.Ends = w.Ends;
            if (w.Level >= lowestLevel)
                notices.push_back(WarningNotice{w, *news, link});
        }
        if (w.Level >= lowestLevel &&
            std::none_of(known.begin(), known.end(),
                         [&](const Warning& k) { return k.Key() == key; }))
            known.push_back(w);
    }
    std::stable_sort(known.begin(), known.end(), [](const Warning& a, const Warning& b) {
        return a.Level != b.Level ? a.Level > b.Level : a.Onset < b.Onset;
    });
    if (known.empty())
        m_known.erase(link);
    else
        m_known[link] = std::move(known);
    return notices;
}

bool WarningBook::Expire(std::int64_t now)
{
    bool changed = false;
    for (auto it = m_known.begin(); it != m_known.end();) {
        auto& list = it->second;
        const auto before = list.size();
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [now](const Warning& w) { return w.ExpiredAt(now); }),
                   list.end());
        changed = changed || list.size() != before;
        it = list.empty() ? m_known.erase(it) : std::next(it);
    }
    for (auto it = m_told.begin(); it != m_told.end();) {
        const Told& t = it->second;
        const bool gone = (t.Ends != 0 && t.Ends <= now) || t.Seen + kToldKeptSeconds < now;
        it = gone ? m_told.erase(it) : std::next(it);
    }
    return changed;
}

void WarningBook::Forget(const std::string& link)
{
    m_known.erase(link);
}

const std::vector<Warning>& WarningBook::For(const std::string& link) const
{
    const auto it = m_known.find(link);
    return it == m_known.end() ? kNone : it->second;
}

int WarningBook::WorstLevel(const std::string& link) const
{
    const std::vector<Warning>& list = For(link);
    return list.empty() ? 0 : list.front().Level;
}

std::vector<std::string> WarningBook::SaveTold() const
{
    std::vector<std::string> lines;
    for (const auto& [key, t] : m_told)
        lines.push_back(Field(key) + " " + std::to_string(t.Level) + " " + Field(t.Thread) + " " +
                        std::to_string(t.Updated) + " " + std::to_string(t.Ends) + " " +
                        std::to_string(t.Seen));
    return lines;
}

void WarningBook::LoadTold(const std::vector<std::string>& lines)
{
    m_told.clear();
    for (const std::string& line : lines) {
        const std::vector<std::string> parts = Split(line);
        if (parts.size() != 6)
            continue;
        const auto level = Number(parts[1]);
        const auto updated = Number(parts[3]);
        const auto ends = Number(parts[4]);
        const auto seen = Number(parts[5]);
        if (!level || !updated || !ends || !seen || *level < 1 || *level > 4)
            continue;
        m_told[Unfield(parts[0])] =
            Told{static_cast<int>(*level), Unfield(parts[2]), *updated, *ends, *seen};
    }
}

std::optional<RainSoonAnswer> ParseRainSoon(std::string_view json, std::string& error)
{
    error.clear();
    const std::optional<Json> doc = ParseObject(json, error);
    if (!doc)
        return std::nullopt;
    const auto raining = doc->find("raining_now");
    if (raining == doc->end() || !raining->is_boolean()) {
        error = "no \"raining_now\"";
        return std::nullopt;
    }
    RainSoonAnswer answer;
    answer.Link = Text(*doc, "link");
    answer.Source = Text(*doc, "source");
    answer.Interpolated = Flag(*doc, "interpolated", false);
    answer.RainingNow = raining->get<bool>();
    answer.StartsText = Text(*doc, "starts");
    answer.Starts = ParseIsoTime(answer.StartsText).value_or(0);
    answer.EndsText = Text(*doc, "ends");
    answer.Ends = ParseIsoTime(answer.EndsText).value_or(0);
    if (!answer.Starts)
        answer.StartsText.clear();
    if (!answer.Ends)
        answer.EndsText.clear();
    return answer;
}

std::optional<RainNotice> RainTeller::Take(const std::string& link, const RainSoonAnswer& answer,
                                           std::int64_t now, int aheadMinutes)
{
    if (link != m_link) {
        m_link = link;
        m_toldStart = 0;
        m_open = false;
    }
    if (answer.RainingNow) {
        // The rain told of has come: the shower it starts is told.
        const bool told = m_open;
        m_open = true;
        m_toldStart = 0;
        if (told)
            return std::nullopt;
        if (answer.Ends > now)
            return RainNotice{RainNews::Until, WallClockText(answer.EndsText), 0};
        return RainNotice{RainNews::Now, {}, 0};
    }
    // No rain now: a shower that came has ended, and a start told that passed long ago never
    // came. A start told that is still ahead stays, even when the forecast drops it for a
    // while, so that it coming back is not told twice.
    if (m_open && (m_toldStart == 0 || m_toldStart + kSameShowerSeconds <= now))
        m_open = false;
    const bool soon = answer.Starts != 0 && answer.Starts >= now - 60 &&
                      answer.Starts - now <= static_cast<std::int64_t>(aheadMinutes) * 60;
    if (!soon)
        return std::nullopt;
    if (m_open && std::llabs(answer.Starts - m_toldStart) < kSameShowerSeconds)
        return std::nullopt;
    m_open = true;
    m_toldStart = answer.Starts;
    const auto minutes = static_cast<int>((answer.Starts - now + 59) / 60);
    return RainNotice{RainNews::From, WallClockText(answer.StartsText), std::max(0, minutes)};
}

std::string RainTeller::Save() const
{
    if (m_link.empty())
        return {};
    return Field(m_link) + " " + std::to_string(m_toldStart) + " " + (m_open ? "1" : "0");
}

void RainTeller::Load(const std::string& line)
{
    const std::vector<std::string> parts = Split(line);
    const auto start = parts.size() == 3 ? Number(parts[1]) : std::nullopt;
    if (!start || (parts[2] != "0" && parts[2] != "1")) {
        *this = RainTeller{};
        return;
    }
    m_link = Unfield(parts[0]);
    m_toldStart = *start;
    m_open = parts[2] == "1";
}

} // namespace nimbrel
