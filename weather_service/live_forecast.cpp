#include "live_forecast.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace nimbrel::service {

namespace {

using nlohmann::json;

const char* const kHourlyVariables =
    "temperature_2m,relative_humidity_2m,apparent_temperature,precipitation_probability,"
    "precipitation,weather_code,wind_speed_10m,wind_direction_10m,wind_gusts_10m,is_day";
const char* const kDailyVariables = "sunrise,sunset,uv_index_max";
const char* const kCurrentVariables =
    "temperature_2m,relative_humidity_2m,apparent_temperature,is_day,weather_code,cloud_cover,"
    "pressure_msl,wind_speed_10m,wind_direction_10m,wind_gusts_10m,precipitation";

// The forecast covers nine days and the night after the ninth.
constexpr int kForecastDays = 10;

// What the weather can be: anything outside is a broken value, not weather.
struct Range
{
    double low, high;
};
constexpr Range kTemperature{-100, 70};
constexpr Range kPercent{0, 100};
constexpr Range kPrecipitation{0, 1000};
constexpr Range kSpeedKmh{0, 600};
constexpr Range kBearing{0, 360};
constexpr Range kPressure{800, 1100};
constexpr Range kUv{0, 40};

double numberIn(const json& v, Range range)
{
    if (!v.is_number())
        return kUnknown;
    const double d = v.get<double>();
    return d >= range.low && d <= range.high ? d : kUnknown;
}

int codeIn(const json& v, int high)
{
    const double d = numberIn(v, {0, static_cast<double>(high)});
    return std::isnan(d) ? -1 : static_cast<int>(std::lround(d));
}

// A member of an object; null when the value is no object or has no such member.
const json& member(const json& object, const char* name)
{
    static const json null;
    if (!object.is_object())
        return null;
    const auto it = object.find(name);
    return it == object.end() ? null : *it;
}

// Element i of the named array of a block; null when the array or the element is missing.
const json& element(const json& block, const char* name, std::size_t i)
{
    static const json null;
    const json& array = member(block, name);
    if (!array.is_array() || i >= array.size())
        return null;
    return array[i];
}

const json& elementEither(const json& block, const char* name, const char* older, std::size_t i)
{
    const json& v = element(block, name, i);
    return v.is_null() ? element(block, older, i) : v;
}

// Local "YYYY-MM-DDThh:mm" as seconds since 1970-01-01 00:00 of that clock.
std::optional<long long> localSeconds(const json& v)
{
    if (!v.is_string())
        return std::nullopt;
    const auto t = parseLocalTime(v.get<std::string>());
    if (!t)
        return std::nullopt;
    return static_cast<long long>(t->days()) * 86400 + t->minuteOfDay() * 60;
}

LiveValues readValues(const json& block, std::size_t i)
{
    LiveValues v;
    v.tempC = numberIn(element(block, "temperature_2m", i), kTemperature);
    v.feelsC = numberIn(element(block, "apparent_temperature", i), kTemperature);
    v.humidity = numberIn(element(block, "relative_humidity_2m", i), kPercent);
    v.precipChance = numberIn(element(block, "precipitation_probability", i), kPercent);
    v.precipMm = numberIn(element(block, "precipitation", i), kPrecipitation);
    v.weatherCode = codeIn(elementEither(block, "weather_code", "weathercode", i), 99);
    v.windKmh = numberIn(element(block, "wind_speed_10m", i), kSpeedKmh);
    v.windDeg = numberIn(element(block, "wind_direction_10m", i), kBearing);
    v.gustKmh = numberIn(element(block, "wind_gusts_10m", i), kSpeedKmh);
    v.isDay = codeIn(element(block, "is_day", i), 1);
    v.pressureMb = numberIn(element(block, "pressure_msl", i), kPressure);
    v.cloudPercent = numberIn(element(block, "cloud_cover", i), kPercent);
    return v;
}

// The current block holds single values, not arrays: wrap them so readValues reads them.
json asArrays(const json& current)
{
    json wrapped = json::object();
    for (const auto& [key, value] : current.items())
        wrapped[key] = json::array({value});
    return wrapped;
}

json parseObject(std::string_view text)
{
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded())
        throw UpstreamFormatError("not JSON");
    if (!doc.is_object())
        throw UpstreamFormatError("not a JSON object");
    return doc;
}

