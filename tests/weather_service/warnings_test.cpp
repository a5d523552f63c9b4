// Official warnings and rain soon: the rules that pick what applies, the demo's script over the
// clock, and the live sources against a fake upstream on loopback.

#include "tests/weather_service/fake_upstream.h"
#include "weather_service/cap_reader.h"
#include "weather_service/warnings_demo.h"
#include "weather_service/warnings_model.h"
#include "weather_service/warnings_source.h"
#include "weather_service/weather_service.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <ctime>
#include <map>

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
    EXPECT_EQ(parseIsoInstant("2026-12-13T09:00:00-05:00"),
              parseIsoInstant("2026-12-13T14:00:00Z"));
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

TEST(WarningCoverage, SourcesPerCountry)
{
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"US", {"nws"}},
        {"United States", {"nws"}},
        {"PR", {"nws"}},
        {"Germany", {"meteoalarm"}},
        {"de", {"meteoalarm"}},
        {"NO", {"meteoalarm", "metalerts"}},
        {"Japan", {}},
        {"JP", {}},
        {"", {}},
    };
    for (const auto& [country, sources] : cases)
        EXPECT_EQ(warningSourcesFor(countryCodeOf(country)), sources) << country;
    EXPECT_EQ(meteoalarmFeedName("GB"), "united-kingdom");
    EXPECT_TRUE(nowcastCovers("FI"));
    EXPECT_FALSE(nowcastCovers("DE"));
    EXPECT_TRUE(minutelyIsNative(52.5, 13.4));
    EXPECT_TRUE(minutelyIsNative(40.7, -74.0));
    EXPECT_FALSE(minutelyIsNative(35.7, 139.7));
    EXPECT_FALSE(minutelyIsNative(-33.9, 151.2));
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

    const std::vector<Warning> forPlace = {first,  second, ended,     later, sooner, green,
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
        {"2026-12-13 13:00",
         "NAM|US|NY|NEW YORK",
         {"Winter Storm Warning", "Wind Advisory"},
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

// ---- The live sources against the fake upstream ----

namespace {

using namespace nimbrel::service::testing;

// 2026-12-13 10:20 UTC: 05:20 in New York, 11:20 in Berlin and Oslo.
const std::chrono::system_clock::time_point kLiveNow =
    std::chrono::system_clock::time_point(std::chrono::seconds(1797157200));

// The gazetteer's cities, as the live mode resolves them.
LiveSource::Resolved gazetteerPlace(const std::string& link)
{
    LiveSource::Resolved r;
    const GazetteerCity* c = Gazetteer::builtIn().findW(link);
    if (!c) {
        r.status = 404;
        r.reason = "unknown place " + link;
        return r;
    }
    LivePlace p;
    p.name = c->name;
    p.region = c->region;
    p.aliases = c->aliases;
    p.country = c->country;
    p.latitude = c->latitude;
    p.longitude = c->longitude;
    r.place = p;
    return r;
}

WarningsOptions fakeOptions(const FakeUpstream& fake)
{
    WarningsOptions o;
    o.nwsUrl = o.meteoalarmUrl = o.metalertsUrl = o.forecastUrl = o.metUrl = fake.url();
    o.upstream.userAgent = "Nimbrel/1.5 nimbrel-weather-service (test@example.org)";
    o.upstream.totalTimeout = std::chrono::milliseconds(1500);
    o.upstream.readTimeout = std::chrono::milliseconds(1000);
    o.now = [] { return kLiveNow; };
    return o;
}

json bodyOf(const LiveAnswer& a)
{
    EXPECT_EQ(a.status, 200) << a.reason;
    return a.status == 200 ? json::parse(a.body) : json();
}

std::vector<std::string> eventsOf(const json& doc)
{
    std::vector<std::string> out;
    if (doc.is_object())
        for (const json& w : doc["warnings"])
            out.push_back(w["event"].get<std::string>() + "/" +
                          std::to_string(w["level"].get<int>()));
    return out;
}

std::string stateOf(const json& doc, const char* source)
{
    if (!doc.is_object())
        return "";
    for (const json& s : doc["sources"])
        if (s["id"] == source)
            return s["state"];
    return "";
}

// The National Weather Service's active alerts for a point (GeoJSON, CAP properties): an update
// of an earlier warning, an advisory without "ends", a test message.
const char* const kNwsAlerts = R"json({
 "@context": ["https://geojson.org/geojson-ld/geojson-context.jsonld", {"@version": "1.1"}],
 "type": "FeatureCollection",
 "features": [
  {"id": "https://api.weather.gov/alerts/urn:oid:2.49.0.1.840.0.b2",
   "type": "Feature", "geometry": null,
   "properties": {
    "@id": "https://api.weather.gov/alerts/urn:oid:2.49.0.1.840.0.b2",
    "@type": "wx:Alert", "id": "urn:oid:2.49.0.1.840.0.b2",
    "areaDesc": "New York (Manhattan); Bronx",
    "sent": "2026-12-13T04:10:00-05:00", "effective": "2026-12-13T04:10:00-05:00",
    "onset": "2026-12-13T07:00:00-05:00", "expires": "2026-12-13T12:00:00-05:00",
    "ends": "2026-12-14T07:00:00-05:00", "status": "Actual", "messageType": "Update",
    "category": "Met", "severity": "Severe", "certainty": "Likely", "urgency": "Expected",
    "event": "Winter Storm Warning", "sender": "w-nws.webmaster@noaa.gov",
    "senderName": "NWS New York NY",
    "headline": "Winter Storm Warning issued December 13 at 4:10AM EST until December 14 at 7:00AM EST by NWS New York NY",
    "description": "* WHAT...Heavy snow expected.", "instruction": "If you must travel, keep an extra flashlight.",
    "response": "Prepare",
    "references": [{"@id": "https://api.weather.gov/alerts/urn:oid:2.49.0.1.840.0.a1",
                    "identifier": "urn:oid:2.49.0.1.840.0.a1", "sender": "w-nws.webmaster@noaa.gov",
                    "sent": "2026-12-12T15:00:00-05:00"}]}},
  {"id": "https://api.weather.gov/alerts/urn:oid:2.49.0.1.840.0.c3",
   "type": "Feature", "geometry": {"type": "Polygon", "coordinates": [[[-74.3, 40.5], [-73.7, 40.5], [-73.7, 40.9], [-74.3, 40.5]]]},
   "properties": {
    "id": "urn:oid:2.49.0.1.840.0.c3", "areaDesc": "Kings (Brooklyn)",
    "sent": "2026-12-13T04:30:00-05:00", "effective": "2026-12-13T04:30:00-05:00",
    "onset": null, "expires": "2026-12-13T18:00:00-05:00", "ends": null,
    "status": "Actual", "messageType": "Alert", "severity": "Minor",
    "event": "Special Weather Statement", "senderName": "NWS New York NY",
    "headline": "Special Weather Statement", "description": "Slippery spots.", "instruction": null,
    "references": []}},
  {"id": "https://api.weather.gov/alerts/urn:oid:2.49.0.1.840.0.t9",
   "type": "Feature", "geometry": null,
   "properties": {"id": "urn:oid:2.49.0.1.840.0.t9", "sent": "2026-12-13T04:00:00-05:00",
    "expires": "2026-12-13T23:00:00-05:00", "status": "Test", "messageType": "Alert",
    "severity": "Extreme", "event": "Test Message", "references": []}}
 ],
 "title": "Current watches, warnings, and advisories for 40.71 N, 74.01 W",
 "updated": "2026-12-13T09:30:00+00:00"
})json";

// A MeteoAlarm national Atom feed with CAP fields per entry: outlines (CAP polygons, lat,lon)
// around Berlin and around Munich, an expired one around Berlin, a green one, and, when
// `withCodeOnly`, a current yellow warning that names its area by code only.
std::string meteoalarmFeed(bool withCodeOnly, const std::string& extraEntries = "")
{
    const auto entry = [](const std::string& id, const std::string& event,
                          const std::string& awareness, const std::string& severity,
                          const std::string& onset, const std::string& expires,
                          const std::string& area, const std::string& msgType = "Alert",
                          const std::string& references = "") {
        return "<entry><id>https://feeds.meteoalarm.org/api/v1/warnings/" + id +
               "</id>"
               "<title>" +
               event +
               "</title><updated>2026-12-13T06:00:00+01:00</updated>"
               "<link href=\"https://feeds.meteoalarm.org/api/v1/warnings/feeds-germany/" +
               id +
               "\" type=\"application/cap+xml\"/>"
               "<cap:identifier>" +
               id +
               "</cap:identifier>"
               "<cap:sender>opendata@dwd.de</cap:sender><cap:sent>2026-12-13T06:00:00+01:00</"
               "cap:sent>"
               "<cap:status>Actual</cap:status><cap:msgType>" +
               msgType +
               "</cap:msgType>"
               "<cap:references>" +
               references +
               "</cap:references>"
               "<cap:language>de-DE</cap:language><cap:event>" +
               event +
               "</cap:event>"
               "<cap:severity>" +
               severity +
               "</cap:severity>"
               "<cap:parameter><valueName>awareness_level</valueName><value>" +
               awareness +
               "</value></cap:parameter>"
               "<cap:parameter><valueName>awareness_type</valueName><value>2; "
               "snow-ice</value></cap:parameter>"
               "<cap:onset>" +
               onset + "</cap:onset><cap:expires>" + expires +
               "</cap:expires>"
               "<cap:senderName>Deutscher Wetterdienst</cap:senderName>"
               "<cap:headline>Amtliche WARNUNG vor " +
               event +
               "</cap:headline>"
               "<cap:description>Es tritt " +
               event +
               " auf.</cap:description>"
               "<cap:area>" +
               area + "</cap:area></entry>\n";
    };
    const std::string berlin =
        "<cap:areaDesc>Berlin</cap:areaDesc>"
        "<cap:polygon>52.3,13.0 52.3,13.8 52.7,13.8 52.7,13.0 52.3,13.0</cap:polygon>"
        "<cap:geocode><valueName>EMMA_ID</valueName><value>DE300</value></cap:geocode>";
    const std::string munich =
        "<cap:areaDesc>München</cap:areaDesc>"
        "<cap:polygon>48.0,11.3 48.0,11.8 48.3,11.8 48.3,11.3 48.0,11.3</cap:polygon>";
    std::string feed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<feed xmlns=\"http://www.w3.org/2005/Atom\" "
                       "xmlns:cap=\"urn:oasis:names:tc:emergency:cap:1.2\">"
                       "<id>https://feeds.meteoalarm.org/feeds/meteoalarm-legacy-atom-germany</id>"
                       "<title>MeteoAlarm Germany</title><updated>2026-12-13T10:00:00Z</updated>\n";
    feed += entry("2.49.0.0.276.0.DWD.berlin.1", "GLÄTTE", "3; orange; Severe", "Severe",
                  "2026-12-13T08:00:00+01:00", "2026-12-14T10:00:00+01:00", berlin);
    feed += entry("2.49.0.0.276.0.DWD.munich.1", "STURMBÖEN", "2; yellow; Moderate", "Moderate",
                  "2026-12-13T14:00:00+01:00", "2026-12-13T22:00:00+01:00", munich);
    feed += entry("2.49.0.0.276.0.DWD.berlin.old", "FROST", "2; yellow; Moderate", "Moderate",
                  "2026-12-12T18:00:00+01:00", "2026-12-13T09:00:00+01:00", berlin);
    feed += entry("2.49.0.0.276.0.DWD.berlin.green", "NEBEL", "1; green; Minor", "Minor",
                  "2026-12-13T08:00:00+01:00", "2026-12-13T20:00:00+01:00", berlin);
    if (withCodeOnly)
        feed += entry("2.49.0.0.276.0.DWD.code.1", "GEWITTER", "2; yellow; Moderate", "Moderate",
                      "2026-12-13T08:00:00+01:00", "2026-12-13T20:00:00+01:00",
                      "<cap:areaDesc>Kreis Ahrweiler</cap:areaDesc><cap:geocode><valueName>"
                      "EMMA_ID</valueName><value>DE413</value></cap:geocode>");
    feed += extraEntries;
    return feed + "</feed>\n";
}

// MET Norway's MetAlerts for a point (GeoJSON; the interval is the warning's validity).
std::string metAlerts(const std::string& lang)
{
    return R"({"type": "FeatureCollection", "lang": ")" + lang +
           R"(", "lastChange": "2026-12-13T07:00:00+00:00",
 "features": [{"type": "Feature",
   "geometry": {"type": "Polygon", "coordinates": [[[10.0, 59.5], [11.5, 59.5], [11.5, 60.2], [10.0, 60.2], [10.0, 59.5]]]},
   "properties": {"id": "2.49.0.1.578.0.20261213070000.042", "area": "Oslo og Akershus",
     "awarenessResponse": "Følg med", "awarenessSeriousness": "Utfordrende situasjon",
     "awareness_level": "2; yellow; Moderate", "awareness_type": "2; snow",
     "certainty": "Likely", "consequences": "Vanskelige kjøreforhold.", "county": ["03"],
     "description": "Snø, 15 til 25 cm.", "event": "snow", "eventAwarenessName": "Snø",
     "instruction": "Beregn god tid.", "severity": "Moderate", "status": "Actual",
     "title": "Snø, gult nivå, Oslo og Akershus, 13 desember 12:00 UTC til 14 desember 06:00 UTC.",
     "type": "Alert", "web": "https://www.met.no/vaer-og-klima/ekstremvaervarsler-og-andre-farevarsler"},
   "when": {"interval": ["2026-12-13T12:00:00+00:00", "2026-12-14T06:00:00+00:00"]}}]})";
}

