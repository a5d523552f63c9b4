#include "weather_model.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace nimbrel::service {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Day and night wording of every sky; the icon numbers come from each service's own set.
struct SkyRow
{
    SkyWording day;
    SkyWording night;
};

const std::array<SkyRow, 21> kSkyRows = {{
    // Sunny
    {{32, "Sunny", "Sunny", 1, "Sunny", "Plenty of sunshine", "None"},
     {31, "Clear", "Clear", 33, "Clear", "Clear", "None"}},
    // MostlySunny
    {{34, "Mostly Sunny", "M Sunny", 2, "Mostly sunny", "Mostly sunny", "None"},
     {33, "Mostly Clear", "M Clear", 34, "Mostly clear", "Mostly clear", "None"}},
    // PartlyCloudy
    {{30, "Partly Cloudy", "P Cloudy", 3, "Partly sunny", "Partly sunny", "None"},
     {29, "Partly Cloudy", "P Cloudy", 35, "Partly cloudy", "Partly cloudy", "None"}},
    // MostlyCloudy
    {{28, "Mostly Cloudy", "M Cloudy", 6, "Mostly cloudy", "Mostly cloudy", "None"},
     {27, "Mostly Cloudy", "M Cloudy", 38, "Mostly cloudy", "Mostly cloudy", "None"}},
    // Cloudy
    {{26, "Cloudy", "Cloudy", 7, "Cloudy", "Considerable cloudiness", "None"},
     {26, "Cloudy", "Cloudy", 7, "Cloudy", "Considerable cloudiness", "None"}},
    // Fog
    {{20, "Fog", "Fog", 11, "Fog", "Areas of fog", "None"},
     {20, "Fog", "Fog", 11, "Fog", "Areas of fog", "None"}},
    // Windy
    {{24, "Windy", "Windy", 32, "Windy", "Windy", "None"},
     {24, "Windy", "Windy", 32, "Windy", "Windy", "None"}},
    // Hot
    {{36, "Hot", "Hot", 30, "Hot", "Sunny and hot", "None"},
     {31, "Clear", "Clear", 33, "Clear", "Clear and warm", "None"}},
    // Cold
    {{25, "Cold", "Cold", 31, "Cold", "Sunny and frigid", "None"},
     {25, "Cold", "Cold", 31, "Cold", "Clear and frigid", "None"}},
    // Drizzle
    {{11, "Light Rain", "Lt Rain", 12, "Drizzle", "A little drizzle", "Drizzle"},
     {11, "Light Rain", "Lt Rain", 40, "Drizzle", "A little drizzle", "Drizzle"}},
    // Showers
    {{39, "Scattered Showers", "Sct Showers", 14, "Showers", "A couple of showers", "Showers"},
     {45, "Scattered Showers", "Sct Showers", 39, "Showers", "A couple of showers", "Showers"}},
    // Rain
    {{12, "Rain", "Rain", 18, "Rain", "Periods of rain", "Rain"},
     {12, "Rain", "Rain", 18, "Rain", "Periods of rain", "Rain"}},
    // ScatteredTStorms
    {{38, "Scattered T-Storms", "Sct T-Storms", 17, "T-storms", "A thunderstorm in spots",
      "Storms"},
     {47, "Scattered T-Storms", "Sct T-Storms", 41, "T-storms", "A thunderstorm in spots",
      "Storms"}},
    // TStorms
    {{4, "T-Storms", "T-Storms", 15, "Thunderstorms", "Thunderstorms", "Storms"},
     {4, "T-Storms", "T-Storms", 42, "Thunderstorms", "Thunderstorms", "Storms"}},
    // Flurries
    {{13, "Scattered Flurries", "Flurries", 19, "Flurries", "A few flurries", "Snow"},
     {13, "Scattered Flurries", "Flurries", 43, "Flurries", "A few flurries", "Snow"}},
    // SnowShowers
    {{41, "Scattered Snow Showers", "Sct Snow", 20, "Snow showers", "Snow showers", "Snow"},
     {46, "Scattered Snow Showers", "Sct Snow", 43, "Snow showers", "Snow showers", "Snow"}},
    // Snow
    {{14, "Snow", "Snow", 22, "Snow", "Periods of snow", "Snow"},
     {14, "Snow", "Snow", 44, "Snow", "Periods of snow", "Snow"}},
    // RainSnow
    {{5, "Rain / Snow", "Rain/Snow", 29, "Rain and snow", "Rain and snow mixed", "Mix"},
     {5, "Rain / Snow", "Rain/Snow", 29, "Rain and snow", "Rain and snow mixed", "Mix"}},
    // FreezingRain
    {{10, "Freezing Rain", "Frz Rain", 26, "Freezing rain", "Periods of freezing rain", "Ice"},
     {10, "Freezing Rain", "Frz Rain", 26, "Freezing rain", "Periods of freezing rain", "Ice"}},
    // Sleet
    {{18, "Sleet", "Sleet", 25, "Sleet", "Periods of sleet", "Sleet"},
     {18, "Sleet", "Sleet", 25, "Sleet", "Periods of sleet", "Sleet"}},
    // Unknown
    {{-1, "N/A", "N/A", -1, "", "", ""}, {-1, "N/A", "N/A", -1, "", "", ""}},
}};