bool hasTemperatures(const LiveForecast& f)
{
    return std::any_of(f.steps.begin(), f.steps.end(),
                       [](const auto& step) { return !std::isnan(step.second.tempC); });
}

// "2026-12-13T06:00:00Z" as seconds since 1970-01-01 00:00 UTC.
std::optional<long long> utcSeconds(const json& v)
{
    if (!v.is_string())
        return std::nullopt;
    const std::string text = v.get<std::string>();
    const auto t = parseLocalTime(text.substr(0, std::min<std::size_t>(text.size(), 19)));
    if (!t || text.size() < 16)
        return std::nullopt;
    return static_cast<long long>(t->days()) * 86400 + t->minuteOfDay() * 60 + t->second;
}

int roundOrMinus(double v)
{
    return std::isnan(v) ? -1 : roundInt(v);
}

LiveForecast readOpenMeteo(const json& doc)
{
    if (const json& error = member(doc, "error"); error.is_boolean() && error.get<bool>()) {
        const json& reason = member(doc, "reason");
        throw UpstreamFormatError(reason.is_string() ? reason.get<std::string>()
                                                     : std::string("error answer"));
    }
    const json& offset = member(doc, "utc_offset_seconds");
    const json& hourly = member(doc, "hourly");
    if (!offset.is_number_integer() || !member(hourly, "time").is_array())
        throw UpstreamFormatError("no hourly forecast in the answer");
    const long long offsetSeconds = offset.get<long long>();
    if (offsetSeconds < -18 * 3600 || offsetSeconds > 18 * 3600)
        throw UpstreamFormatError("no hourly forecast in the answer");

    LiveForecast f;
    f.source = "Open-Meteo";
    if (const json& zone = member(doc, "timezone"); zone.is_string())
        f.timeZone = zone.get<std::string>();
    const json& times = member(hourly, "time");
    for (std::size_t i = 0; i < times.size(); ++i) {
        const auto local = localSeconds(times[i]);
        if (!local)
            throw UpstreamFormatError("unreadable hourly time");
        f.steps[*local - offsetSeconds] = readValues(hourly, i);
    }
    if (f.steps.empty())
        throw UpstreamFormatError("no hours in the answer");
    if (!hasTemperatures(f))
        throw UpstreamFormatError("no temperatures in the answer");

    const json& daily = member(doc, "daily");
    const json& dates = member(daily, "time");
    for (std::size_t i = 0; dates.is_array() && i < dates.size(); ++i) {
        const auto date = localSeconds(dates[i]);
        if (!date)
            continue;
        if (const double uv = numberIn(element(daily, "uv_index_max", i), kUv); !std::isnan(uv))
            f.uvMax[static_cast<int>(*date / 86400)] = uv;
        // A sun that does not rise or set that day has no time.
        if (const auto rise = localSeconds(element(daily, "sunrise", i)))
            f.sunrises.push_back(*rise - offsetSeconds);
        if (const auto set = localSeconds(element(daily, "sunset", i)))
            f.sunsets.push_back(*set - offsetSeconds);
    }

    if (const json& current = member(doc, "current"); current.is_object()) {
        if (const auto local = localSeconds(member(current, "time"))) {
            f.current = readValues(asArrays(current), 0);
            f.currentUtc = *local - offsetSeconds;
        }
    }
    return f;
}

