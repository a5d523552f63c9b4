#include "forecastfox_writer.h"

#include "document_text.h"
#include "text_utils.h"
#include "weather_model.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace nimbrel::service {

namespace {

const char* const kPreamble = "<?xml version=\"1.0\"  encoding=\"UTF-8\"?>";
const char* const kDatabase = "<adc_database xmlns=\"http://www.accuweather.com\">";

// What the source left out stays empty, the form these documents use for a missing value.
std::string known(int value)
{
    return value < 0 ? std::string() : std::to_string(value);
}

std::string number(double value, int decimals)
{
    return std::isnan(value) ? std::string() : formatNumber(value, decimals);
}

struct Units
{
    bool metric;
    std::string temp(double c) const
    {
        if (std::isnan(c))
            return {};
        return std::to_string(roundInt(metric ? c : toFahrenheit(c)));
    }
    // Daily documents: m/s or mph.
    std::string dailySpeed(double kmh) const
    {
        if (std::isnan(kmh))
            return {};
        return std::to_string(roundInt(metric ? kmhToMs(kmh) : kmhToMph(kmh)));
    }
    // The hourly page: km/h or mph.
    std::string hourlySpeed(double kmh) const
    {
        if (std::isnan(kmh))
            return {};
        return std::to_string(roundInt(metric ? kmh : kmhToMph(kmh)));
    }
    std::string amount(double mm) const
    {
        if (std::isnan(mm))
            return {};
        return metric ? formatNumber(mm / 10, 1) : formatNumber(mmToInches(mm), 2);
    }
};

const double kUnknownValue = std::numeric_limits<double>::quiet_NaN();

std::string sunText(int minute)
{
    return minute < 0 ? std::string() : clock12(minute / 60, minute % 60);
}

// The wind's direction, empty where the speed is unknown.
std::string direction(double kmh, int deg)
{
    return std::isnan(kmh) || deg < 0 ? std::string() : compassText(deg);
}

// Gusts as the feed gave them. The generated weather says 0 for gusts not worth naming, which
// the feed showed as a little above the wind; a source that gave no gusts leaves them empty.
double gustOrWind(double gustKmh, double windKmh)
{
    if (std::isnan(gustKmh))
        return kUnknownValue;
    return gustKmh > 0 ? gustKmh : windKmh * 1.3;
}

std::string twoDigits(int icon)
{
    if (icon < 0)
        return {};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", icon);
    return buf;
}

// "1/15/2007": month, day, four-digit year.
std::string obsDate(int days)
{
    const LocalTime t = LocalTime::fromDays(days);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d/%d/%04d", t.month, t.day, t.year);
    return buf;
}

std::string clock24(int hour, int minute)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d:%02d", hour, minute);
    return buf;
}

std::string dataUrl(const GazetteerCity& city, const char* page)
{
    return std::string("/adcbin/forecastfox/") + page + "?location=" + escapeXml(city.aCode) +
           "&amp;partner=forecastfox";
}

void writePart(DocumentText& doc, const char* element, const PartWeather& p, const DayWeather& d,
               const Units& u, bool night, bool dark)
{
    const SkyWording& sky = skyWording(p.sky, dark);
    doc.line(0, std::string("<") + element + ">");
    doc.element(0, "txtshort", sky.aShort);
    doc.element(0, "txtlong", sky.aLong);
    doc.element(0, "weathericon", twoDigits(sky.aIcon));
    doc.element(0, "hightemperature", u.temp(night ? p.highC : d.highC));
    doc.element(0, "lowtemperature", u.temp(night ? d.lowC : p.lowC));
    doc.element(0, "realfeelhigh", u.temp(p.feelsHighC));
    doc.element(0, "realfeellow", u.temp(p.feelsLowC));
    doc.element(0, "windspeed", u.dailySpeed(p.windKmh));
    doc.element(0, "winddirection", direction(p.windKmh, p.windDeg));
    doc.element(0, "windgust", u.dailySpeed(gustOrWind(p.gustKmh, p.windKmh)));
    doc.element(0, "maxuv", known(night ? 0 : d.maxUv));
    doc.element(0, "rainamount", u.amount(p.rainMm));
    doc.element(0, "snowamount", u.amount(p.snowMm));
    doc.element(0, "iceamount", u.amount(p.iceMm));
    doc.element(0, "precipamount", u.amount(p.rainMm + p.snowMm + p.iceMm));
    doc.element(0, "tstormprob", known(p.tstormChance));
    doc.line(0, std::string("</") + element + ">");
}

} // namespace

