#include "warnings_model.h"

#include "civil_time.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

namespace nimbrel::service {

namespace {

using nlohmann::json;

bool digitsAt(std::string_view text, std::size_t pos, std::size_t count, int& out)
{
    if (pos + count > text.size())
        return false;
    out = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

std::string primarySubtag(std::string_view tag)
{
    std::string out;
    for (const char c : tag) {
        if (c == '-' || c == '_')
            break;
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

} // namespace

std::optional<UtcSeconds> parseIsoInstant(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' ||
                             text.back() == '\r'))
        text.remove_suffix(1);
    int y, mo, d, h, mi, s = 0;
    if (!digitsAt(text, 0, 4, y) || text.size() < 16 || text[4] != '-' ||
        !digitsAt(text, 5, 2, mo) || text[7] != '-' || !digitsAt(text, 8, 2, d) ||
        (text[10] != 'T' && text[10] != ' ') || !digitsAt(text, 11, 2, h) || text[13] != ':' ||
        !digitsAt(text, 14, 2, mi))
        return std::nullopt;
    std::size_t pos = 16;
    if (pos < text.size() && text[pos] == ':') {
        if (!digitsAt(text, pos + 1, 2, s))
            return std::nullopt;
        pos += 3;
        if (pos < text.size() && text[pos] == '.') {
            ++pos;
            while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
                ++pos;
        }
    }
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 24 || mi > 59 || s > 60)
        return std::nullopt;
    // A time without a zone is not an instant: the sources always give one.
    if (pos >= text.size())
        return std::nullopt;
    int offset = 0;
    if (text[pos] == 'Z' || text[pos] == 'z') {
        ++pos;
    } else if (text[pos] == '+' || text[pos] == '-') {
        const int sign = text[pos] == '-' ? -1 : 1;
        int oh, om = 0;
        if (!digitsAt(text, pos + 1, 2, oh))
            return std::nullopt;
        pos += 3;
        if (pos < text.size() && text[pos] == ':')
            ++pos;
        if (pos < text.size() && !digitsAt(text, pos, 2, om))
            return std::nullopt;
        if (pos < text.size())
            pos += 2;
        if (oh > 18 || om > 59)
            return std::nullopt;
        offset = sign * (oh * 3600 + om * 60);
    } else {
        return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;
    return static_cast<UtcSeconds>(daysFromCivil(y, mo, d)) * 86400 + h * 3600 + mi * 60 + s -
           offset;
}

std::string formatWithOffset(UtcSeconds t, int offsetSeconds)
{
    const UtcSeconds local = t + offsetSeconds;
    const UtcSeconds days = local / 86400 - (local % 86400 < 0);
    const int second = static_cast<int>(local - days * 86400);
    const LocalTime day = LocalTime::fromDays(static_cast<int>(days), second / 60);
    char zone[16] = "Z";
    if (offsetSeconds != 0) {
        const int a = std::abs(offsetSeconds) / 60;
        std::snprintf(zone, sizeof zone, "%c%02d:%02d", offsetSeconds < 0 ? '-' : '+', a / 60,
                      a % 60);
    }
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%s", day.year, day.month,
                  day.day, day.hour, day.minute, second % 60, zone);
    return text;
}

std::string formatUtc(UtcSeconds t)
{
    return formatWithOffset(t, 0);
}

int levelFromSeverity(std::string_view severity)
{
    if (startsWithNoCase(severity, "extreme"))
        return 4;
    if (startsWithNoCase(severity, "severe"))
        return 3;
    if (startsWithNoCase(severity, "moderate"))
        return 2;
    // Minor, and Unknown: told at the lowest level rather than not at all.
    return 1;
}

int levelFromAwareness(std::string_view awareness)
{
    // "2; yellow; Moderate": the number leads; a feed that gives only the colour still counts.
    while (!awareness.empty() && awareness.front() == ' ')
        awareness.remove_prefix(1);
    if (!awareness.empty() && awareness.front() >= '1' && awareness.front() <= '4' &&
        (awareness.size() == 1 || awareness[1] == ';' || awareness[1] == ' '))
        return awareness.front() - '0';
    const std::string text(awareness);
    std::string lower;
    for (const char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("red") != std::string::npos)
        return 4;
    if (lower.find("orange") != std::string::npos)
        return 3;
    if (lower.find("yellow") != std::string::npos)
        return 2;
    if (lower.find("green") != std::string::npos)
        return 1;
    return 0;
}

const char* colourOfLevel(int level)
{
    return level >= 4 ? "red" : level == 3 ? "orange" : "yellow";
}

std::vector<Warning> pickLanguage(std::vector<Warning> messages, std::string_view lang)
{
    const std::string wanted = primarySubtag(lang);
    // Per identifier: the index of the best message so far and its rank (lower is better).
    std::map<std::string, std::pair<std::size_t, int>> best;
    std::vector<std::string> order;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const std::string language = primarySubtag(messages[i].language);
        const int rank = !wanted.empty() && language == wanted ? 0 : language == "en" ? 1 : 2;
        const auto [it, added] = best.try_emplace(messages[i].identifier, i, rank);
        if (added)
            order.push_back(messages[i].identifier);
        else if (rank < it->second.second)
            it->second = {i, rank};
    }
    std::vector<Warning> out;
    for (const std::string& id : order)
        out.push_back(std::move(messages[best[id].first]));
    return out;
}