LiveForecast readMet(const json& doc)
{
    const json& series = member(member(doc, "properties"), "timeseries");
    if (!series.is_array())
        throw UpstreamFormatError("no timeseries in the answer");

    LiveForecast f;
    f.source = "MET Norway";
    for (const json& step : series) {
        if (!step.is_object())
            continue;
        const auto utc = utcSeconds(member(step, "time"));
        if (!utc)
            throw UpstreamFormatError("unreadable time in the timeseries");
        const json& data = member(step, "data");
        const json& details = member(member(data, "instant"), "details");
        LiveValues v;
        v.tempC = numberIn(member(details, "air_temperature"), kTemperature);
        v.humidity = numberIn(member(details, "relative_humidity"), kPercent);
        v.windKmh = numberIn(member(details, "wind_speed"), {0, 170}) * 3.6;
        v.windDeg = numberIn(member(details, "wind_from_direction"), kBearing);
        v.gustKmh = numberIn(member(details, "wind_speed_of_gust"), {0, 170}) * 3.6;
        v.pressureMb = numberIn(member(details, "air_pressure_at_sea_level"), kPressure);
        v.cloudPercent = numberIn(member(details, "cloud_area_fraction"), kPercent);
        v.dewpointC = numberIn(member(details, "dew_point_temperature"), kTemperature);
        // The shortest period given: the next hour where the steps are hourly, else the next six
        // hours, whose extremes stand for the hours between the steps.
        const struct
        {
            const char* name;
            int hours;
        } periods[] = {{"next_1_hours", 1}, {"next_6_hours", 6}, {"next_12_hours", 12}};
        for (const auto& period : periods) {
            const json& next = member(data, period.name);
            if (!next.is_object() || next.empty())
                continue;
            v.periodHours = period.hours;
            const json& symbol = member(member(next, "summary"), "symbol_code");
            if (symbol.is_string()) {
                const std::string code = symbol.get<std::string>();
                v.weatherCode = wmoFromMetSymbol(code);
                if (code.ends_with("_day"))
                    v.isDay = 1;
                else if (code.ends_with("_night") || code.ends_with("_polartwilight"))
                    v.isDay = 0;
            }
            const json& nextDetails = member(next, "details");
            if (period.hours <= 6) {
                v.precipMm = numberIn(member(nextDetails, "precipitation_amount"), kPrecipitation);
                v.precipChance =
                    numberIn(member(nextDetails, "probability_of_precipitation"), kPercent);
            }
            if (period.hours == 6) {
                v.periodMaxC = numberIn(member(nextDetails, "air_temperature_max"), kTemperature);
                v.periodMinC = numberIn(member(nextDetails, "air_temperature_min"), kTemperature);
            }
            break;
        }
        f.steps[*utc] = v;
    }
    if (f.steps.empty())
        throw UpstreamFormatError("empty timeseries");
    if (!hasTemperatures(f))
        throw UpstreamFormatError("no temperatures in the answer");
    return f;
}

// The library's own errors (a value of another type than asked for, ...) are an unusable
// answer like any other.
template <typename Read> LiveForecast readGuarded(std::string_view text, Read read)
{
    try {
        return read(parseObject(text));
    } catch (const nlohmann::json::exception& e) {
        throw UpstreamFormatError(std::string("unreadable answer: ") + e.what());
    }
}

} // namespace

std::string openMeteoForecastQuery(double latitude, double longitude)
{
    char coordinates[96];
    std::snprintf(coordinates, sizeof coordinates, "latitude=%.4f&longitude=%.4f", latitude,
                  longitude);
    return std::string(coordinates) + "&hourly=" + kHourlyVariables + "&daily=" + kDailyVariables +
           "&current=" + kCurrentVariables +
           "&timezone=auto&forecast_days=" + std::to_string(kForecastDays);
}

LiveForecast parseOpenMeteoForecast(std::string_view text)
{
    return readGuarded(text, readOpenMeteo);
}

LiveForecast parseMetForecast(std::string_view text)
{
    return readGuarded(text, readMet);
}