// Open-Meteo's 15-minute precipitation (local times, sum of the 15 minutes before each).
std::string minutely(int offsetSeconds, const std::string& firstLocal, std::vector<double> mm)
{
    json times = json::array(), values = json::array();
    const UtcSeconds first = *parseIsoInstant(firstLocal + ":00Z");
    for (std::size_t i = 0; i < mm.size(); ++i) {
        times.push_back(formatUtc(first + static_cast<UtcSeconds>(i) * 900).substr(0, 16));
        values.push_back(mm[i] < 0 ? json(nullptr) : json(mm[i]));
    }
    return json{{"latitude", 47.6},
                {"longitude", -122.3},
                {"utc_offset_seconds", offsetSeconds},
                {"timezone", "America/Los_Angeles"},
                {"minutely_15_units", {{"time", "iso8601"}, {"precipitation", "mm"}}},
                {"minutely_15", {{"time", times}, {"precipitation", values}}}}
        .dump();
}

// MET Norway's Nowcast: 5-minute steps from `firstUtc`, rates in mm/h.
std::string nowcast(const std::string& coverage, const std::string& firstUtc,
                    std::vector<double> rates)
{
    json series = json::array();
    const UtcSeconds first = *parseIsoInstant(firstUtc);
    for (std::size_t i = 0; i < rates.size(); ++i)
        series.push_back(
            {{"time", formatUtc(first + static_cast<UtcSeconds>(i) * 300)},
             {"data",
              {{"instant",
                {{"details", {{"air_temperature", -1.5}, {"precipitation_rate", rates[i]}}}}}}}});
    return json{{"type", "Feature"},
                {"geometry", {{"type", "Point"}, {"coordinates", {10.75, 59.91, 23}}}},
                {"properties",
                 {{"meta",
                   {{"updated_at", firstUtc},
                    {"units", {{"precipitation_rate", "mm/h"}}},
                    {"radar_coverage", coverage}}},
                  {"timeseries", series}}}}
        .dump();
}

} // namespace

