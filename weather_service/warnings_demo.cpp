#include "warnings_demo.h"

#include "warnings_model.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace nimbrel::service {

namespace {

struct Country
{
    const char* code;
    const char* name;
    const char* meteoalarm; // its feed's name; nullptr: not a member
};

// MeteoAlarm's members and the names its national feeds go by; the United States and a few
// other names the geocoding service writes.
const Country kCountries[] = {
    {"AT", "Austria", "austria"},
    {"BA", "Bosnia and Herzegovina", "bosnia-herzegovina"},
    {"BE", "Belgium", "belgium"},
    {"BG", "Bulgaria", "bulgaria"},
    {"CH", "Switzerland", "switzerland"},
    {"CY", "Cyprus", "cyprus"},
    {"CZ", "Czechia", "czechia"},
    {"DE", "Germany", "germany"},
    {"DK", "Denmark", "denmark"},
    {"EE", "Estonia", "estonia"},
    {"ES", "Spain", "spain"},
    {"FI", "Finland", "finland"},
    {"FR", "France", "france"},
    {"GB", "United Kingdom", "united-kingdom"},
    {"GR", "Greece", "greece"},
    {"HR", "Croatia", "croatia"},
    {"HU", "Hungary", "hungary"},
    {"IE", "Ireland", "ireland"},
    {"IL", "Israel", "israel"},
    {"IS", "Iceland", "iceland"},
    {"IT", "Italy", "italy"},
    {"LT", "Lithuania", "lithuania"},
    {"LU", "Luxembourg", "luxembourg"},
    {"LV", "Latvia", "latvia"},
    {"MD", "Moldova", "moldova"},
    {"ME", "Montenegro", "montenegro"},
    {"MK", "North Macedonia", "republic-of-north-macedonia"},
    {"MT", "Malta", "malta"},
    {"NL", "Netherlands", "netherlands"},
    {"NO", "Norway", "norway"},
    {"PL", "Poland", "poland"},
    {"PT", "Portugal", "portugal"},
    {"RO", "Romania", "romania"},
    {"RS", "Serbia", "serbia"},
    {"SE", "Sweden", "sweden"},
    {"SI", "Slovenia", "slovenia"},
    {"SK", "Slovakia", "slovakia"},
    {"UA", "Ukraine", "ukraine"},
    {"US", "United States", nullptr},
};

const GazetteerCity* findCity(const Gazetteer& gazetteer, const std::string& link)
{
    const GazetteerCity* c = gazetteer.findW(link);
    return c ? c : gazetteer.findA(link);
}

struct DemoClock
{
    UtcSeconds now = 0;
    UtcSeconds midnight = 0; // the clock's day, 00:00 local
    int offset = 0;