Sky skyFromWmo(int code)
{
    switch (code) {
    case 0:
        return Sky::Sunny;
    case 1:
        return Sky::MostlySunny;
    case 2:
        return Sky::PartlyCloudy;
    case 3:
        return Sky::Cloudy;
    case 45:
    case 48:
        return Sky::Fog;
    case 51:
    case 53:
    case 55:
        return Sky::Drizzle;
    case 56:
    case 57:
    case 66:
    case 67:
        return Sky::FreezingRain;
    case 61:
    case 63:
    case 65:
        return Sky::Rain;
    case 68:
    case 69:
        return Sky::RainSnow;
    case 71:
    case 77:
        return Sky::Flurries;
    case 73:
    case 75:
        return Sky::Snow;
    case 80:
    case 81:
    case 82:
        return Sky::Showers;
    case 85:
    case 86:
        return Sky::SnowShowers;
    case 95:
    case 96:
    case 99:
        return Sky::TStorms;
    default:
        return Sky::Unknown;
    }
}

int wmoFromMetSymbol(std::string_view symbol)
{
    const std::size_t underscore = symbol.find('_');
    const std::string_view base = symbol.substr(0, underscore);
    if (base.find("thunder") != std::string_view::npos)
        return 95;
    struct Row
    {
        std::string_view name;
        int code;
    };
    // Sleet is rain and snow mixed: WMO 4677 codes 68 and 69.
    static const Row rows[] = {
        {"clearsky", 0},
        {"fair", 1},
        {"partlycloudy", 2},
        {"cloudy", 3},
        {"fog", 45},
        {"lightrain", 61},
        {"rain", 63},
        {"heavyrain", 65},
        {"lightrainshowers", 80},
        {"rainshowers", 81},
        {"heavyrainshowers", 82},
        {"lightsleet", 68},
        {"sleet", 69},
        {"heavysleet", 69},
        {"lightsleetshowers", 68},
        {"sleetshowers", 69},
        {"heavysleetshowers", 69},
        {"lightsnow", 71},
        {"snow", 73},
        {"heavysnow", 75},
        {"lightsnowshowers", 85},
        {"snowshowers", 85},
        {"heavysnowshowers", 86},
    };
    for (const Row& row : rows) {
        if (row.name == base)
            return row.code;
    }
    return -1;
}

LiveWeather::LiveWeather(const LiveForecast& forecast, const PlaceZone& zone, long long nowUtc)
    : m_forecast(forecast), m_zone(zone), m_nowUtc(nowUtc)
{
}

// The step that stands for the clock hour starting at `utc`: the first within that hour (MET
// Norway's steps are on whole UTC hours, which in Kolkata are at :30 and in Kathmandu at :45).
const LiveValues* LiveWeather::near(long long utc) const
{
    const auto it = m_forecast.steps.lower_bound(utc);
    return it == m_forecast.steps.end() || it->first >= utc + 3600 ? nullptr : &it->second;
}

namespace {

HourWeather hourFrom(const LiveValues* v, int days, int hour)
{
    HourWeather h;
    h.days = days;
    h.hour = hour;
    h.tempC = h.feelsC = h.windKmh = h.gustKmh = h.cloud = kUnknown;
    h.windDeg = h.precipChance = h.humidity = -1;
    h.sky = Sky::Unknown;
    h.night = hour < 7 || hour >= 19;
    if (!v)
        return h;
    h.tempC = v->tempC;
    h.feelsC = v->feelsC;
    h.sky = skyFromWmo(v->weatherCode);
    h.windKmh = v->windKmh;
    h.windDeg = roundOrMinus(v->windDeg);
    h.gustKmh = v->gustKmh;
    h.precipChance = roundOrMinus(v->precipChance);
    h.humidity = roundOrMinus(v->humidity);
    h.cloud = v->cloudPercent / 100;
    if (v->isDay >= 0)
        h.night = v->isDay == 0;
    return h;
}

bool isSnowCode(int code)
{
    return (code >= 71 && code <= 77) || code == 85 || code == 86;
}

bool isIceCode(int code)
{
    return code == 56 || code == 57 || code == 66 || code == 67;
}

double maxKnown(double a, double b)
{
    return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b);
}

double minKnown(double a, double b)
{
    return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b);
}

double plusKnown(double sum, double v)
{
    return std::isnan(v) ? sum : (std::isnan(sum) ? 0 : sum) + v;
}

} // namespace