TEST(LiveWarnings, NationalWeatherServiceForAPoint)
{
    FakeUpstream fake;
    fake.nws = [](const httplib::Request& req) {
        EXPECT_EQ(req.get_param_value("point"), "40.7100,-74.0100");
        FakeReply r(200, kNwsAlerts);
        r.type = "application/geo+json";
        return r;
    };
    WarningsSource source(gazetteerPlace, fakeOptions(fake));
    const json doc = bodyOf(source.warnings("USNY0017", ""));
    EXPECT_EQ(eventsOf(doc),
              (std::vector<std::string>{"Winter Storm Warning/3", "Special Weather Statement/1"}));
    ASSERT_EQ(doc["warnings"].size(), 2u);
    const json& storm = doc["warnings"][0];
    EXPECT_EQ(storm["id"], "urn:oid:2.49.0.1.840.0.a1"); // the chain's first message
    EXPECT_EQ(storm["thread"], "urn:oid:2.49.0.1.840.0.b2");
    EXPECT_EQ(storm["onset"], "2026-12-13T07:00:00-05:00");
    EXPECT_EQ(storm["ends"], "2026-12-14T07:00:00-05:00");
    EXPECT_EQ(storm["updated"], "2026-12-13T09:10:00Z");
    EXPECT_EQ(storm["sender"], "NWS New York NY");
    EXPECT_EQ(doc["warnings"][1]["ends"], "2026-12-13T18:00:00-05:00"); // its expiry
    EXPECT_EQ(stateOf(doc, "nws"), "ok");
    EXPECT_EQ(stateOf(doc, "meteoalarm"), "not-covered");
    EXPECT_TRUE(doc["complete"].get<bool>());
    EXPECT_EQ(doc["checked"], "2026-12-13T10:20:00Z");
    EXPECT_EQ(fake.lastHeader("Accept"), "application/geo+json");
    EXPECT_NE(fake.lastHeader("User-Agent").find("Nimbrel/"), std::string::npos);
    EXPECT_NE(fake.lastHeader("User-Agent").find("test@example.org"), std::string::npos);
    // Kept: the next request asks nobody.
    bodyOf(source.warnings("USNY0017", "de"));
    EXPECT_EQ(fake.count("/alerts/active"), 1);
    // A place the sources do not cover: nothing asked, nothing claimed.
    const json tokyo = bodyOf(source.warnings("JAXX0012", ""));
    EXPECT_TRUE(tokyo["warnings"].empty());
    EXPECT_EQ(stateOf(tokyo, "nws"), "not-covered");
    EXPECT_EQ(source.upstreamRequests(), 1);
}