std::string forecastfoxDailyDocument(const GazetteerCity& city, const LocalTime& now, bool metric)
{
    return forecastfoxDailyDocument(city, WeatherModel(city), now, metric);
}

std::string forecastfoxDailyDocument(const GazetteerCity& city, const WeatherData& model,
                                     const LocalTime& now, bool metric)
{
    const Units u{metric};
    const LocalTime obs = LocalTime::fromDays(now.days(), now.minuteOfDay() / 15 * 15);
    const CurrentWeather cc = model.current(obs);
    const HourWeather& h = cc.hour;
    const SkyWording& sky = skyWording(h.sky, h.night);

    DocumentText doc("");
    doc.line(0, kPreamble).line(0, kDatabase);
    doc.line(0, "<units>");
    doc.element(0, "temp", metric ? "C" : "F");
    doc.element(0, "dist", metric ? "KM" : "MI");
    doc.element(0, "speed", metric ? "M/S" : "MPH");
    doc.element(0, "pres", metric ? "MB" : "IN");
    doc.element(0, "prec", metric ? "CM" : "IN");
    doc.line(0, "</units>");
    doc.line(0, "<local>");
    doc.element(0, "city", city.name);
    doc.element(0, "state", city.region);
    doc.element(0, "lat", formatNumber(city.latitude, 2));
    doc.element(0, "lon", formatNumber(city.longitude, 2));
    doc.element(0, "time", clock24(obs.hour, obs.minute));
    doc.element(0, "timeZone", utcOffsetHours(model.utcOffsetSeconds()));
    doc.line(0, "</local>");
    doc.line(0, "<watchwarnareas isactive=\"0\">");
    doc.element(0, "url", dataUrl(city, "watches.asp"));
    doc.line(0, "</watchwarnareas>");
    doc.line(0,
             std::string("<currentconditions daylight=\"") + (h.night ? "False" : "True") + "\">");
    doc.element(0, "url", dataUrl(city, "current.asp"));
    doc.element(0, "observationtime", clock12(obs.hour, obs.minute));
    doc.line(0, std::string("<pressure state=\"") +
                    (!cc.pressureTrend            ? ""
                     : cc.pressureTrend[0] == 'r' ? "Rising"
                     : cc.pressureTrend[0] == 'f' ? "Falling"
                                                  : "Steady") +
                    "\">" +
                    (metric ? number(cc.pressureMb, 0) : number(mbToInches(cc.pressureMb), 2)) +
                    "</pressure>");
    doc.element(0, "temperature", u.temp(h.tempC));
    doc.element(0, "realfeel", u.temp(h.feelsC));
    doc.element(0, "humidity", h.humidity < 0 ? std::string() : std::to_string(h.humidity) + "%");
    doc.element(0, "weathertext", sky.aShort);
    doc.element(0, "weathericon", twoDigits(sky.aIcon));
    doc.element(0, "windgusts", u.dailySpeed(gustOrWind(h.gustKmh, h.windKmh)));
    doc.element(0, "windspeed", u.dailySpeed(h.windKmh));
    doc.element(0, "winddirection", direction(h.windKmh, h.windDeg));
    doc.element(0, "visibility", number(metric ? cc.visibilityKm : kmToMiles(cc.visibilityKm), 0));
    doc.element(0, "precip", u.amount(cc.precipMm));
    doc.line(0, "<uvindex index=\"" + known(cc.uvIndex) + "\">" +
                    (cc.uvIndex < 0    ? ""
                     : cc.uvIndex <= 2 ? "Low"
                     : cc.uvIndex <= 5 ? "Moderate"
                                       : "High") +
                    "</uvindex>");
    doc.element(0, "dewpoint", u.temp(cc.dewpointC));
    doc.element(0, "cloudcover",
                std::isnan(h.cloud) ? std::string()
                                    : std::to_string(roundInt(h.cloud * 100)) + "%");
    doc.line(0, "</currentconditions>");
    doc.line(0, "<forecast>");
    doc.element(0, "url", dataUrl(city, "forecast.asp"));
    for (int n = 1; n <= 9; ++n) {
        const DayWeather d = model.day(obs.days() + n - 1);
        doc.line(0, "<day number=\"" + std::to_string(n) + "\">");
        doc.element(0, "url", dataUrl(city, "forecast.asp") + "&amp;day=" + std::to_string(n));
        doc.element(0, "obsdate", obsDate(d.days));
        doc.element(0, "daycode", longDayName(weekdayFromDays(d.days)));
        doc.element(0, "sunrise", sunText(d.sunriseMinute));
        doc.element(0, "sunset", sunText(d.sunsetMinute));
        writePart(doc, "daytime", d.day, d, u, false, d.dayPartDark);
        writePart(doc, "nighttime", d.night, d, u, true, !d.nightPartLight);
        doc.line(0, "</day>");
    }
    doc.line(0, "</forecast>");
    doc.line(0, "<moon>");
    doc.element(0, "phase", moonPhaseText(cc.moonAge));
    doc.line(0, "</moon>");
    doc.line(0, "</adc_database>");
    return doc.take();
}

