#pragma once

#include "civil_time.h"
#include "gazetteer.h"

#include <cstdint>
#include <string>
#include <utility>

namespace nimbrel::service {

// What the sky does, one value per hour or per day part. Each kind has its code in both
// services' icon sets and its wording.
enum class Sky
{
    Sunny,
    MostlySunny,
    PartlyCloudy,
    MostlyCloudy,
    Cloudy,
    Fog,
    Windy,
    Hot,
    Cold,
    Drizzle,
    Showers,
    Rain,
    ScatteredTStorms,
    TStorms,
    Flurries,
    SnowShowers,
    Snow,
    RainSnow,
    FreezingRain,
    Sleet,
    Unknown, // the source said nothing: no picture and "N/A"
};

struct SkyWording
{
    int xoapIcon;           // 0..47 of the XOAP icon set; -1: none
    const char* xoapText;   // the "<t>" description
    const char* xoapShort;  // the "<bt>" short form
    int aIcon;              // 1..44 of the Forecastfox icon set; -1: none
    const char* aShort;     // "<txtshort>", also the A page's picture text
    const char* aLong;      // "<txtlong>"
    const char* precipWord; // the A hourly page's precipitation cell
};

const SkyWording& skyWording(Sky sky, bool night);
bool isPrecipitation(Sky sky);
bool isSnowy(Sky sky);

// Live weather leaves out what its source left out: temperatures, speeds and amounts are then
// NaN, percentages and bearings -1, the sky Unknown. Writers print such values in their
// documents' "N/A" or empty form.
struct HourWeather
{
    int days = 0; // local date, days since 1970-01-01
    int hour = 0;
    double tempC = 0;
    double feelsC = 0;
    Sky sky = Sky::Sunny;
    double windKmh = 0; // below 1 km/h the feeds say calm
    int windDeg = 0;
    double gustKmh = 0;   // 0: no gusts worth naming
    int precipChance = 0; // percent, in steps of 10
    int humidity = 0;
    double cloud = 0; // 0..1
    bool night = false;
};

struct PartWeather
{
    Sky sky = Sky::Sunny;
    double windKmh = 0;
    int windDeg = 0;
    double gustKmh = 0;
    int precipChance = 0;
    int tstormChance = 0;
    int humidity = 0;
    double rainMm = 0;
    double snowMm = 0; // water equivalent
    double iceMm = 0;
    double highC = 0; // the part's warmest and coldest hour
    double lowC = 0;
    double feelsHighC = 0; // what the high and low feel like
    double feelsLowC = 0;
};

struct DayWeather
{
    int days = 0;
    double highC = 0; // afternoon high
    double lowC = 0;  // the low of the night that follows
    int sunriseMinute = 0;
    int sunsetMinute = 0;
    int maxUv = 0;
    PartWeather day;   // 7:00 to 19:00
    PartWeather night; // 19:00 to 7:00 of the next day
    // Polar night and midnight sun: the day part is dark or the night part light.
    bool dayPartDark = false;
    bool nightPartLight = false;
};

struct CurrentWeather
{
    HourWeather hour; // the conditions at the observation time
    double pressureMb = 1013;
    const char* pressureTrend = "steady"; // "rising", "falling" or "steady"
    double visibilityKm = 16.1;
    double dewpointC = 0;
    double precipMm = 0; // in the last hour; NaN: not known
    int uvIndex = 0;
    int moonAge = 0; // days since new moon, 0..29
};

// Weather as the document writers ask for it. Times are the local clock hours of the place the
// documents are about.
class WeatherData
{
public:
    virtual ~WeatherData() = default;
    virtual HourWeather hour(int days, int hour) const = 0;
    // The k-th hour after the local clock hour `from` (k = 0: that hour). Counted in real hours,
    // so across a change of summer time the clock hours skip or repeat one.
    virtual HourWeather hourAfter(const LocalTime& from, int k) const
    {
        return hour(from.days(), from.hour + k);
    }
    virtual DayWeather day(int days) const = 0;
    virtual CurrentWeather current(const LocalTime& t) const = 0;
    // Minutes of the day; -1 when not known.
    virtual int sunriseMinute(int days) const = 0;
    virtual int sunsetMinute(int days) const = 0;
    // The place's offset from UTC now, for the documents' zone elements; 0 where the weather's
    // clock is the reader's own.
    virtual int utcOffsetSeconds() const { return 0; }
};

// Deterministic weather of one city: smooth pseudo-random fields of time seeded by the city's
// position, laid over a climate from latitude, elevation and season. Times are local clock
// hours; the same city and hour always give the same weather.
class WeatherModel final : public WeatherData
{
public:
    explicit WeatherModel(const GazetteerCity& city);

    HourWeather hour(int days, int hour) const override;
    HourWeather at(int days, int minuteOfDay) const;
    DayWeather day(int days) const override;
    CurrentWeather current(const LocalTime& t) const override;

    int sunriseMinute(int days) const override;
    int sunsetMinute(int days) const override;

private:
    struct Fields
    {
        double tempC, cloud, wet, storm, windKmh;
        int windDeg;
    };

    Fields fields(double t) const;
    std::pair<int, int> sunTimes(int days)
        const; // sunrise and sunset, minutes of the day // t: hours since 1970-01-01 00:00 local
    double noise(int channel, double t, double period) const;
    double climateMeanC(int days) const;
    double anchorTemp(int days, bool afternoon) const;
    double temperature(double t) const;
    HourWeather build(double t, int days, int hour) const;
    PartWeather part(int days, int fromHour) const;

    std::uint64_t m_seed;
    double m_latitude;
    double m_longitude;
    int m_elevation;
};

Sky classifySky(double tempC, double cloud, int precipChance, double wet, double storm,
                double windKmh, int humidity, bool night, int hour);

double toFahrenheit(double c);
double kmhToMph(double kmh);
double kmhToMs(double kmh);
double mmToInches(double mm);
double mbToInches(double mb);
double kmToMiles(double km);
int roundInt(double v);

// 16-point compass text of a bearing: "N", "NNE", ... "NNW"; "N/A" for a negative one.
const char* compassText(int degrees);
const char* moonPhaseText(int age);
// The moon's age in days (0..29) on a day, counted from the new moon of 2000-01-06.
int moonAge(int days);
// The dew point (Magnus formula) of air at tempC with relative humidity in percent (above 0).
double dewPointC(double tempC, double humidityPercent);

} // namespace nimbrel::service
