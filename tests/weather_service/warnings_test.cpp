// Official warnings and rain soon: the rules that pick what applies, the demo's script over the
// clock, and the live sources against a fake upstream on loopback.

#include "tests/weather_service/fake_upstream.h"
#include "weather_service/warnings_demo.h"
#include "weather_service/warnings_model.h"
#include "weather_service/weather_service.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <ctime>

using namespace nimbrel::service;
using nlohmann::json;

namespace {

// The demo speaks the machine's local time: these tests fix its zone.
class MachineZone
{
public:
    explicit MachineZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~MachineZone()
    {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_old;
};

json answerJson(const WeatherService& service, const std::string& target, int status = 200)
{
    const ServiceReply r = service.answer(target);
    EXPECT_EQ(r.status, status) << target << ": " << r.body;
    if (r.status != 200)
        return json();
    EXPECT_EQ(r.contentType, "application/json; charset=utf-8");
    return json::parse(r.body);
}

std::string header(const ServiceReply& r, const std::string& name)
{
    for (const auto& [n, v] : r.headers) {
        if (n == name)
            return v;
    }
    return "";
}

} // namespace

TEST(WarningTimes, ReadAndWriteInstantsWithOffsets)
{
    EXPECT_EQ(parseIsoInstant("2026-12-13T15:00:00+01:00"), parseIsoInstant("2026-12-13T14:00Z"));
    EXPECT_EQ(parseIsoInstant("2026-12-13T09:00:00-05:00"), parseIsoInstant("2026-12-13T14:00:00Z"));
    EXPECT_EQ(parseIsoInstant("2026-12-13T19:45:00+0545"), parseIsoInstant("2026-12-13T14:00:00Z"));
    EXPECT_EQ(parseIsoInstant(" 2026-12-13T14:00:00.250Z\n"), parseIsoInstant("2026-12-13T14:00Z"));
    for (const char* bad : {"", "2026-12-13", "2026-12-13T14:00", "2026-13-13T14:00Z",
                            "2026-12-13T14:00:00+1", "2026-12-13T14:00Zjunk", "yesterday"})
        EXPECT_FALSE(parseIsoInstant(bad)) << bad;
    const UtcSeconds t = *parseIsoInstant("2026-12-13T23:30:00Z");
    EXPECT_EQ(formatWithOffset(t, 3600), "2026-12-14T00:30:00+01:00");
    EXPECT_EQ(formatWithOffset(t, -18000), "2026-12-13T18:30:00-05:00");
    EXPECT_EQ(formatWithOffset(t, 20700), "2026-12-14T05:15:00+05:45");
    EXPECT_EQ(formatUtc(t), "2026-12-13T23:30:00Z");
}

TEST(WarningLevels, FromSeverityAndAwareness)
{
    EXPECT_EQ(levelFromSeverity("Extreme"), 4);
    EXPECT_EQ(levelFromSeverity("Severe"), 3);
    EXPECT_EQ(levelFromSeverity("Moderate"), 2);
    EXPECT_EQ(levelFromSeverity("Minor"), 1);
    EXPECT_EQ(levelFromSeverity("Unknown"), 1);
    EXPECT_EQ(levelFromAwareness("2; yellow; Moderate"), 2);
    EXPECT_EQ(levelFromAwareness("4; red; Extreme"), 4);
    EXPECT_EQ(levelFromAwareness("1; green; Minor"), 1);
    EXPECT_EQ(levelFromAwareness("Orange"), 3);
    EXPECT_EQ(levelFromAwareness("rubbish"), 0);
    EXPECT_STREQ(colourOfLevel(1), "yellow");
    EXPECT_STREQ(colourOfLevel(2), "yellow");
    EXPECT_STREQ(colourOfLevel(3), "orange");
    EXPECT_STREQ(colourOfLevel(4), "red");
}

TEST(WarningRules, ChainsCancelsExpiryAndOrder)
{
    const UtcSeconds now = *parseIsoInstant("2026-12-13T12:00:00Z");
    const auto message = [&](std::string id, int level, long onsetHours, long endsHours) {
        Warning w;
        w.identifier = std::move(id);
        w.msgType = "Alert";
        w.level = level;
        w.sent = now - 7200;
        w.onset = now + onsetHours * 3600;
        w.ends = endsHours == 0 ? kNoTime : now + endsHours * 3600;
        w.expires = now + 48 * 3600;
        return w;
    };
    Warning first = message("A1", 2, -1, 5);
    Warning second = message("A2", 3, -1, 6);
    second.msgType = "Update";
    second.sent = now - 3600;
    second.references = {{"A1", first.sent}};
    Warning third = message("A3", 3, -1, 6);
    third.msgType = "Update";
    third.sent = now - 60;
    third.references = {{"A2", second.sent}};
    Warning ended = message("B", 4, -5, -1);
    Warning later = message("C", 2, 3, 9);
    Warning sooner = message("D", 2, 1, 9);
    Warning green = message("E", 0, -1, 9);
    Warning cancelled = message("F", 4, -1, 9);
    Warning cancel = message("F-cancel", 4, -1, 9);
    cancel.msgType = "Cancel";
    cancel.references = {{"F", cancelled.sent}};
    Warning noEnd = message("G", 1, -1, 0); // ends unknown: its message's expiry counts
    noEnd.expires = now - 1;
    // Replaced by a message for another area: gone here as well.
    Warning moved = message("H1", 2, -1, 9);
    Warning movedUpdate = message("H2", 2, -1, 9);
    movedUpdate.references = {{"H1", moved.sent}};

    const std::vector<Warning> forPlace = {first,  second, ended,     later,  sooner, green,
                                           cancel, third,  cancelled, noEnd, moved};
    std::vector<Warning> feed = forPlace;
    feed.push_back(movedUpdate);
    const auto applied = applyWarningRules(forPlace, feed, now);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& a : applied)
        got.emplace_back(a.warning.identifier, a.chainId);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"A3", "A1"}, {"D", "D"}, {"C", "C"}};
    EXPECT_EQ(got, expected);
}