HourWeather LiveWeather::hourAfter(const LocalTime& from, int k) const
{
    // The clock hour the place's clock shows twice is the second one while that one runs.
    const long long first = m_zone.utcOf(from.days(), from.hour * 60);
    const long long second = m_zone.utcOf(from.days(), from.hour * 60, true);
    const long long start =
        second != first && m_nowUtc >= second && m_nowUtc < second + 3600 ? second : first;
    const long long utc = start + static_cast<long long>(k) * 3600;
    const LocalTime local = m_zone.localAt(utc);
    return hourFrom(near(utc), local.days(), local.hour);
}

HourWeather LiveWeather::hour(int days, int hour) const
{
    return hourAfter(LocalTime::fromDays(days, hour * 60), 0);
}

// The weather of the day part between two instants. Values of a moment (temperature, wind,
// humidity) count when the moment lies in the part; values of a period (weather, precipitation,
// MET Norway's six-hour extremes) when the middle of the period does.
PartWeather LiveWeather::part(long long from, long long to, bool& dark) const
{
    PartWeather p;
    p.highC = p.lowC = p.feelsHighC = p.feelsLowC = kUnknown;
    p.windKmh = p.gustKmh = p.rainMm = p.snowMm = p.iceMm = kUnknown;
    p.windDeg = p.precipChance = p.humidity = p.tstormChance = -1;
    int code = -1;
    int darkHours = 0, lightHours = 0, humidityCount = 0;
    double humidity = 0, chance = kUnknown;
    for (auto it = m_forecast.steps.lower_bound(from - 12 * 3600);
         it != m_forecast.steps.end() && it->first < to; ++it) {
        const long long t = it->first;
        const LiveValues& v = it->second;
        const bool moment = t >= from;
        const long long middle = t + static_cast<long long>(v.periodHours) * 1800;
        const bool period = middle >= from && middle < to;
        if (period) {
            // The part's picture is its most significant weather: WMO codes grow with it.
            code = std::max(code, v.weatherCode);
            chance = maxKnown(chance, v.precipChance);
            if (isSnowCode(v.weatherCode))
                p.snowMm = plusKnown(p.snowMm, v.precipMm);
            else if (isIceCode(v.weatherCode))
                p.iceMm = plusKnown(p.iceMm, v.precipMm);
            else
                p.rainMm = plusKnown(p.rainMm, v.precipMm);
            darkHours += v.isDay == 0;
            lightHours += v.isDay == 1;
        }
        const bool periodExtremes =
            v.periodHours > 1 && !std::isnan(v.periodMaxC) && !std::isnan(v.periodMinC);
        if (periodExtremes && period) {
            p.highC = maxKnown(p.highC, v.periodMaxC);
            p.lowC = minKnown(p.lowC, v.periodMinC);
        }
        if (!moment)
            continue;
        if (!periodExtremes) {
            p.highC = maxKnown(p.highC, v.tempC);
            p.lowC = minKnown(p.lowC, v.tempC);
        }
        p.feelsHighC = maxKnown(p.feelsHighC, v.feelsC);
        p.feelsLowC = minKnown(p.feelsLowC, v.feelsC);
        // The part's wind is its strongest hour's.
        if (!std::isnan(v.windKmh) && (std::isnan(p.windKmh) || v.windKmh > p.windKmh)) {
            p.windKmh = v.windKmh;
            p.windDeg = roundOrMinus(v.windDeg);
        }
        p.gustKmh = maxKnown(p.gustKmh, v.gustKmh);
        if (!std::isnan(v.humidity)) {
            humidity += v.humidity;
            ++humidityCount;
        }
    }
    // A part that began before the forecast's first step has lost hours: its extremes would be
    // those of the rest only, so they are not known.
    if (m_forecast.steps.empty() || m_forecast.steps.begin()->first > from + 1800)
        p.highC = p.lowC = p.feelsHighC = p.feelsLowC = kUnknown;
    // One amount known makes the others zero rather than unknown.
    if (!std::isnan(p.rainMm) || !std::isnan(p.snowMm) || !std::isnan(p.iceMm)) {
        p.rainMm = plusKnown(p.rainMm, 0);
        p.snowMm = plusKnown(p.snowMm, 0);
        p.iceMm = plusKnown(p.iceMm, 0);
    }
    p.sky = skyFromWmo(code);
    p.precipChance = roundOrMinus(chance);
    // The sources give no thunderstorm chance; the readers show this figure as "precip.".
    p.tstormChance = p.precipChance;
    if (humidityCount > 0)
        p.humidity = roundInt(humidity / humidityCount);
    if (darkHours != lightHours)
        dark = darkHours > lightHours;
    return p;
}

