#include "warning_readers.h"

#include <nlohmann/json.hpp>

namespace nimbrel::service {

namespace {

using nlohmann::json;

std::string text(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

const json& features(const json& doc, const char* who)
{
    if (!doc.is_object() || !doc.contains("features") || !doc["features"].is_array())
        throw CapFormatError(std::string(who) + ": not a feature collection");
    return doc["features"];
}

// The member of an object, or nullptr when either is missing.
const json* member(const json* object, const char* key)
{
    if (!object || !object->is_object())
        return nullptr;
    const auto it = object->find(key);
    return it == object->end() ? nullptr : &*it;
}

json parsed(std::string_view body, const char* who)
{
    json doc = json::parse(body, nullptr, false);
    if (doc.is_discarded())
        throw CapFormatError(std::string(who) + ": not JSON");
    return doc;
}

void setTimes(Warning& w, const std::string& onset, const std::string& ends,
              const std::string& expires)
{
    if (const auto t = parseIsoInstant(onset)) {
        w.onset = *t;
        w.onsetText = onset;
    }
    if (const auto t = parseIsoInstant(expires))
        w.expires = *t;
    if (const auto t = parseIsoInstant(ends)) {
        w.ends = *t;
        w.endsText = ends;
    } else if (w.expires != kNoTime) {
        w.endsText = expires;
    }
}

} // namespace

PointWarnings readNwsAlerts(std::string_view body)
{
    const json doc = parsed(body, "National Weather Service");
    PointWarnings out;
    for (const json& f : features(doc, "National Weather Service")) {
        const json& p = f.is_object() ? f.value("properties", json()) : json();
        if (!p.is_object() || text(p, "id").empty()) {
            ++out.skipped;
            continue;
        }
        // Tests and exercises are not warnings.
        if (const std::string status = text(p, "status"); !status.empty() && status != "Actual") {
            ++out.skipped;
            continue;
        }
        Warning w;
        w.identifier = text(p, "id");
        w.source = "nws";
        w.msgType = text(p, "messageType").empty() ? "Alert" : text(p, "messageType");
        w.sent = parseIsoInstant(text(p, "sent")).value_or(kNoTime);
        if (const auto refs = p.find("references"); refs != p.end() && refs->is_array()) {
            for (const json& r : *refs) {
                if (r.is_object() && !text(r, "identifier").empty())
                    w.references.push_back({text(r, "identifier"),
                                            parseIsoInstant(text(r, "sent")).value_or(kNoTime)});
            }
        }
        w.severity = text(p, "severity");
        w.level = levelFromSeverity(w.severity);
        w.event = text(p, "event");
        w.headline = text(p, "headline");
        w.description = text(p, "description");
        w.instruction = text(p, "instruction");
        w.area = text(p, "areaDesc");
        w.sender = text(p, "senderName");
        w.url = text(p, "@id").empty() ? text(f, "id") : text(p, "@id");
        w.language = "en-US";
        const std::string onset =
            text(p, "onset").empty() ? text(p, "effective") : text(p, "onset");
        setTimes(w, onset, text(p, "ends"), text(p, "expires"));
        out.warnings.push_back(std::move(w));
    }
    return out;
}

PointWarnings readMetAlerts(std::string_view body, std::string_view language)
{
    const json doc = parsed(body, "MET Norway");
    PointWarnings out;
    for (const json& f : features(doc, "MET Norway")) {
        const json& p = f.is_object() ? f.value("properties", json()) : json();
        if (!p.is_object() || text(p, "id").empty()) {
            ++out.skipped;
            continue;
        }
        Warning w;
        w.identifier = text(p, "id");
        w.source = "metalerts";
        w.msgType =
            text(p, "type") == "Update" || text(p, "type") == "Cancel" ? text(p, "type") : "Alert";
        w.severity = text(p, "severity");
        const int awareness = levelFromAwareness(text(p, "awareness_level"));
        w.level = awareness > 0 ? awareness : levelFromSeverity(w.severity);
        if (w.level == 1)
            w.level = 0; // green: nothing to be aware of
        w.event = text(p, "eventAwarenessName").empty() ? text(p, "event")
                                                        : text(p, "eventAwarenessName");
        w.headline = text(p, "title");
        w.description = text(p, "description");
        if (const std::string c = text(p, "consequences"); !c.empty())
            w.description += (w.description.empty() ? "" : "\n\n") + c;
        w.instruction = text(p, "instruction");
        w.area = text(p, "area");
        w.sender = "MET Norway";
        w.url = text(p, "web");
        w.language = text(doc, "lang").empty() ? std::string(language) : text(doc, "lang");
        std::string onset, ends;
        const json& when = f.value("when", json());
        if (when.is_object() && when.value("interval", json()).is_array() &&
            when["interval"].size() == 2 && when["interval"][0].is_string() &&
            when["interval"][1].is_string()) {
            onset = when["interval"][0].get<std::string>();
            ends = when["interval"][1].get<std::string>();
        }
        setTimes(w, onset, ends, ends);
        if (w.ends == kNoTime) {
            ++out.skipped; // without its interval a warning could never be seen to end
            continue;
        }
        w.sent = w.onset;
        out.warnings.push_back(std::move(w));
    }
    return out;
}

RainSoon readOpenMeteoMinutely(std::string_view body)
{
    const json doc = parsed(body, "Open-Meteo");
    const json& block = doc.is_object() ? doc.value("minutely_15", json()) : json();
    if (!block.is_object() || !block.value("time", json()).is_array() ||
        !block.value("precipitation", json()).is_array() ||
        block["time"].size() != block["precipitation"].size() ||
        !doc.value("utc_offset_seconds", json()).is_number_integer())
        throw CapFormatError("Open-Meteo: no minutely_15 precipitation");
    RainSoon soon;
    soon.source = "open-meteo";
    soon.stepMinutes = 15;
    soon.offsetSeconds = doc["utc_offset_seconds"].get<int>();
    for (std::size_t i = 0; i < block["time"].size(); ++i) {
        const json& t = block["time"][i];
        const json& v = block["precipitation"][i];
        if (!t.is_string())
            throw CapFormatError("Open-Meteo: a time that is not text");
        // Local times without an offset: the answer's offset places them.
        const auto local = parseIsoInstant(t.get<std::string>() + "Z");
        if (!local)
            throw CapFormatError("Open-Meteo: unreadable time " + t.get<std::string>());
        if (!v.is_number())
            continue; // a step the model left out: neither rain nor dry
        const UtcSeconds end = *local - soon.offsetSeconds;
        soon.rows.push_back({end - 15 * 60, v.get<double>() * 4});
    }
    return soon;
}

RainSoon readNowcast(std::string_view body, bool& covered)
{
    const json doc = parsed(body, "MET Norway Nowcast");
    const json& props = doc.is_object() ? doc.value("properties", json()) : json();
    if (!props.is_object() || !props.value("timeseries", json()).is_array() ||
        !props.value("meta", json()).is_object())
        throw CapFormatError("MET Norway Nowcast: no timeseries");
    const json& meta = props["meta"];
    covered = text(meta, "radar_coverage") == "ok";
    RainSoon soon;
    soon.source = "met-nowcast";
    soon.stepMinutes = 5;
    soon.issued = parseIsoInstant(text(meta, "updated_at")).value_or(0);
    for (const json& step : props["timeseries"]) {
        if (!step.is_object())
            continue;
        const auto t = parseIsoInstant(text(step, "time"));
        const json* rate = member(member(member(member(&step, "data"), "instant"), "details"),
                                  "precipitation_rate");
        if (!t || !rate || !rate->is_number())
            continue;
        soon.rows.push_back({*t, rate->get<double>()});
    }
    return soon;
}

} // namespace nimbrel::service