TEST(LiveWarnings, MeteoalarmFeedIsSharedAndPlacedByOutline)
{
    FakeUpstream fake;
    bool codeOnly = false;
    fake.meteoalarm = [&](const httplib::Request&) {
        FakeReply r(200, meteoalarmFeed(codeOnly));
        r.type = "application/atom+xml";
        return r;
    };
    {
        WarningsSource source(gazetteerPlace, fakeOptions(fake));
        const json berlin = bodyOf(source.warnings("GMXX0015", "de"));
        const json munich = bodyOf(source.warnings("GMXX0028", "de"));
        const json hamburg = bodyOf(source.warnings("GMXX0019", "de"));
        EXPECT_EQ(eventsOf(berlin), (std::vector<std::string>{"GLÄTTE/3"}));
        EXPECT_EQ(eventsOf(munich), (std::vector<std::string>{"STURMBÖEN/2"}));
        EXPECT_TRUE(eventsOf(hamburg).empty());
        EXPECT_EQ(stateOf(hamburg, "meteoalarm"), "ok");
        ASSERT_FALSE(berlin["warnings"].empty());
        EXPECT_EQ(berlin["warnings"][0]["colour"], "orange");
        EXPECT_EQ(berlin["warnings"][0]["onset"], "2026-12-13T08:00:00+01:00");
        EXPECT_EQ(berlin["warnings"][0]["area"], "Berlin");
        EXPECT_EQ(berlin["warnings"][0]["language"], "de-DE");
        EXPECT_NE(berlin["warnings"][0]["url"].get<std::string>().find("feeds-germany"),
                  std::string::npos);
        // One request for the country, whatever the number of its places.
        EXPECT_EQ(fake.count("/feeds/meteoalarm-legacy-atom-germany"), 1);
    }
    {
        // A warning placed by code only could hold any place of the country: no place of it
        // is said to be free of warnings, and those placed by outline are still told.
        codeOnly = true;
        WarningsSource source(gazetteerPlace, fakeOptions(fake));
        const json berlin = bodyOf(source.warnings("GMXX0015", "de"));
        const json hamburg = bodyOf(source.warnings("GMXX0019", "de"));
        EXPECT_EQ(eventsOf(berlin), (std::vector<std::string>{"GLÄTTE/3"}));
        EXPECT_EQ(stateOf(berlin, "meteoalarm"), "not-covered");
        EXPECT_EQ(stateOf(hamburg, "meteoalarm"), "not-covered");
        EXPECT_TRUE(hamburg["warnings"].empty());
    }
}