std::uint64_t splitmix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

int roundTo10(double v)
{
    return std::clamp(static_cast<int>(std::lround(v / 10.0)) * 10, 0, 100);
}

// Day of the year 0..365 of a date given in days since 1970-01-01.
int dayOfYear(int days)
{
    const LocalTime t = LocalTime::fromDays(days);
    return days - daysFromCivil(t.year, 1, 1);
}

} // namespace

const SkyWording& skyWording(Sky sky, bool night)
{
    const SkyRow& row = kSkyRows[static_cast<std::size_t>(sky)];
    return night ? row.night : row.day;
}

bool isPrecipitation(Sky sky)
{
    return sky >= Sky::Drizzle && sky != Sky::Unknown;
}

bool isSnowy(Sky sky)
{
    return sky == Sky::Flurries || sky == Sky::SnowShowers || sky == Sky::Snow;
}

double toFahrenheit(double c)
{
    return c * 9.0 / 5.0 + 32.0;
}

double kmhToMph(double kmh)
{
    return kmh / 1.609344;
}

double kmhToMs(double kmh)
{
    return kmh / 3.6;
}

double mmToInches(double mm)
{
    return mm / 25.4;
}

double mbToInches(double mb)
{
    return mb * 0.0295300;
}

double kmToMiles(double km)
{
    return km / 1.609344;
}

int roundInt(double v)
{
    // Beyond what any document shows, and never past what an int holds.
    if (!(v > -1e9))
        return v != v ? 0 : -1000000000;
    if (v > 1e9)
        return 1000000000;
    return static_cast<int>(std::lround(v));
}

const char* compassText(int degrees)
{
    static const char* points[] = {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
                                   "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"};
    if (degrees < 0)
        return "N/A";
    const int d = degrees % 360;
    return points[((d * 2 + 22) / 45) % 16];
}

int moonAge(int days)
{
    const double synodic = 29.530588853;
    double age = std::fmod(days - daysFromCivil(2000, 1, 6), synodic);
    if (age < 0)
        age += synodic;
    return static_cast<int>(age) % 30;
}

double dewPointC(double tempC, double humidityPercent)
{
    const double gamma = std::log(humidityPercent / 100.0) + 17.62 * tempC / (243.12 + tempC);
    return 243.12 * gamma / (17.62 - gamma);
}

const char* moonPhaseText(int age)
{
    if (age < 1 || age >= 29)
        return "New";
    if (age < 7)
        return "Waxing Crescent";
    if (age < 8)
        return "First Quarter";
    if (age < 14)
        return "Waxing Gibbous";
    if (age < 16)
        return "Full";
    if (age < 22)
        return "Waning Gibbous";
    if (age < 23)
        return "Last Quarter";
    return "Waning Crescent";
}

Sky classifySky(double tempC, double cloud, int precipChance, double wet, double storm,
                double windKmh, int humidity, bool night, int hour)
{
    if (precipChance >= 60) {
        if (tempC <= -1)
            return precipChance >= 80 ? Sky::Snow : cloud > 0.85 ? Sky::SnowShowers : Sky::Flurries;
        if (tempC <= 0)
            return wet > 0.4 ? Sky::FreezingRain : Sky::Sleet;
        if (tempC <= 1.5)
            return Sky::RainSnow;
        if (tempC >= 18 && storm > 0.2)
            return precipChance >= 80 ? Sky::TStorms : Sky::ScatteredTStorms;
        return precipChance >= 80 ? Sky::Rain : precipChance >= 70 ? Sky::Showers : Sky::Drizzle;
    }
    const bool morning = hour >= 3 && hour <= 9;
    if (humidity >= 93 && windKmh < 8 && morning)
        return Sky::Fog;
    if (windKmh >= 40)
        return Sky::Windy;
    if (cloud < 0.15) {
        if (!night && tempC >= 35)
            return Sky::Hot;
        if (tempC <= -25)
            return Sky::Cold;
        return Sky::Sunny;
    }
    if (cloud < 0.35)
        return Sky::MostlySunny;
    if (cloud < 0.6)
        return Sky::PartlyCloudy;
    if (cloud < 0.85)
        return Sky::MostlyCloudy;
    return Sky::Cloudy;
}