    explicit DemoClock(const LocalTime& t)
    {
        const MachineInstant instant = machineInstant(t);
        now = instant.seconds;
        offset = instant.utcOffsetSeconds;
        LocalTime day = t;
        day.hour = day.minute = day.second = 0;
        midnight = machineInstant(day).seconds;
    }
    // Hours after the day's midnight, in local time (summer time changes aside).
    UtcSeconds at(double hours) const
    {
        return midnight + static_cast<UtcSeconds>(std::llround(hours * 3600));
    }
};

Warning demoMessage(const DemoClock& clock, const char* source, const std::string& identifier,
                    double sentHour, double onsetHour, double endsHour)
{
    Warning w;
    w.identifier = identifier;
    w.source = source;
    w.msgType = "Alert";
    w.sent = clock.at(sentHour);
    w.onset = clock.at(onsetHour);
    w.ends = clock.at(endsHour);
    w.expires = w.ends;
    w.onsetText = formatWithOffset(w.onset, clock.offset);
    w.endsText = formatWithOffset(w.ends, clock.offset);
    return w;
}

std::string dayStamp(const DemoClock& clock)
{
    return formatUtc(clock.midnight).substr(0, 10);
}

// What each demo place's sources sent so far: later messages appear when the clock passes
// their sent time.
std::vector<Warning> demoMessages(const std::string& wId, const DemoClock& clock)
{
    std::vector<Warning> all;
    const std::string day = dayStamp(clock);
    if (wId == "USNY0017") {
        Warning watch =
            demoMessage(clock, "nws", "urn:oid:2.49.0.1.840.0.demo-ny-storm-" + day, 0, 0, 30);
        watch.severity = "Moderate";
        watch.level = 2;
        watch.event = "Winter Storm Watch";
        watch.headline = "Winter Storm Watch issued by NWS New York NY";
        watch.description = "Heavy snow possible. Total snow accumulations of 6 to 10 inches "
                            "possible, with winds gusting as high as 45 mph.";
        watch.instruction = "Monitor the latest forecasts and plan for slippery road conditions.";
        watch.area = "New York (Manhattan); Bronx; Kings (Brooklyn); Queens";
        watch.sender = "NWS New York NY";
        watch.url = "https://alerts.weather.gov/";
        watch.language = "en-US";
        all.push_back(watch);
        if (clock.now >= clock.at(12)) {
            Warning warning = watch;
            warning.identifier = "urn:oid:2.49.0.1.840.0.demo-ny-storm-" + day + "-2";
            warning.msgType = "Update";
            warning.references = {{watch.identifier, watch.sent}};
            warning.sent = clock.at(12);
            warning.severity = "Severe";
            warning.level = 3;
            warning.event = "Winter Storm Warning";
            warning.headline = "Winter Storm Warning issued by NWS New York NY";
            warning.description = "Heavy snow expected. Total snow accumulations of 8 to 14 "
                                  "inches, with winds gusting as high as 50 mph.";
            warning.instruction = "Travel could be very difficult to impossible. If you must "
                                  "travel, keep an extra flashlight, food and water with you.";
            all.push_back(warning);
        }
        Warning wind =
            demoMessage(clock, "nws", "urn:oid:2.49.0.1.840.0.demo-ny-wind-" + day, 0, 18, 27);
        wind.severity = "Minor";
        wind.level = 1;
        wind.event = "Wind Advisory";
        wind.headline = "Wind Advisory issued by NWS New York NY";
        wind.description = "Northwest winds 20 to 30 mph with gusts up to 50 mph.";
        wind.instruction = "Use extra caution when driving, especially if operating a high "
                           "profile vehicle. Secure outdoor objects.";
        wind.area = "New York (Manhattan); Bronx; Kings (Brooklyn); Queens";
        wind.sender = "NWS New York NY";
        wind.url = "https://alerts.weather.gov/";
        wind.language = "en-US";
        all.push_back(wind);
    } else if (wId == "GMXX0015") {
        for (const bool german : {true, false}) {
            Warning ice = demoMessage(clock, "meteoalarm",
                                      "2.49.0.0.276.0.DWD.PVW.demo-berlin-ice-" + day, 0, 0, 21);
            ice.severity = "Moderate";
            ice.level = 2;
            ice.event = german ? "GLÄTTE" : "slippery roads";
            ice.headline = german ? "Amtliche WARNUNG vor GLÄTTE" : "Official WARNING of ICE";
            ice.description = german ? "Es tritt leichter Frost mit Glätte durch überfrierende "
                                       "Nässe auf."
                                     : "There is a risk of slippery roads from refreezing wet "
                                       "surfaces (level 2 of 4).";
            ice.instruction =
                german ? "Vorsicht auf Straßen und Gehwegen." : "Take care on roads and footpaths.";
            ice.area = "Berlin";
            ice.sender = german ? "Deutscher Wetterdienst" : "Deutscher Wetterdienst (DWD)";
            ice.url = "https://meteoalarm.org/en/live/region/DE";
            ice.language = german ? "de-DE" : "en-GB";
            all.push_back(ice);
        }
    } else if (wId == "NOXX0014") {
        Warning gale =
            demoMessage(clock, "metalerts", "2.49.0.1.578.0.demo-oslo-gale-" + day, 0, 6, 24);
        gale.severity = "Severe";
        gale.level = 3;
        gale.event = "Gale";
        gale.headline = "Gale warning, orange level, Oslofjorden";
        gale.description = "South-westerly gale force 8 expected, locally strong gale force 9.";
        gale.instruction = "Secure boats and loose objects near the shore.";
        gale.area = "Oslofjorden";
        gale.sender = "MET Norway";
        gale.url = "https://www.met.no/farevarsler";
        gale.language = "en";
        all.push_back(gale);
        if (clock.now >= clock.at(20)) {
            Warning cancel = gale;
            cancel.identifier = gale.identifier + "-cancel";
            cancel.msgType = "Cancel";
            cancel.references = {{gale.identifier, gale.sent}};
            cancel.sent = clock.at(20);
            all.push_back(cancel);
        }
    } else if (wId == "NOXX0030") {
        Warning storm =
            demoMessage(clock, "metalerts", "2.49.0.1.578.0.demo-tromso-storm-" + day, 0, 0, 36);
        storm.severity = "Extreme";
        storm.level = 4;
        storm.event = "Storm";
        storm.headline = "Extreme weather \"Demo\", red level, Troms";
        storm.description = "Storm force 10 expected along the coast, hurricane force gusts in "
                            "exposed places.";
        storm.instruction = "Stay indoors. Follow advice from the authorities.";
        storm.area = "Troms";
        storm.sender = "MET Norway";
        storm.url = "https://www.met.no/farevarsler";
        storm.language = "en";
        all.push_back(storm);
    }
    // Nothing is sent before its time.
    std::erase_if(all, [&](const Warning& w) { return w.sent > clock.now; });
    return all;
}

} // namespace