std::vector<AppliedWarning> applyWarningRules(const std::vector<Warning>& forPlace,
                                              const std::vector<Warning>& feed, UtcSeconds now)
{
    std::set<std::string> replaced;
    std::map<std::string, const Warning*> known;
    for (const auto* list : {&feed, &forPlace}) {
        for (const Warning& w : *list) {
            known.emplace(w.identifier, &w);
            for (const auto& r : w.references)
                replaced.insert(r.identifier);
        }
    }
    // The chain's first message: follow the earliest reference back as far as it is known.
    const auto chainOf = [&](const Warning& w) {
        const Warning* at = &w;
        std::string id = w.identifier;
        for (int depth = 0; depth < 64 && at && !at->references.empty(); ++depth) {
            const auto earliest =
                std::min_element(at->references.begin(), at->references.end(),
                                 [](const Warning::Reference& a, const Warning::Reference& b) {
                                     return a.sent < b.sent;
                                 });
            id = earliest->identifier;
            const auto it = known.find(id);
            at = it == known.end() || it->second == at ? nullptr : it->second;
        }
        return id;
    };

    std::vector<AppliedWarning> out;
    std::set<std::string> chains;
    for (const Warning& w : forPlace) {
        if (w.msgType == "Cancel" || replaced.count(w.identifier) || w.level <= 0)
            continue;
        const UtcSeconds end = w.ends != kNoTime ? w.ends : w.expires;
        if (end != kNoTime && end <= now)
            continue;
        std::string chain = chainOf(w);
        // Two versions of one chain both present: the later sent one stands.
        if (!chains.insert(chain).second) {
            auto same = std::find_if(out.begin(), out.end(),
                                     [&](const AppliedWarning& a) { return a.chainId == chain; });
            if (same != out.end() && same->warning.sent < w.sent)
                same->warning = w;
            continue;
        }
        out.push_back({w, std::move(chain)});
    }
    std::stable_sort(out.begin(), out.end(), [](const AppliedWarning& a, const AppliedWarning& b) {
        if (a.warning.level != b.warning.level)
            return a.warning.level > b.warning.level;
        return a.warning.onset < b.warning.onset;
    });
    return out;
}

const char* sourceName(std::string_view id)
{
    if (id == "nws")
        return "National Weather Service";
    if (id == "meteoalarm")
        return "MeteoAlarm";
    if (id == "metalerts")
        return "MET Norway";
    return "";
}