WeatherModel::WeatherModel(const GazetteerCity& city)
    : m_seed(splitmix(static_cast<std::uint64_t>(std::llround(city.latitude * 100)) * 1000003u +
                      static_cast<std::uint64_t>(std::llround(city.longitude * 100) + 100000))),
      m_latitude(city.latitude), m_longitude(city.longitude), m_elevation(city.elevation)
{
}

double WeatherModel::noise(int channel, double t, double period) const
{
    const double x = t / period;
    const double cell = std::floor(x);
    const double f = x - cell;
    const auto value = [&](double k) {
        const std::uint64_t h =
            splitmix(m_seed ^ splitmix(static_cast<std::uint64_t>(channel) * 0x100000001B3ull +
                                       static_cast<std::uint64_t>(static_cast<std::int64_t>(k))));
        return static_cast<double>(h >> 11) / static_cast<double>(1ull << 53) * 2.0 - 1.0;
    };
    const double s = f * f * (3 - 2 * f);
    return value(cell) * (1 - s) + value(cell + 1) * s;
}

double WeatherModel::climateMeanC(int days) const
{
    const double absLat = std::fabs(m_latitude);
    const double annual = 27.0 - 0.0068 * absLat * absLat - 0.0065 * m_elevation;
    double amplitude = std::min(15.0, 1.0 + 0.22 * absLat);
    if (m_latitude < 0)
        amplitude *= 0.6;
    // Coldest around 20 January in the north, 20 July in the south.
    double season = -std::cos(2 * kPi * (dayOfYear(days) - 20) / 365.25);
    if (m_latitude < 0)
        season = -season;
    return annual + amplitude * season;
}

double WeatherModel::anchorTemp(int days, bool afternoon) const
{
    const double t = days * 24.0 + (afternoon ? 15 : 5);
    const double cloud = clamp01(0.5 + 0.45 * noise(2, t, 60) + 0.2 * noise(3, t, 14));
    const double range = 10.0 - 6.0 * cloud;
    const double anomaly = 4.5 * noise(1, t, 96) + 1.5 * noise(7, t, 30);
    return climateMeanC(days) + anomaly + (afternoon ? range / 2 : -range / 2);
}

double WeatherModel::temperature(double t) const
{
    const int days = static_cast<int>(std::floor(t / 24));
    const double h = t - days * 24.0;
    // Coolest at 5:00, warmest at 15:00, a half cosine between each pair.
    double t0, t1, v0, v1;
    if (h < 5) {
        t0 = -9, t1 = 5, v0 = anchorTemp(days - 1, true), v1 = anchorTemp(days, false);
    } else if (h < 15) {
        t0 = 5, t1 = 15, v0 = anchorTemp(days, false), v1 = anchorTemp(days, true);
    } else {
        t0 = 15, t1 = 29, v0 = anchorTemp(days, true), v1 = anchorTemp(days + 1, false);
    }
    const double f = (h - t0) / (t1 - t0);
    return v0 + (v1 - v0) * (1 - std::cos(kPi * f)) / 2;
}

WeatherModel::Fields WeatherModel::fields(double t) const
{
    const double absLat = std::fabs(m_latitude);
    double baseCloud = 0.5;
    if (absLat < 12)
        baseCloud = 0.55;
    else if (absLat >= 18 && absLat <= 32)
        baseCloud = 0.3;
    else if (absLat > 60)
        baseCloud = 0.6;

    Fields f;
    f.tempC = temperature(t);
    f.cloud = clamp01(baseCloud + 0.45 * noise(2, t, 60) + 0.2 * noise(3, t, 14));
    f.wet = noise(4, t, 40);
    f.storm = noise(5, t, 30);
    const double baseWind = absLat > 40 ? 16 : 12;
    f.windKmh = std::max(0.0, baseWind + 10 * noise(6, t, 36) + 4 * noise(8, t, 8));
    if (f.windKmh < 1.5)
        f.windKmh = 0;
    double prevailing = 260; // westerlies
    if (absLat < 30)
        prevailing = m_latitude >= 0 ? 60 : 120; // trade winds
    else if (absLat > 60)
        prevailing = m_latitude >= 0 ? 70 : 110;
    const double dir = prevailing + 120 * noise(9, t, 48) + 30 * noise(10, t, 10);
    f.windDeg = ((static_cast<int>(std::lround(dir)) % 360) + 360) % 360;
    return f;
}