namespace {

// An entry of MeteoAlarm's legacy Atom feed as it documents them: one entry per language and
// area of a warning, the CAP fields directly in the entry, the area by its name and a code
// (EMMA_ID, NUTS2, NUTS3), or by an outline, and a link naming the code.
// `warning` is the colour and the hazard ("Yellow Thunderstorm"): the entry's title leads
// with both, its event says "Yellow warning for thunderstorm".
std::string atomEntry(const std::string& id, const std::string& warning,
                      const std::string& severity, const std::string& onset,
                      const std::string& areaDesc, const std::string& codeName,
                      const std::string& code, const std::string& polygon = "")
{
    const std::size_t blank = warning.find(' ');
    std::string hazard = warning.substr(blank + 1);
    for (char& c : hazard)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string event = warning.substr(0, blank) + " warning for " + hazard;
    std::string e = "<entry>";
    if (!codeName.empty())
        e += "<cap:geocode><valueName>" + codeName + "</valueName><value>" + code +
             "</value></cap:geocode>";
    e += "<cap:areaDesc>" + areaDesc + "</cap:areaDesc>";
    if (!polygon.empty())
        e += "<cap:polygon>" + polygon + "</cap:polygon>";
    e += "<cap:event>" + event +
         "</cap:event><cap:sent>2026-12-13T06:00:00+00:00</cap:sent>"
         "<cap:expires>2026-12-14T06:00:00+00:00</cap:expires>"
         "<cap:effective>2026-12-13T06:00:00+00:00</cap:effective><cap:onset>" +
         onset + "</cap:onset><cap:certainty>Likely</cap:certainty><cap:severity>" + severity +
         "</cap:severity><cap:urgency>Future</cap:urgency><cap:scope>Public</cap:scope>"
         "<cap:message_type>Alert</cap:message_type><cap:status>Actual</cap:status>"
         "<cap:identifier>" +
         id + "</cap:identifier><link href=\"https://meteoalarm.org?geocode=" + codeName + ":" +
         code + "\" hreflang=\"de\" title=\"" + areaDesc +
         "\"/><author><name>meteoalarm.org</name><uri>https://meteoalarm.org</uri></author>"
         "<published>2026-12-13T06:00:00Z</published>"
         "<id>https://hub.meteoalarm.org/warnings/feeds-germany/" +
         id + "?index_info=0&amp;index_area=0&amp;index_geocode=0</id><title>" + warning +
         " Warning issued for Germany - " + areaDesc +
         "</title><updated>2026-12-13T06:00:00Z</updated>"
         "</entry>\n";
    return e;
}

std::string atomFeed(const std::vector<std::string>& entries)
{
    std::string feed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<feed xmlns=\"http://www.w3.org/2005/Atom\" "
                       "xmlns:cap=\"urn:oasis:names:tc:emergency:cap:1.2\">"
                       "<id>https://feeds.meteoalarm.org/feeds/meteoalarm-legacy-atom-germany</id>"
                       "<title>MeteoAlarm Germany</title><updated>2026-12-13T10:00:00Z</updated>\n";
    for (const std::string& e : entries)
        feed += e;
    return feed + "</feed>\n";
}

// Berlin and München as the gazetteer knows them (München also as Munich and Muenchen), and a
// town the geocoding service placed in its district.
LiveSource::Resolved namedPlace(const std::string& link)
{
    if (link != "OM2953386")
        return gazetteerPlace(link);
    LiveSource::Resolved r;
    LivePlace p;
    p.name = "Bad Neuenahr-Ahrweiler";
    p.region = "Rheinland-Pfalz, Germany";
    p.areas = {"Rheinland-Pfalz", "Landkreis Ahrweiler"};
    p.country = "DE";
    p.latitude = 50.5448;
    p.longitude = 7.1133;
    r.place = p;
    return r;
}

} // namespace

// Warnings named by area only are placed by the area's whole name: the place's name, another
// spelling of it, or an area the geocoding put it in; the codes of an area so placed place the
// feed's other areas of that code. What cannot be placed leaves MeteoAlarm "not-covered".
TEST(LiveWarnings, MeteoalarmAreasWithoutOutlinesArePlacedByTheirWholeName)
{
    const std::string berlinOutline = "52.3,13.0 52.3,13.8 52.7,13.8 52.7,13.0 52.3,13.0";
    const std::map<std::string, std::string> entries = {
        {"frost", atomEntry("F1", "Yellow Frost", "Moderate", "2026-12-13T08:00:00+00:00", "Berlin",
                            "EMMA_ID", "DE300")},
        // Another warning for Berlin's area under another of its names.
        {"storm", atomEntry("S1", "Yellow Wind", "Moderate", "2026-12-13T09:00:00+00:00",
                            "Land Berlin", "EMMA_ID", "DE300")},
        {"neighbour", atomEntry("N1", "Yellow Thunderstorm", "Moderate",
                                "2026-12-13T08:00:00+00:00", "Potsdam", "EMMA_ID", "DE413")},
        {"part", atomEntry("P1", "Yellow Snow-Ice", "Moderate", "2026-12-13T08:00:00+00:00",
                           "Kreis München", "EMMA_ID", "DE215")},
        {"munich", atomEntry("M1", "Orange Wind", "Severe", "2026-12-13T10:00:00+00:00", "MUNICH",
                             "NUTS3", "DE212")},
        {"district", atomEntry("D1", "Yellow Rain", "Moderate", "2026-12-13T08:00:00+00:00",
                               "Landkreis Ahrweiler", "NUTS3", "DEB12")},
        // Green is no warning, though the severity of a green entry may say "Moderate".
        {"green", atomEntry("G1", "Green Thunderstorm", "Moderate", "2026-12-13T08:00:00+00:00",
                            "Berlin", "EMMA_ID", "DE300")},
        {"outline", atomEntry("O1", "Orange Fog", "Severe", "2026-12-13T07:00:00+00:00", "Berlin",
                              "", "", berlinOutline)},
        // One warning for two areas, one by outline (around Berlin) and one by code only.
        {"mixed", atomEntry("X1", "Yellow Heat", "Moderate", "2026-12-13T11:00:00+00:00", "Berlin",
                            "", "", berlinOutline) +
                      atomEntry("X1", "Yellow Heat", "Moderate", "2026-12-13T11:00:00+00:00",
                                "Kreis Ahrweiler", "EMMA_ID", "DE407")},
    };
    struct Case
    {
        const char* what;
        std::vector<std::string> feed;
        std::string link;
        std::vector<std::string> events;
        std::string state;
    };
    const Case cases[] = {
        {"the place's own name", {"frost"}, "GMXX0015", {"Yellow warning for frost/2"}, "ok"},
        {"another place's name", {"frost"}, "GMXX0028", {}, "not-covered"},
        {"a code placed by the name",
         {"frost", "storm"},
         "GMXX0015",
         {"Yellow warning for frost/2", "Yellow warning for wind/2"},
         "ok"},
        {"the code's name is not the place's", {"storm"}, "GMXX0015", {}, "not-covered"},
        {"a neighbour's code", {"neighbour"}, "GMXX0015", {}, "not-covered"},
        {"a name that holds the place's", {"part"}, "GMXX0028", {}, "not-covered"},
        {"another spelling, in capitals",
         {"munich"},
         "GMXX0028",
         {"Orange warning for wind/3"},
         "ok"},
        {"an area of the geocoding",
         {"district"},
         "OM2953386",
         {"Yellow warning for rain/2"},
         "ok"},
        {"outlines and names mixed",
         {"frost", "outline", "mixed", "district"},
         "GMXX0015",
         {"Orange warning for fog/3", "Yellow warning for frost/2", "Yellow warning for heat/2"},
         "not-covered"},
        {"outlines and names mixed, elsewhere",
         {"frost", "outline", "mixed", "district"},
         "OM2953386",
         {"Yellow warning for rain/2"},
         "not-covered"},
        {"outlines only", {"outline"}, "GMXX0028", {}, "ok"},
        {"green, named by colour only", {"green"}, "GMXX0015", {}, "ok"},
        {"green elsewhere", {"green"}, "GMXX0028", {}, "ok"},
    };
    FakeUpstream fake;
    std::string body;
    fake.meteoalarm = [&](const httplib::Request&) {
        FakeReply r(200, body);
        r.type = "application/atom+xml";
        return r;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> feed;
        for (const std::string& name : c.feed)
            feed.push_back(entries.at(name));
        body = atomFeed(feed);
        WarningsSource source(namedPlace, fakeOptions(fake));
        const json doc = bodyOf(source.warnings(c.link, "de"));
        EXPECT_EQ(eventsOf(doc), c.events);
        EXPECT_EQ(stateOf(doc, "meteoalarm"), c.state);
        EXPECT_TRUE(doc["complete"].get<bool>());
        for (const json& s : doc["sources"]) {
            if (s["id"] == "meteoalarm" && c.state == "not-covered") {
                EXPECT_NE(s["reason"].get<std::string>().find("current warnings"),
                          std::string::npos);
            }
        }
    }
}