TEST(WarningRules, LanguageOfTheAskerElseEnglishElseFirst)
{
    std::vector<Warning> messages(5);
    const char* ids[] = {"X", "X", "X", "Y", "Y"};
    const char* langs[] = {"de-DE", "en-GB", "fr-FR", "fr-FR", "nl-NL"};
    for (int i = 0; i < 5; ++i) {
        messages[i].identifier = ids[i];
        messages[i].language = langs[i];
    }
    const auto language = [&](const char* lang) {
        std::vector<std::string> out;
        for (const Warning& w : pickLanguage(messages, lang))
            out.push_back(w.identifier + ":" + w.language);
        return out;
    };
    EXPECT_EQ(language("de"), (std::vector<std::string>{"X:de-DE", "Y:fr-FR"}));
    EXPECT_EQ(language("nl-BE"), (std::vector<std::string>{"X:en-GB", "Y:nl-NL"}));
    EXPECT_EQ(language(""), (std::vector<std::string>{"X:en-GB", "Y:fr-FR"}));
}

// The demo's script, seen at moments of its day in Berlin's zone.
TEST(DemoWarnings, FollowTheClock)
{
    MachineZone zone("Europe/Berlin");
    struct Case
    {
        const char* now;
        const char* link;
        std::vector<std::string> events; // in the answer's order
        std::vector<int> levels;
    };
    const Case cases[] = {
        {"2026-12-13 09:00", "USNY0017", {"Winter Storm Watch", "Wind Advisory"}, {2, 1}},
        {"2026-12-13 13:00", "NAM|US|NY|NEW YORK", {"Winter Storm Warning", "Wind Advisory"},
         {3, 1}},
        {"2026-12-13 10:00", "GMXX0015", {"slippery roads"}, {2}},
        {"2026-12-13 21:30", "GMXX0015", {}, {}},
        {"2026-12-13 19:59", "NOXX0014", {"Gale"}, {3}},
        {"2026-12-13 20:00", "NOXX0014", {}, {}},
        {"2026-12-13 03:00", "NOXX0030", {"Storm"}, {4}},
        {"2026-12-13 10:00", "UKXX0013", {}, {}},
        {"2026-12-13 10:00", "JAXX0012", {}, {}},
    };
    for (const Case& c : cases) {
        ServiceClock clock;
        clock.fixMoment(*parseLocalTime(c.now));
        const WeatherService service(Gazetteer::builtIn(), clock);
        const json doc = answerJson(service, "/nimbrel/warnings?link=" + std::string(c.link));
        if (doc.is_null())
            continue;
        std::vector<std::string> events;
        std::vector<int> levels;
        for (const json& w : doc["warnings"]) {
            events.push_back(w["event"]);
            levels.push_back(w["level"]);
        }
        EXPECT_EQ(events, c.events) << c.now << " " << c.link;
        EXPECT_EQ(levels, c.levels) << c.now << " " << c.link;
        EXPECT_EQ(doc["link"], c.link);
        EXPECT_TRUE(doc["complete"].get<bool>());
    }
}