std::pair<int, int> WeatherModel::sunTimes(int days) const
{
    const double decl = 23.44 * std::sin(2 * kPi * (284 + dayOfYear(days)) / 365.0) * kPi / 180;
    const double lat = m_latitude * kPi / 180;
    const double cosH = std::clamp(-std::tan(lat) * std::tan(decl), -1.0, 1.0);
    const double halfDayHours = std::acos(cosH) * 180 / kPi / 15;
    // Solar noon moves with the longitude's distance from its time zone's meridian.
    const double zoneOffset = m_longitude - 15 * std::round(m_longitude / 15);
    const double noon = 12 - zoneOffset / 15;
    const auto minute = [](double hours) {
        return std::clamp(static_cast<int>(std::lround(hours * 60)), 0, 1439);
    };
    return {minute(noon - halfDayHours), minute(noon + halfDayHours)};
}

int WeatherModel::sunriseMinute(int days) const
{
    return sunTimes(days).first;
}

int WeatherModel::sunsetMinute(int days) const
{
    return sunTimes(days).second;
}

HourWeather WeatherModel::build(double t, int days, int hour) const
{
    const Fields f = fields(t);
    HourWeather w;
    w.days = days;
    w.hour = hour;
    w.tempC = f.tempC;
    w.cloud = f.cloud;
    w.windKmh = f.windKmh;
    w.windDeg = f.windDeg;
    w.gustKmh = f.windKmh > 20 ? f.windKmh * 1.5 : 0;
    const int minute = static_cast<int>(std::lround((t - days * 24.0) * 60));
    const auto [sunrise, sunset] = sunTimes(days);
    w.night = minute < sunrise || minute > sunset;
    w.precipChance = roundTo10((f.cloud - 0.5) * 180 + f.wet * 35);
    const double diurnal = std::cos(2 * kPi * (t - days * 24.0 - 4) / 24); // +1 before dawn
    w.humidity = std::clamp(roundInt(45 + 45 * f.cloud + 10 * diurnal), 10, 100);
    w.sky = classifySky(f.tempC, f.cloud, w.precipChance, f.wet, f.storm, f.windKmh, w.humidity,
                        w.night, hour);
    // Wind chill in the cold, apparent temperature in the warmth.
    if (f.tempC <= 10 && f.windKmh > 4.8) {
        const double v = std::pow(f.windKmh, 0.16);
        w.feelsC = 13.12 + 0.6215 * f.tempC - 11.37 * v + 0.3965 * f.tempC * v;
    } else if (f.tempC >= 20) {
        const double e = w.humidity / 100.0 * 6.105 * std::exp(17.27 * f.tempC / (237.7 + f.tempC));
        w.feelsC = f.tempC + 0.33 * e - 0.7 * kmhToMs(f.windKmh) - 4;
    } else {
        w.feelsC = f.tempC;
    }
    return w;
}

HourWeather WeatherModel::hour(int days, int hour) const
{
    days += hour / 24;
    hour %= 24;
    if (hour < 0) {
        hour += 24;
        --days;
    }
    return build(days * 24.0 + hour, days, hour);
}

HourWeather WeatherModel::at(int days, int minuteOfDay) const
{
    const LocalTime t = LocalTime::fromDays(days, minuteOfDay);
    return build(t.days() * 24.0 + t.minuteOfDay() / 60.0, t.days(), t.hour);
}