TEST(LiveWarnings, UpdatesAndCancelsAnywhereInTheFeedReplaceTheirMessage)
{
    FakeUpstream fake;
    std::string extra;
    fake.meteoalarm = [&](const httplib::Request&) {
        return FakeReply(200, meteoalarmFeed(false, extra));
    };
    const auto berlinEvents = [&] {
        WarningsOptions o = fakeOptions(fake);
        WarningsSource source(gazetteerPlace, o);
        return eventsOf(bodyOf(source.warnings("GMXX0015", "")));
    };
    const std::string outside =
        "<cap:areaDesc>Brandenburg an der Havel</cap:areaDesc>"
        "<cap:polygon>52.3,12.4 52.3,12.7 52.5,12.7 52.3,12.4</cap:polygon>";
    // The update moves the warning away from Berlin: it no longer holds there.
    extra = "<entry><cap:identifier>2.49.0.0.276.0.DWD.berlin.2</cap:identifier>"
            "<cap:sent>2026-12-13T10:00:00+01:00</cap:sent><cap:status>Actual</cap:status>"
            "<cap:msgType>Update</cap:msgType>"
            "<cap:references>opendata@dwd.de,2.49.0.0.276.0.DWD.berlin.1,2026-12-13T06:00:00+01:00"
            "</cap:references><cap:event>GLÄTTE</cap:event><cap:severity>Severe</cap:severity>"
            "<cap:onset>2026-12-13T08:00:00+01:00</cap:onset>"
            "<cap:expires>2026-12-14T10:00:00+01:00</cap:expires><cap:area>" +
            outside + "</cap:area></entry>";
    EXPECT_TRUE(berlinEvents().empty());
    // Cancelled: gone.
    extra = "<entry><cap:identifier>2.49.0.0.276.0.DWD.berlin.c</cap:identifier>"
            "<cap:sent>2026-12-13T10:00:00+01:00</cap:sent><cap:msgType>Cancel</cap:msgType>"
            "<cap:references>opendata@dwd.de,2.49.0.0.276.0.DWD.berlin.1,2026-12-13T06:00:00+01:00"
            "</cap:references><cap:event>GLÄTTE</cap:event><cap:severity>Severe</cap:severity>"
            "</entry>";
    EXPECT_TRUE(berlinEvents().empty());
    // A test message holds nothing; a future warning is told already.
    extra = "<entry><cap:identifier>T1</cap:identifier><cap:status>Test</cap:status>"
            "<cap:event>TEST</cap:event><cap:severity>Extreme</cap:severity><cap:area>" +
            std::string(
                "<cap:polygon>52.3,13.0 52.3,13.8 52.7,13.8 52.7,13.0 52.3,13.0</cap:polygon>") +
            "</cap:area></entry>";
    EXPECT_EQ(berlinEvents(), (std::vector<std::string>{"GLÄTTE/3"}));
}

