#include "xoap_writer.h"

#include "document_text.h"
#include "weather_model.h"

#include <cmath>
#include <cstdio>

namespace nimbrel::service {

namespace {

const char* const kPreamble = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
const char* const kNotice =
    "<!--This document is intended only for use by authorized licensees "
    "of the Nimbrel local weather service. It is generated, not observed.-->";

const char* const kNotAvailable = "N/A";

// What the source left out is "N/A", the form the feed used for a missing value.
std::string known(int value)
{
    return value < 0 ? kNotAvailable : std::to_string(value);
}

std::string number(double value, int decimals)
{
    return std::isnan(value) ? kNotAvailable : formatNumber(value, decimals);
}

std::string iconText(const SkyWording& sky)
{
    return sky.xoapIcon < 0 ? "na" : std::to_string(sky.xoapIcon);
}

std::string sunText(int minute)
{
    return minute < 0 ? kNotAvailable : clock12(minute / 60, minute % 60);
}

struct Units
{
    bool metric;
    std::string temp(double c) const
    {
        if (std::isnan(c))
            return kNotAvailable;
        return std::to_string(roundInt(metric ? c : toFahrenheit(c)));
    }
    int speed(double kmh) const { return roundInt(metric ? kmh : kmhToMph(kmh)); }
};

// "1/15/07 10:45 AM Local Time": month, day and two-digit year, then the 12-hour clock.
std::string lastUpdate(const LocalTime& t)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d/%d/%02d %s Local Time", t.month, t.day, t.year % 100,
                  clock12(t.hour, t.minute).c_str());
    return buf;
}

void writeWind(DocumentText& doc, int depth, const Units& units, double kmh, double gustKmh,
               int deg)
{
    doc.line(depth, "<wind>");
    if (std::isnan(kmh)) {
        doc.element(depth + 1, "s", kNotAvailable);
        doc.element(depth + 1, "gust", kNotAvailable);
        doc.element(depth + 1, "d", kNotAvailable);
        doc.element(depth + 1, "t", kNotAvailable);
        doc.line(depth, "</wind>");
        return;
    }
    // Below one unit the feed says calm, in words, where a number would stand.
    const int speed = units.speed(kmh);
    const int gust = std::isnan(gustKmh) ? 0 : units.speed(gustKmh);
    doc.element(depth + 1, "s", speed == 0 ? "calm" : std::to_string(speed));
    doc.element(depth + 1, "gust", gust == 0 ? kNotAvailable : std::to_string(gust));
    doc.element(depth + 1, "d", speed == 0 ? "0" : known(deg));
    doc.element(depth + 1, "t", speed == 0 ? "CALM" : compassText(deg));
    doc.line(depth, "</wind>");
}

void writeHead(DocumentText& doc, const Units& units)
{
    doc.line(1, "<head>");
    doc.element(2, "locale", "en_US");
    doc.element(2, "form", "MEDIUM");
    doc.element(2, "ut", units.metric ? "C" : "F");
    doc.element(2, "ud", units.metric ? "km" : "mi");
    doc.element(2, "us", units.metric ? "km/h" : "mph");
    doc.element(2, "up", units.metric ? "mb" : "in");
    doc.element(2, "ur", units.metric ? "mm" : "in");
    doc.line(1, "</head>");
}

void writeLocation(DocumentText& doc, const GazetteerCity& city, const WeatherData& model,
                   const LocalTime& obs)
{
    doc.line(1, "<loc id=\"" + city.wId + "\">");
    doc.element(2, "dnam", city.displayName());
    doc.element(2, "tm", clock12(obs.hour, obs.minute));
    doc.element(2, "lat", formatNumber(city.latitude, 2));
    doc.element(2, "lon", formatNumber(city.longitude, 2));
    doc.element(2, "sunr", sunText(model.sunriseMinute(obs.days())));
    doc.element(2, "suns", sunText(model.sunsetMinute(obs.days())));
    doc.element(2, "zone", utcOffsetHours(model.utcOffsetSeconds()));
    doc.line(1, "</loc>");
}

const char* uvText(int index)
{
    if (index <= 2)
        return "Low";
    if (index <= 5)
        return "Moderate";
    if (index <= 7)
        return "High";
    if (index <= 10)
        return "Very High";
    return "Extreme";
}

void writeCurrent(DocumentText& doc, const GazetteerCity& city, const WeatherData& model,
                  const Units& units, const LocalTime& obs)
{
    const CurrentWeather cc = model.current(obs);
    const HourWeather& h = cc.hour;
    const SkyWording& sky = skyWording(h.sky, h.night);
    doc.line(1, "<cc>");
    doc.element(2, "lsup", lastUpdate(obs));
    doc.element(2, "obst", city.displayName());
    doc.element(2, "tmp", units.temp(h.tempC));
    doc.element(2, "flik", units.temp(h.feelsC));
    doc.element(2, "t", sky.xoapText);
    doc.element(2, "icon", iconText(sky));
    doc.line(2, "<bar>");
    doc.element(3, "r",
                units.metric ? number(cc.pressureMb, 1) : number(mbToInches(cc.pressureMb), 2));
    doc.element(3, "d", cc.pressureTrend ? cc.pressureTrend : kNotAvailable);
    doc.line(2, "</bar>");
    writeWind(doc, 2, units, h.windKmh, h.gustKmh, h.windDeg);
    doc.element(2, "hmid", known(h.humidity));
    doc.element(2, "vis",
                units.metric ? number(cc.visibilityKm, 1) : number(kmToMiles(cc.visibilityKm), 1));
    doc.line(2, "<uv>");
    doc.element(3, "i", known(cc.uvIndex));
    doc.element(3, "t", cc.uvIndex < 0 ? kNotAvailable : uvText(cc.uvIndex));
    doc.line(2, "</uv>");
    doc.element(2, "dewp", units.temp(cc.dewpointC));
    doc.line(2, "<moon>");
    doc.element(3, "icon", std::to_string(cc.moonAge));
    doc.element(3, "t", moonPhaseText(cc.moonAge));
    doc.line(2, "</moon>");
    doc.line(1, "</cc>");
}