std::string countryCodeOf(const std::string& countryOrCode)
{
    if (countryOrCode.size() == 2) {
        std::string code = countryOrCode;
        for (char& c : code)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return code;
    }
    for (const Country& c : kCountries) {
        if (countryOrCode == c.name)
            return c.code;
    }
    if (countryOrCode == "United States of America" || countryOrCode == "USA")
        return "US";
    if (countryOrCode == "Czech Republic")
        return "CZ";
    return "";
}

std::string meteoalarmFeedName(const std::string& countryCode)
{
    for (const Country& c : kCountries) {
        if (countryCode == c.code && c.meteoalarm)
            return c.meteoalarm;
    }
    return "";
}

std::vector<std::string> warningSourcesFor(const std::string& countryCode)
{
    // The National Weather Service also warns for the territories it serves.
    if (countryCode == "US" || countryCode == "PR" || countryCode == "GU" || countryCode == "VI" ||
        countryCode == "AS" || countryCode == "MP")
        return {"nws"};
    // MET Norway's own warnings, asked for the point, and as MeteoAlarm passes them on: either
    // answers when the other fails (the copies are told once, see the warnings source).
    if (countryCode == "NO")
        return {"meteoalarm", "metalerts"};
    if (!meteoalarmFeedName(countryCode).empty())
        return {"meteoalarm"};
    return {};
}

bool nowcastCovers(const std::string& countryCode)
{
    return countryCode == "NO" || countryCode == "SE" || countryCode == "FI" || countryCode == "DK";
}

bool minutelyIsNative(double latitude, double longitude)
{
    const bool northAmerica =
        latitude >= 14 && latitude <= 72 && longitude >= -170 && longitude <= -50;
    const bool europe = latitude >= 34 && latitude <= 72 && longitude >= -25 && longitude <= 45;
    return northAmerica || europe;
}

LiveAnswer demoWarnings(const Gazetteer& gazetteer, const LocalTime& now, const std::string& link,
                        const std::string& lang)
{
    const GazetteerCity* city = findCity(gazetteer, link);
    if (!city)
        return LiveAnswer::failure(404, "unknown place " + link);
    const DemoClock clock(now);
    LiveAnswer a;
    a.maxAgeSeconds = 60;
    const std::vector<std::string> covering = warningSourcesFor(city->country);
    if (city->wId == "GMXX0028") {
        a.status = 503;
        a.reason = "no warning source answered: MeteoAlarm: HTTP 503 (demo)";
        return a;
    }
    std::vector<SourceState> states;
    for (const char* id : {"nws", "meteoalarm", "metalerts"}) {
        const bool covers = std::find(covering.begin(), covering.end(), id) != covering.end();
        states.push_back({id, covers ? "ok" : "not-covered", ""});
    }
    const std::vector<Warning> messages = pickLanguage(demoMessages(city->wId, clock), lang);
    a.body =
        warningsJson(link, clock.now, states, applyWarningRules(messages, messages, clock.now));
    a.sources.push_back("demo");
    return a;
}

LiveAnswer demoRainSoon(const Gazetteer& gazetteer, const LocalTime& now, const std::string& link)
{
    const GazetteerCity* city = findCity(gazetteer, link);
    if (!city)
        return LiveAnswer::failure(404, "unknown place " + link);
    const DemoClock clock(now);
    RainSoon soon;
    soon.offsetSeconds = clock.offset;
    const bool radar = nowcastCovers(city->country);
    soon.source = radar ? "met-nowcast" : "open-meteo";
    soon.stepMinutes = radar ? 5 : 15;
    soon.interpolated = !radar && !minutelyIsNative(city->latitude, city->longitude);
    const UtcSeconds step = soon.stepMinutes * 60;
    const UtcSeconds first = clock.now - ((clock.now % step) + step) % step;
    soon.issued = first;
    for (UtcSeconds t = first; t < first + 2 * 3600; t += step) {
        double rate = 0;
        const double minutes = static_cast<double>(t - clock.now) / 60;
        if (city->wId == "NOXX0014" && t >= first + 25 * 60 && t < first + 70 * 60)
            rate = 0.8 + 0.1 * static_cast<double>((t - first) / 60 - 25);
        else if (city->wId == "USWA0018" && minutes < 30)
            rate = 1.2;
        soon.rows.push_back({t, rate});
    }
    LiveAnswer a;
    a.body = rainSoonJson(link, soon);
    a.maxAgeSeconds = 60;
    a.sources.push_back("demo");
    return a;
}

} // namespace nimbrel::service