TEST(LiveWarnings, FullCapDocumentsInSeveralLanguages)
{
    const std::string cap = R"(<?xml version="1.0" encoding="UTF-8"?>
<alert xmlns="urn:oasis:names:tc:emergency:cap:1.2">
  <identifier>2.49.0.0.40.0.AT.1</identifier><sender>warnung@geosphere.at</sender>
  <sent>2026-12-13T07:00:00+01:00</sent><status>Actual</status><msgType>Alert</msgType>
  <scope>Public</scope>
  <info><language>de-AT</language><category>Met</category><event>Wind</event>
    <urgency>Future</urgency><severity>Severe</severity><certainty>Likely</certainty>
    <onset>2026-12-13T12:00:00+01:00</onset><expires>2026-12-14T00:00:00+01:00</expires>
    <senderName>GeoSphere Austria</senderName><headline>Sturmwarnung</headline>
    <description>Sturmböen bis 100 km/h.</description><instruction>Im Freien Vorsicht.</instruction>
    <web>https://warnungen.zamg.at/</web>
    <parameter><valueName>awareness_level</valueName><value>3; orange; Severe</value></parameter>
    <area><areaDesc>Wien</areaDesc><polygon>48.1,16.2 48.1,16.6 48.35,16.6 48.35,16.2 48.1,16.2</polygon></area>
    <area><areaDesc>Niederösterreich</areaDesc><geocode><valueName>EMMA_ID</valueName><value>AT002</value></geocode></area>
  </info>
  <info><language>en-GB</language><event>Wind</event><severity>Severe</severity>
    <onset>2026-12-13T12:00:00+01:00</onset><expires>2026-12-14T00:00:00+01:00</expires>
    <headline>Storm warning</headline><description>Gusts up to 100 km/h.</description>
    <parameter><valueName>awareness_level</valueName><value>3; orange; Severe</value></parameter>
    <area><areaDesc>Vienna</areaDesc><polygon>48.1,16.2 48.1,16.6 48.35,16.6 48.35,16.2 48.1,16.2</polygon></area>
  </info>
</alert>)";
    const CapFeed feed = readCapFeed(cap, "meteoalarm");
    ASSERT_EQ(feed.messages.size(), 1u);
    ASSERT_EQ(feed.messages[0].infos.size(), 2u);
    const Warning& de = feed.messages[0].infos[0].warning;
    EXPECT_EQ(de.identifier, "2.49.0.0.40.0.AT.1");
    EXPECT_EQ(de.level, 3);
    EXPECT_EQ(de.headline, "Sturmwarnung");
    EXPECT_EQ(de.sender, "GeoSphere Austria");
    EXPECT_EQ(de.endsText, "2026-12-14T00:00:00+01:00");
    // Each area keeps its own name, outlines and codes.
    const std::vector<CapArea>& areas = feed.messages[0].infos[0].areas;
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas[0].name, "Wien");
    EXPECT_EQ(areas[0].polygons.size(), 1u);
    EXPECT_TRUE(areas[0].geocodes.empty());
    EXPECT_EQ(areas[1].name, "Niederösterreich");
    EXPECT_TRUE(areas[1].polygons.empty());
    EXPECT_EQ(areas[1].geocodes, std::vector<std::string>{"EMMA_ID=AT002"});
    EXPECT_EQ(de.area, "Wien; Niederösterreich");
    const CapArea& vienna = feed.messages[0].infos[1].areas.at(0);
    EXPECT_EQ(vienna.name, "Vienna");
    EXPECT_TRUE(ringContains(vienna.polygons.at(0), {48.21, 16.37}));
    EXPECT_FALSE(ringContains(vienna.polygons.at(0), {47.07, 15.44}));
    std::vector<Warning> all;
    for (const CapInfo& i : feed.messages[0].infos)
        all.push_back(i.warning);
    EXPECT_EQ(pickLanguage(all, "en")[0].headline, "Storm warning");
    EXPECT_EQ(pickLanguage(all, "de-AT")[0].headline, "Sturmwarnung");
}