void writePart(DocumentText& doc, const char* code, const PartWeather& part, const Units& units,
               bool night)
{
    const SkyWording& sky = skyWording(part.sky, night);
    doc.line(3, std::string("<part p=\"") + code + "\">");
    doc.element(4, "icon", iconText(sky));
    doc.element(4, "t", sky.xoapText);
    writeWind(doc, 4, units, part.windKmh, part.gustKmh, part.windDeg);
    doc.element(4, "bt", sky.xoapShort);
    doc.element(4, "ppcp", known(part.precipChance));
    doc.element(4, "hmid", known(part.humidity));
    doc.line(3, "</part>");
}

void writeDays(DocumentText& doc, const WeatherData& model, const Units& units,
               const LocalTime& obs, int count)
{
    doc.line(1, "<dayf>");
    doc.element(2, "lsup", lastUpdate(obs));
    for (int n = 0; n < count; ++n) {
        const DayWeather d = model.day(obs.days() + n);
        const LocalTime date = LocalTime::fromDays(d.days);
        char dt[16];
        std::snprintf(dt, sizeof dt, "%s %d", shortMonthName(date.month), date.day);
        doc.line(2, "<day d=\"" + std::to_string(n) + "\" t=\"" + longDayName(date.weekday()) +
                        "\" dt=\"" + dt + "\">");
        // Past two in the afternoon today's high is history, and the feed says so.
        doc.element(3, "hi", n == 0 && obs.hour >= 14 ? "N/A" : units.temp(d.highC));
        doc.element(3, "low", units.temp(d.lowC));
        doc.element(3, "sunr", sunText(d.sunriseMinute));
        doc.element(3, "suns", sunText(d.sunsetMinute));
        writePart(doc, "d", d.day, units, d.dayPartDark);
        writePart(doc, "n", d.night, units, !d.nightPartLight);
        doc.line(2, "</day>");
    }
    doc.line(1, "</dayf>");
}

void writeHours(DocumentText& doc, const WeatherData& model, const Units& units,
                const LocalTime& obs, const LocalTime& now, int count)
{
    doc.line(1, "<hbhf>");
    doc.element(2, "lsup", lastUpdate(obs));
    for (int k = 1; k <= count; ++k) {
        const HourWeather h = model.hourAfter(now, k);
        const SkyWording& sky = skyWording(h.sky, h.night);
        doc.line(2, "<hour h=\"" + std::to_string(k) + "\" c=\"" + std::to_string(h.hour) + "\">");
        doc.element(3, "tmp", units.temp(h.tempC));
        doc.element(3, "flik", units.temp(h.feelsC));
        doc.element(3, "icon", iconText(sky));
        doc.element(3, "t", sky.xoapText);
        writeWind(doc, 3, units, h.windKmh, h.gustKmh, h.windDeg);
        doc.element(3, "ppcp", known(h.precipChance));
        doc.element(3, "hmid", known(h.humidity));
        doc.line(2, "</hour>");
    }
    doc.line(1, "</hbhf>");
}

} // namespace

std::string xoapLocalDocument(const GazetteerCity& city, const LocalTime& now,
                              const XoapRequest& request)
{
    return xoapLocalDocument(city, WeatherModel(city), now, request);
}

std::string xoapLocalDocument(const GazetteerCity& city, const WeatherData& model,
                              const LocalTime& now, const XoapRequest& request,
                              const std::string& credit)
{
    const Units units{request.metric};
    // Observations are stamped on the quarter hour, so a document stays the same for a while.
    const LocalTime obs = LocalTime::fromDays(now.days(), now.minuteOfDay() / 15 * 15);
    DocumentText doc;
    doc.line(0, kPreamble)
        .line(0, credit.empty() ? kNotice : "<!--" + credit + "-->")
        .line(0, "<weather ver=\"2.0\">");
    writeHead(doc, units);
    writeLocation(doc, city, model, obs);
    if (request.currentConditions)
        writeCurrent(doc, city, model, units, obs);
    if (request.forecastDays > 0)
        writeDays(doc, model, units, obs, request.forecastDays);
    if (request.hours > 0)
        writeHours(doc, model, units, obs, now, request.hours);
    doc.line(0, "</weather>");
    return doc.take();
}

std::string xoapSearchAnswer(const std::vector<const GazetteerCity*>& cities)
{
    DocumentText doc("      ");
    doc.line(0, kPreamble).line(0, kNotice).line(0, "<search ver=\"3.0\">");
    // The search's readers split each entry at its comma: it stays, also before nothing.
    for (const GazetteerCity* c : cities)
        doc.line(1,
                 "<loc id=\"" + c->wId + "\" type=\"1\">" + c->name + ", " + c->region + "</loc>");
    doc.line(0, "</search>");
    return doc.take();
}

std::string xoapErrorDocument(int type, const std::string& message)
{
    DocumentText doc;
    doc.line(0, kPreamble).line(0, "<error>");
    doc.line(1, "<err type=\"" + std::to_string(type) + "\">" + message + "</err>");
    doc.line(0, "</error>");
    return doc.take();
}

} // namespace nimbrel::service