TEST(DemoWarnings, UpdateKeepsTheChainAndAnswersCarryValidators)
{
    MachineZone zone("America/New_York");
    ServiceClock clock;
    clock.fixMoment(*parseLocalTime("2026-12-13 09:00"));
    const WeatherService service(Gazetteer::builtIn(), clock);
    const json before = answerJson(service, "/nimbrel/warnings?link=USNY0017");
    clock.fixMoment(*parseLocalTime("2026-12-13 12:30"));
    const json after = answerJson(service, "/nimbrel/warnings?link=USNY0017");
    ASSERT_FALSE(before["warnings"].empty());
    ASSERT_FALSE(after["warnings"].empty());
    EXPECT_EQ(before["warnings"][0]["id"], after["warnings"][0]["id"]);
    EXPECT_NE(before["warnings"][0]["thread"], after["warnings"][0]["thread"]);
    EXPECT_EQ(after["warnings"][0]["colour"], "orange");
    EXPECT_EQ(after["warnings"][0]["onset"], "2026-12-13T00:00:00-05:00");
    EXPECT_EQ(after["warnings"][0]["ends"], "2026-12-14T06:00:00-05:00");
    EXPECT_EQ(after["warnings"][0]["updated"], "2026-12-13T17:00:00Z");
    EXPECT_EQ(after["checked"], "2026-12-13T17:30:00Z");
    const std::vector<std::string> sources = {"nws", "meteoalarm", "metalerts"};
    const std::vector<std::string> states = {"ok", "not-covered", "not-covered"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(after["sources"][i]["id"], sources[i]);
        EXPECT_EQ(after["sources"][i]["state"], states[i]);
        EXPECT_FALSE(after["sources"][i]["credit"].get<std::string>().empty());
    }
    const ServiceReply r = service.answer("/nimbrel/warnings?link=USNY0017");
    EXPECT_EQ(header(r, "Cache-Control"), "max-age=60");
    EXPECT_FALSE(header(r, "ETag").empty());
}

TEST(DemoWarnings, LanguageUnknownPlacesAndUnknownAnswers)
{
    MachineZone zone("Europe/Berlin");
    ServiceClock clock;
    clock.fixMoment(*parseLocalTime("2026-12-13 10:00"));
    const WeatherService service(Gazetteer::builtIn(), clock);
    const json german = answerJson(service, "/nimbrel/warnings?link=GMXX0015&lang=de");
    ASSERT_EQ(german["warnings"].size(), 1u);
    EXPECT_EQ(german["warnings"][0]["event"], "GLÄTTE");
    EXPECT_EQ(german["warnings"][0]["language"], "de-DE");
    EXPECT_EQ(german["warnings"][0]["ends"], "2026-12-13T21:00:00+01:00");

    const ServiceReply unknown = service.answer("/nimbrel/warnings?link=XXXX0000");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(service.answer("/nimbrel/soon?link=").status, 404);
    const ServiceReply failed = service.answer("/nimbrel/warnings?link=GMXX0028");
    EXPECT_EQ(failed.status, 503);
    EXPECT_EQ(failed.contentType, "text/plain; charset=utf-8");
    EXPECT_EQ(header(failed, "Cache-Control"), "no-store");
    EXPECT_EQ(failed.body.find('\n'), failed.body.size() - 1);
}

TEST(DemoRainSoon, RainStartsAbout25MinutesAfterNowAndEnds)
{
    MachineZone zone("Europe/Oslo");
    ServiceClock clock;
    clock.fixMoment(*parseLocalTime("2026-12-13 14:07"));
    const WeatherService service(Gazetteer::builtIn(), clock);
    const json oslo = answerJson(service, "/nimbrel/soon?link=NOXX0014");
    EXPECT_EQ(oslo["source"], "met-nowcast");
    EXPECT_EQ(oslo["step_minutes"], 5);
    EXPECT_FALSE(oslo["raining_now"].get<bool>());
    EXPECT_EQ(oslo["starts"], "2026-12-13T14:30:00+01:00");
    EXPECT_EQ(oslo["ends"], "2026-12-13T15:15:00+01:00");
    EXPECT_EQ(oslo["rows"].size(), 24u);
    EXPECT_EQ(oslo["rows"][0]["time"], "2026-12-13T14:05:00+01:00");

    const json seattle = answerJson(service, "/nimbrel/soon?link=USWA0018");
    EXPECT_EQ(seattle["source"], "open-meteo");
    EXPECT_FALSE(seattle["interpolated"].get<bool>());
    EXPECT_EQ(seattle["step_minutes"], 15);
    EXPECT_TRUE(seattle["raining_now"].get<bool>());
    EXPECT_EQ(seattle["starts"], "");
    EXPECT_EQ(seattle["ends"], "2026-12-13T14:45:00+01:00");
    EXPECT_EQ(seattle["rows"].size(), 8u);

    const json tokyo = answerJson(service, "/nimbrel/soon?link=JAXX0012");
    EXPECT_TRUE(tokyo["interpolated"].get<bool>());
    EXPECT_FALSE(tokyo["raining_now"].get<bool>());
    EXPECT_EQ(tokyo["starts"], "");
    EXPECT_EQ(tokyo["ends"], "");
}