TEST(LiveWarnings, BadFeedsAreRefusedWithAReason)
{
    struct Case
    {
        std::string xml;
        std::string reason;
    };
    const Case cases[] = {
        {"<feed><entry><cap:identifier>x</entry></feed>", "malformed XML at line 1"},
        {"<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [<!ENTITY lol \"lol\">]>\n<feed/>",
         "document type declarations are refused"},
        {std::string(100, '<'), "malformed XML"},
        {"", "malformed XML"},
    };
    for (const Case& c : cases) {
        try {
            readCapFeed(c.xml, "meteoalarm");
            ADD_FAILURE() << c.xml.substr(0, 40) << " was read";
        } catch (const CapFormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
    // Outlines that are not: left out, counted.
    for (const char* bad : {"52.3,13.0 52.3,13.8 52.3,13.0", "52.3;13.0 1,2 3,4 52.3;13.0",
                            "95,13 52,14 53,14 95,13", "52.3,13.0 52.3,13.8 52.7,13.8 52.7,13.0"})
        EXPECT_FALSE(parseCapPolygon(bad)) << bad;
    EXPECT_TRUE(parseCapPolygon(" 52.3,13.0 52.3,+13.8\n52.7,13.8 52.3,13.0 "));
}

TEST(LiveWarnings, AFailingSourceLeavesTheOthersWorking)
{
    FakeUpstream fake;
    fake.nws = [](const httplib::Request&) { return FakeReply(503, "{}"); };
    std::string feedBody = "<feed><entry>";
    int delayMs = 0;
    fake.meteoalarm = [&](const httplib::Request&) { return FakeReply(200, feedBody, delayMs); };
    fake.metalerts = [](const httplib::Request& req) {
        return FakeReply(200, metAlerts(req.get_param_value("lang")));
    };
    WarningsSource source(gazetteerPlace, fakeOptions(fake));
    // Norway: MET Norway answers though MeteoAlarm's feed is malformed.
    const json oslo = bodyOf(source.warnings("NOXX0014", "nb"));
    EXPECT_FALSE(oslo["complete"].get<bool>());
    EXPECT_EQ(stateOf(oslo, "metalerts"), "ok");
    EXPECT_EQ(stateOf(oslo, "meteoalarm"), "failed");
    EXPECT_EQ(eventsOf(oslo), (std::vector<std::string>{"Snø/2"}));
    EXPECT_EQ(oslo["warnings"][0]["onset"], "2026-12-13T12:00:00+00:00");
    EXPECT_EQ(oslo["warnings"][0]["language"], "no");
    for (const json& s : oslo["sources"]) {
        if (s["state"] == "failed") {
            EXPECT_NE(s["reason"].get<std::string>().find("malformed XML"), std::string::npos);
        }
    }
    // The United States and Germany: their only source failed: unknown, never "no warnings".
    const LiveAnswer newYork = source.warnings("USNY0017", "");
    EXPECT_EQ(newYork.status, 503);
    EXPECT_NE(newYork.reason.find("National Weather Service: HTTP 503"), std::string::npos);
    EXPECT_EQ(source.warnings("GMXX0015", "").status, 503);
    // Failures are kept a while too: no second request.
    EXPECT_EQ(fake.count("/alerts/active"), 1);
    EXPECT_EQ(fake.count("/feeds/meteoalarm-legacy-atom-germany"), 1);

    // Too large, too slow.
    feedBody = std::string(9 * 1024 * 1024, ' ');
    WarningsOptions patient = fakeOptions(fake);
    patient.upstream.totalTimeout = std::chrono::seconds(60);
    patient.upstream.readTimeout = std::chrono::seconds(30);
    WarningsSource huge(gazetteerPlace, patient);
    EXPECT_NE(huge.warnings("GMXX0015", "").reason.find("larger than 8 MiB"), std::string::npos);
    feedBody = meteoalarmFeed(false);
    delayMs = 800;
    WarningsOptions hasty = fakeOptions(fake);
    hasty.upstream.totalTimeout = std::chrono::milliseconds(300);
    WarningsSource slow(gazetteerPlace, hasty);
    const LiveAnswer late = slow.warnings("GMXX0015", "");
    EXPECT_EQ(late.status, 503);
    EXPECT_NE(late.reason.find("MeteoAlarm:"), std::string::npos) << late.reason;
}

TEST(LiveRainSoon, NowcastWhereTheRadarCoversElseOpenMeteo)
{
    FakeUpstream fake;
    fake.nowcast = [](const httplib::Request& req) {
        // Oslo is covered; Stockholm's radar is out.
        const bool oslo = req.get_param_value("lat") == "59.9100";
        std::vector<double> rates(24, 0.0);
        for (int i = 6; i < 15; ++i)
            rates[i] = 1.5;
        FakeReply r(
            200, nowcast(oslo ? "ok" : "temporarily unavailable", "2026-12-13T10:15:00Z", rates));
        r.headers["Expires"] = "Sun, 13 Dec 2026 10:25:00 GMT";
        return r;
    };
    fake.forecast = [](const httplib::Request& req) {
        EXPECT_EQ(req.get_param_value("minutely_15"), "precipitation");
        const double lat = std::stod(req.get_param_value("latitude"));
        if (lat > 59) // Stockholm, +01:00
            return FakeReply(200, minutely(3600, "2026-12-13T11:00",
                                           {0, 0, 0, 0.1, 0.3, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        if (lat > 40) // Seattle, -08:00: raining now, a step left out by the model
            return FakeReply(200, minutely(-28800, "2026-12-13T02:00",
                                           {0.5, 0.5, 0.4, -1, 0.3, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        return FakeReply(200, minutely(32400, "2026-12-13T19:00", std::vector<double>(14, 0.0)));
    };
    WarningsSource source(gazetteerPlace, fakeOptions(fake));

    const json oslo = bodyOf(source.rainSoon("NOXX0014"));
    EXPECT_EQ(oslo["source"], "met-nowcast");
    EXPECT_EQ(oslo["step_minutes"], 5);
    EXPECT_EQ(oslo["rows"].size(), 23u); // 10:20 to 12:10, the last step of the answer
    EXPECT_EQ(oslo["rows"][0]["time"], "2026-12-13T11:20:00+01:00");
    EXPECT_FALSE(oslo["raining_now"].get<bool>());
    EXPECT_EQ(oslo["starts"], "2026-12-13T11:45:00+01:00");
    EXPECT_EQ(oslo["ends"], "2026-12-13T12:30:00+01:00");

    const json stockholm = bodyOf(source.rainSoon("SWXX0015"));
    EXPECT_EQ(stockholm["source"], "open-meteo");
    EXPECT_FALSE(stockholm["interpolated"].get<bool>());
    EXPECT_EQ(stockholm["rows"][0]["time"], "2026-12-13T11:15:00+01:00");
    EXPECT_EQ(stockholm["starts"], "2026-12-13T11:30:00+01:00");
    EXPECT_EQ(stockholm["ends"], "2026-12-13T12:00:00+01:00");
    EXPECT_DOUBLE_EQ(stockholm["rows"][1]["rate_mm_h"].get<double>(), 0.4);
    EXPECT_EQ(stockholm["rows"].size(), 8u);

    const json seattle = bodyOf(source.rainSoon("USWA0018"));
    EXPECT_TRUE(seattle["raining_now"].get<bool>());
    EXPECT_EQ(seattle["rows"][0]["time"], "2026-12-13T02:15:00-08:00");
    EXPECT_EQ(seattle["ends"], "2026-12-13T03:00:00-08:00");

    const json tokyo = bodyOf(source.rainSoon("JAXX0012"));
    EXPECT_TRUE(tokyo["interpolated"].get<bool>());
    EXPECT_EQ(tokyo["starts"], "");

    // Kept for their lifetime.
    bodyOf(source.rainSoon("NOXX0014"));
    EXPECT_EQ(fake.count("/weatherapi/nowcast/2.0/complete"), 2);
    EXPECT_EQ(fake.count("/v1/forecast"), 3);

    // Nothing answers: unknown.
    FakeUpstream down;
    WarningsSource none(gazetteerPlace, fakeOptions(down));
    const LiveAnswer unknown = none.rainSoon("NOXX0014");
    EXPECT_EQ(unknown.status, 503);
    EXPECT_NE(unknown.reason.find("Open-Meteo: HTTP 404"), std::string::npos) << unknown.reason;
    EXPECT_NE(unknown.reason.find("Nowcast: HTTP 500"), std::string::npos) << unknown.reason;
    EXPECT_EQ(none.rainSoon("XXXX0000").status, 404);
}