std::string forecastfoxSearchAnswer(const std::vector<const GazetteerCity*>& cities)
{
    DocumentText doc("");
    doc.line(0, kPreamble).line(0, kDatabase);
    int us = 0;
    for (const GazetteerCity* c : cities)
        us += c->country == "US";
    doc.line(0, "<citylist us=\"" + std::to_string(us) + "\" intl=\"" +
                    std::to_string(static_cast<int>(cities.size()) - us) +
                    "\" extra_cities=\"0\">");
    for (const GazetteerCity* c : cities) {
        doc.line(0, "<location city=\"" + c->name + "\" state=\"" + c->region + "\" location=\"" +
                        c->aCode + "\"/>");
    }
    doc.line(0, "</citylist>");
    doc.line(0, "</adc_database>");
    return doc.take();
}

std::string forecastfoxFailureDocument(const std::string& message)
{
    DocumentText doc("");
    doc.line(0, kPreamble).line(0, kDatabase);
    doc.element(0, "failure", message);
    doc.line(0, "</adc_database>");
    return doc.take();
}

} // namespace nimbrel::service

namespace nimbrel::service {

namespace {

std::string hourText(int hour)
{
    const int h12 = hour % 12 == 0 ? 12 : hour % 12;
    return std::to_string(h12) + (hour < 12 ? "am" : "pm");
}

std::string pageQuery(const GazetteerCity& city, int day, int hour, bool metric)
{
    return "/world-forecast-hourly.asp?partner=accuweather&amp;myadc=0&amp;traveler=0&amp;"
           "locCode=" +
           escapeXml(city.aCode) + "&amp;hbhday=" + std::to_string(day) +
           "&amp;hbhhour=" + std::to_string(hour) + "&amp;metric=" + (metric ? "1" : "0");
}

void writeNavigation(DocumentText& page, const GazetteerCity& city, int firstHour, bool metric)
{
    const int earlier = std::max(0, firstHour - 7);
    const int later = firstHour + 9;
    page.line(0, "<div class=\"HBHprevNextNav\">");
    page.line(1, "<a class=\"HBHprev\" href=\"" +
                     pageQuery(city, earlier / 24, earlier % 24, metric) +
                     "\">&laquo; Previous 8 hours</a>");
    page.line(1, "<a class=\"HBHnext\" href=\"" + pageQuery(city, later / 24, later % 24, metric) +
                     "\">Next 8 hours &raquo;</a>");
    page.line(0, "</div>");
}

} // namespace

std::string forecastfoxHourlyPage(const GazetteerCity& city, const LocalTime& now, int day,
                                  int hour, bool metric)
{
    return forecastfoxHourlyPage(city, WeatherModel(city), now, day, hour, metric);
}

std::string forecastfoxHourlyPage(const GazetteerCity& city, const WeatherData& model,
                                  const LocalTime& now, int day, int hour, bool metric)
{
    const Units u{metric};
    // Hours counted from today's midnight; the page opens one hour before the one asked for.
    const int first = day * 24 + hour - 1;
    std::vector<HourWeather> hours;
    const LocalTime from = LocalTime::fromDays(now.days(), first * 60);
    for (int n = 0; n < 8; ++n)
        hours.push_back(model.hourAfter(from, n));
    const LocalTime shown = LocalTime::fromDays(hours.front().days);
    const std::string unitText = metric ? "&deg;&nbsp;C" : "&deg;&nbsp;F";
    const std::string speedUnit = metric ? "km/h" : "mph";

    DocumentText page("\t");
    page.line(0, "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                 "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">");
    page.line(0, "<html xmlns=\"http://www.w3.org/1999/xhtml\">");
    page.line(0, "<head>");
    page.line(1, "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />");
    page.line(1, "<title>Hour-by-Hour Forecast for " + city.displayName() + "</title>");
    page.line(1, "<script type=\"text/javascript\" src=\"/adcbin/scripts/oas.js\"></script>");
    page.line(1, "<script type=\"text/javascript\">var adPosRight = 'Right';</script>");
    page.line(0, "</head>");
    page.line(0, "<body>");
    page.line(0, "<div id=\"HBHheader\">");
    page.line(1, "<h1>" + city.displayName() + "</h1>");
    char date[64];
    std::snprintf(date, sizeof date, "%s, %s %d, %d", longDayName(shown.weekday()),
                  longMonthName(shown.month), shown.day, shown.year);
    page.line(1, std::string("<div class=\"HBHdate\">") + date + "</div>");
    page.line(1, "<div class=\"HBHunits\">Temperatures in " + unitText + ", wind speed in " +
                     speedUnit + "</div>");
    page.line(0, "</div>");

    // Eight rows of four cells: hour, picture, temperature, RealFeel. The commented-out cell in
    // each row is what an older page layout left behind.
    page.line(0, "<div id=\"HBHhourlyView\">");
    for (int n = 0; n < 8; ++n) {
        const HourWeather& h = hours[static_cast<std::size_t>(n)];
        const SkyWording& sky = skyWording(h.sky, h.night);
        page.line(1, "<!-- hour " + std::to_string(n + 1) + " -->");
        page.line(1, "<div class=\"HBHrow\" id=\"HBHrow" + std::to_string(n + 1) + "\">");
        page.line(2, "<div class=\"HBHtime\">\t" + hourText(h.hour) + "</div>");
        page.line(2, "<div class=\"HBHicon\"><img src=\"/adcbin/images/wxicons/31x24/" +
                         twoDigits(sky.aIcon) + ".gif\" alt=\"" + sky.aShort +
                         "\" width=\"31\" height=\"24\" /></div>");
        page.line(2, "<div class=\"HBHtemp\">" + u.temp(h.tempC) + "&deg;</div>");
        page.line(2, "<!--<div class=\"HBHsponsor\">Sponsored</div>-->");
        page.line(2,
                  "<div class=\"HBHrealfeel\">RealFeel&reg;\t" + u.temp(h.feelsC) + "&deg;</div>");
        page.line(1, "</div>");
    }
    page.line(0, "</div>");
    writeNavigation(page, city, first + 1, metric);

    // Three rows of eight cells: direction, speed, precipitation.
    const auto writeRow = [&](const char* comment, const std::string& label, auto cell) {
        page.line(1, comment);
        page.line(1, "<div class=\"HBHdataRow\">");
        page.line(2, "<div class=\"HBHlabel\">" + label + "</div>");
        for (const HourWeather& h : hours) {
            page.line(2, "<div class=\"HBHcellWrap\" style=\"width:12%\"><div class=\"HBHcell\">" +
                             cell(h) + "</div></div>");
        }
        page.line(1, "</div>");
    };
    page.line(0, "<!--WindDir-->");
    page.line(0,
              "<table class=\"HBHwindPrecip\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\">");
    page.line(0, "<tr valign=\"top\">");
    page.line(0, "<td class=\"HBHwindCol\" width=\"100%\">");
    writeRow("<!--Direction-->", "Wind Direction",
             [](const HourWeather& h) { return direction(h.windKmh, h.windDeg); });
    writeRow("<!--WindSpeed-->", "Wind Speed (" + speedUnit + ")",
             [&](const HourWeather& h) { return u.hourlySpeed(h.windKmh); });
    writeRow("<!--Precip-->", "Precipitation", [](const HourWeather& h) {
        return std::string(skyWording(h.sky, h.night).precipWord);
    });
    page.line(0, "</td>");
    page.line(0, "</tr>");
    page.line(0, "</table>");
    writeNavigation(page, city, first + 1, metric);
    page.line(0, "<div id=\"adPosRight\">");
    page.line(1, "<script type=\"text/javascript\">OAS_AD(adPosRight);</script>");
    page.line(0, "</div>");
    page.line(0, "</body>");
    page.line(0, "</html>");
    return page.take();
}

} // namespace nimbrel::service