PartWeather WeatherModel::part(int days, int fromHour) const
{
    PartWeather p;
    double cloud = 0, wet = 0, storm = 0, temp = 0, wind = 0, humidity = 0;
    int maxChance = 0;
    p.highC = -1000;
    p.lowC = 1000;
    const int hours = 12;
    for (int i = 0; i < hours; ++i) {
        const double t = days * 24.0 + fromHour + i;
        const Fields f = fields(t);
        const HourWeather h = hour(days, fromHour + i);
        cloud += f.cloud;
        wet += f.wet;
        storm += f.storm;
        temp += f.tempC;
        wind += f.windKmh;
        humidity += h.humidity;
        maxChance = std::max(maxChance, h.precipChance);
        p.highC = std::max(p.highC, f.tempC);
        p.lowC = std::min(p.lowC, f.tempC);
        if (h.precipChance >= 60) {
            const double mm = (h.precipChance - 50) / 50.0 * 2.5;
            if (isSnowy(h.sky))
                p.snowMm += mm;
            else if (h.sky == Sky::FreezingRain || h.sky == Sky::Sleet)
                p.iceMm += mm;
            else
                p.rainMm += mm * (h.sky == Sky::TStorms ? 2 : 1);
        }
    }
    cloud /= hours;
    wet /= hours;
    storm /= hours;
    temp /= hours;
    wind /= hours;
    const Fields middle = fields(days * 24.0 + fromHour + hours / 2);
    p.windKmh = wind < 1.5 ? 0 : wind;
    p.windDeg = middle.windDeg;
    p.gustKmh = p.windKmh > 20 ? p.windKmh * 1.6 : 0;
    p.precipChance = maxChance;
    p.humidity = roundInt(humidity / hours);
    const bool night = fromHour >= 12;
    p.sky = classifySky(night ? p.lowC : p.highC, cloud, maxChance, wet, storm, p.windKmh,
                        p.humidity, night, night ? 5 : 7);
    p.tstormChance = (p.sky == Sky::TStorms || p.sky == Sky::ScatteredTStorms)
                         ? roundTo10(maxChance * (0.6 + 0.4 * std::max(0.0, storm)))
                     : temp >= 15 && maxChance >= 30 ? roundTo10(maxChance * 0.3)
                                                     : 0;
    return p;
}

DayWeather WeatherModel::day(int days) const
{
    DayWeather d;
    d.days = days;
    d.highC = anchorTemp(days, true);
    d.lowC = anchorTemp(days + 1, false);
    d.sunriseMinute = sunriseMinute(days);
    d.sunsetMinute = sunsetMinute(days);
    d.day = part(days, 7);
    d.night = part(days, 19);
    d.day.feelsHighC = d.highC - d.day.windKmh / 12;
    d.day.feelsLowC = d.day.lowC - d.day.windKmh / 10;
    d.night.feelsHighC = d.night.highC - d.night.windKmh / 12;
    d.night.feelsLowC = d.lowC - d.night.windKmh / 10;
    // Noon sun height decides the UV index; clouds take most of it away.
    const double decl = 23.44 * std::sin(2 * kPi * (284 + dayOfYear(days)) / 365.0);
    const double zenith = std::fabs(m_latitude - decl) * kPi / 180;
    const double cosZ = std::max(0.0, std::cos(zenith));
    d.maxUv = roundInt(12 * cosZ * cosZ * (1 - 0.7 * (d.day.sky >= Sky::MostlyCloudy ? 0.8 : 0.2)));
    return d;
}

CurrentWeather WeatherModel::current(const LocalTime& t) const
{
    CurrentWeather c;
    c.hour = at(t.days(), t.minuteOfDay());
    const double at = t.days() * 24.0 + t.minuteOfDay() / 60.0;
    const double pressure = [&](double x) {
        return 1013 + 12 * noise(11, x, 72) - 6 * (clamp01(0.5 + 0.45 * noise(2, x, 60)) - 0.5);
    }(at);
    const double before =
        1013 + 12 * noise(11, at - 3, 72) - 6 * (clamp01(0.5 + 0.45 * noise(2, at - 3, 60)) - 0.5);
    c.pressureMb = pressure;
    c.pressureTrend = pressure - before > 0.8    ? "rising"
                      : pressure - before < -0.8 ? "falling"
                                                 : "steady";
    switch (c.hour.sky) {
    case Sky::Fog:
        c.visibilityKm = 0.4;
        break;
    case Sky::Snow:
    case Sky::SnowShowers:
    case Sky::Flurries:
        c.visibilityKm = 3.2;
        break;
    default:
        c.visibilityKm = isPrecipitation(c.hour.sky) ? 6.4 : 16.1;
    }
    c.dewpointC = dewPointC(c.hour.tempC, std::max(1, c.hour.humidity));
    if (!c.hour.night) {
        const DayWeather d = day(t.days());
        const double noonDistance = std::fabs(t.minuteOfDay() - 13 * 60) / 60.0;
        c.uvIndex = std::max(0, roundInt(d.maxUv * std::max(0.0, 1 - noonDistance / 6)));
    }
    c.moonAge = moonAge(t.days());
    return c;
}

} // namespace nimbrel::service