const char* sourceCredit(std::string_view id)
{
    if (id == "nws")
        return "Warnings by the U.S. National Weather Service (weather.gov), public domain";
    if (id == "meteoalarm")
        return "Warnings by MeteoAlarm (meteoalarm.org, EUMETNET) from the national weather "
               "services";
    if (id == "metalerts")
        return "Warnings by MET Norway (met.no), CC BY 4.0";
    return "";
}

const char* sourceUrl(std::string_view id)
{
    if (id == "nws")
        return "https://www.weather.gov/";
    if (id == "meteoalarm")
        return "https://meteoalarm.org/";
    if (id == "metalerts")
        return "https://www.met.no/";
    return "";
}

std::string warningsJson(const std::string& link, UtcSeconds checked,
                         const std::vector<SourceState>& sources,
                         const std::vector<AppliedWarning>& warnings)
{
    json doc = {{"link", link}, {"checked", formatUtc(checked)}};
    bool complete = true;
    json list = json::array();
    for (const SourceState& s : sources) {
        json entry = {{"id", s.id},
                      {"name", sourceName(s.id)},
                      {"state", s.state},
                      {"credit", sourceCredit(s.id)},
                      {"url", sourceUrl(s.id)}};
        if (s.state == "failed")
            complete = false;
        // Why a source failed, or why it cannot say all it knows of the place.
        if (!s.reason.empty())
            entry["reason"] = s.reason;
        list.push_back(entry);
    }
    doc["complete"] = complete;
    doc["sources"] = list;
    json items = json::array();
    for (const AppliedWarning& a : warnings) {
        const Warning& w = a.warning;
        items.push_back({{"id", a.chainId},
                         {"thread", w.identifier},
                         {"source", w.source},
                         {"updated", w.sent != kNoTime ? formatUtc(w.sent) : ""},
                         {"level", w.level},
                         {"colour", colourOfLevel(w.level)},
                         {"severity", w.severity},
                         {"event", w.event},
                         {"headline", w.headline},
                         {"description", w.description},
                         {"instruction", w.instruction},
                         {"area", w.area},
                         {"onset", w.onsetText},
                         {"ends", w.endsText},
                         {"sender", w.sender},
                         {"url", w.url},
                         {"language", w.language}});
    }
    doc["warnings"] = items;
    // Replacement characters stand in for bytes a source sent that are not UTF-8.
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

void keepNextTwoHours(RainSoon& soon, UtcSeconds now)
{
    const UtcSeconds step = soon.stepMinutes * 60;
    const std::size_t count = static_cast<std::size_t>(2 * 3600 / std::max<UtcSeconds>(60, step));
    std::vector<RainRow> kept;
    for (const RainRow& r : soon.rows) {
        if (r.time + step > now && kept.size() < count)
            kept.push_back(r);
    }
    soon.rows = std::move(kept);
}

std::string rainSoonJson(const std::string& link, const RainSoon& soon)
{
    json rows = json::array();
    bool rainingNow = false;
    std::string starts, ends;
    bool inShower = false;
    for (std::size_t i = 0; i < soon.rows.size(); ++i) {
        const RainRow& r = soon.rows[i];
        const bool wet = r.rateMmH >= kRainThresholdMmH;
        if (i == 0)
            rainingNow = wet;
        if (wet && !inShower && starts.empty() && ends.empty() && !rainingNow)
            starts = formatWithOffset(r.time, soon.offsetSeconds);
        if (!wet && inShower && ends.empty())
            ends = formatWithOffset(r.time, soon.offsetSeconds);
        inShower = wet;
        rows.push_back({{"time", formatWithOffset(r.time, soon.offsetSeconds)},
                        {"rate_mm_h", std::round(r.rateMmH * 100) / 100}});
    }
    json doc = {{"link", link},
                {"source", soon.source},
                {"interpolated", soon.interpolated},
                {"issued", formatUtc(soon.issued)},
                {"step_minutes", soon.stepMinutes},
                {"raining_now", rainingNow},
                {"starts", starts},
                {"ends", ends},
                {"threshold_mm_h", kRainThresholdMmH},
                {"rows", rows}};
    return doc.dump(2) + "\n";
}

} // namespace nimbrel::service