int LiveWeather::sunMinute(const std::vector<long long>& events, int days) const
{
    for (const long long utc : events) {
        const LocalTime t = m_zone.localAt(utc);
        if (t.days() == days)
            return t.minuteOfDay();
    }
    return -1;
}

DayWeather LiveWeather::day(int days) const
{
    DayWeather d;
    d.days = days;
    bool dayDark = false;
    bool nightDark = true;
    // The day part runs from 7 to 19 h on the clock, the night part to 7 h of the next day:
    // 11 or 13 hours on the nights the clock changes.
    const long long morning = m_zone.utcOf(days, 7 * 60);
    const long long evening = m_zone.utcOf(days, 19 * 60);
    const long long nextMorning = m_zone.utcOf(days + 1, 7 * 60);
    d.day = part(morning, evening, dayDark);
    d.night = part(evening, nextMorning, nightDark);
    d.dayPartDark = dayDark;
    d.nightPartLight = !nightDark;
    // The day's high is its day part's, its low that of the night that follows.
    d.highC = d.day.highC;
    d.lowC = d.night.lowC;
    d.sunriseMinute = sunMinute(m_forecast.sunrises, days);
    d.sunsetMinute = sunMinute(m_forecast.sunsets, days);
    const auto uv = m_forecast.uvMax.find(days);
    d.maxUv = uv == m_forecast.uvMax.end() ? -1 : roundOrMinus(uv->second);
    return d;
}

CurrentWeather LiveWeather::current(const LocalTime&) const
{
    CurrentWeather c;
    const LiveValues* v = nullptr;
    long long at = m_nowUtc;
    if (m_forecast.current) {
        v = &*m_forecast.current;
        at = m_forecast.currentUtc;
    } else {
        // Sources without current conditions: the latest step at or before now, within the
        // six hours of the longest step.
        auto it = m_forecast.steps.upper_bound(m_nowUtc);
        if (it != m_forecast.steps.begin() && (--it)->first > m_nowUtc - 6 * 3600) {
            v = &it->second;
            at = it->first;
        }
    }
    const LocalTime local = m_zone.localAt(at);
    c.hour = hourFrom(v, local.days(), local.hour);
    c.pressureMb = v ? v->pressureMb : kUnknown;
    c.pressureTrend = nullptr;
    c.visibilityKm = v ? v->visibilityM / 1000 : kUnknown;
    c.dewpointC = kUnknown;
    if (v && !std::isnan(v->dewpointC)) {
        c.dewpointC = v->dewpointC;
    } else if (!std::isnan(c.hour.tempC) && c.hour.humidity > 0) {
        // The dew point follows from temperature and humidity.
        c.dewpointC = dewPointC(c.hour.tempC, c.hour.humidity);
    }
    // Only Open-Meteo's current conditions say what fell in the last hour.
    c.precipMm = m_forecast.current ? m_forecast.current->precipMm : kUnknown;
    c.uvIndex = v ? roundOrMinus(v->uvIndex) : -1;
    c.moonAge = moonAge(m_zone.localAt(m_nowUtc).days());
    return c;
}

int LiveWeather::sunriseMinute(int days) const
{
    return sunMinute(m_forecast.sunrises, days);
}

int LiveWeather::sunsetMinute(int days) const
{
    return sunMinute(m_forecast.sunsets, days);
}

int LiveWeather::utcOffsetSeconds() const
{
    return m_zone.offsetAt(m_nowUtc);
}

} // namespace nimbrel::service
