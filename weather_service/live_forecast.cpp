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
const char* const kDailyVariables =
    "temperature_2m_max,temperature_2m_min,sunrise,sunset,uv_index_max";
const char* const kCurrentVariables =
    "temperature_2m,relative_humidity_2m,apparent_temperature,is_day,weather_code,cloud_cover,"
    "pressure_msl,wind_speed_10m,wind_direction_10m,wind_gusts_10m";

// The forecast covers nine days and the night after the ninth.
constexpr int kForecastDays = 10;

double numberOr(const json& v)
{
    return v.is_number() ? v.get<double>() : kUnknown;
}

int codeOr(const json& v)
{
    return v.is_number() ? static_cast<int>(std::lround(v.get<double>())) : -1;
}

// Element i of the named array of a block; null when the array or the element is missing.
const json& element(const json& block, const char* name, std::size_t i)
{
    static const json null;
    const auto it = block.find(name);
    if (it == block.end() || !it->is_array() || i >= it->size())
        return null;
    return (*it)[i];
}

const json& elementEither(const json& block, const char* name, const char* older, std::size_t i)
{
    const json& v = element(block, name, i);
    return v.is_null() ? element(block, older, i) : v;
}

// Local "YYYY-MM-DDThh:mm" as minutes since 1970-01-01 00:00.
std::optional<long> localMinute(const json& v)
{
    if (!v.is_string())
        return std::nullopt;
    const auto t = parseLocalTime(v.get<std::string>());
    if (!t)
        return std::nullopt;
    return static_cast<long>(t->days()) * 1440 + t->minuteOfDay();
}

LiveValues readValues(const json& block, std::size_t i)
{
    LiveValues v;
    v.tempC = numberOr(element(block, "temperature_2m", i));
    v.feelsC = numberOr(element(block, "apparent_temperature", i));
    v.humidity = numberOr(element(block, "relative_humidity_2m", i));
    v.precipChance = numberOr(element(block, "precipitation_probability", i));
    v.precipMm = numberOr(element(block, "precipitation", i));
    v.weatherCode = codeOr(elementEither(block, "weather_code", "weathercode", i));
    v.windKmh = numberOr(element(block, "wind_speed_10m", i));
    v.windDeg = numberOr(element(block, "wind_direction_10m", i));
    v.gustKmh = numberOr(element(block, "wind_gusts_10m", i));
    v.isDay = codeOr(element(block, "is_day", i));
    v.pressureMb = numberOr(element(block, "pressure_msl", i));
    v.cloudPercent = numberOr(element(block, "cloud_cover", i));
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

int roundOrMinus(double v)
{
    return std::isnan(v) ? -1 : roundInt(v);
}

// "2026-12-13T06:00:00Z" as seconds since 1970-01-01 00:00 UTC.
std::optional<long long> utcSeconds(const json& v)
{
    if (!v.is_string())
        return std::nullopt;
    const std::string text = v.get<std::string>();
    int y, mo, d, h, mi, s = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s) < 5)
        return std::nullopt;
    return static_cast<long long>(daysFromCivil(y, mo, d)) * 86400 + h * 3600 + mi * 60 + s;
}

long floorDiv(long a, long b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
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
    const json doc = parseObject(text);
    if (doc.value("error", false))
        throw UpstreamFormatError(doc.value("reason", std::string("error answer")));
    const auto offset = doc.find("utc_offset_seconds");
    const auto hourly = doc.find("hourly");
    if (offset == doc.end() || !offset->is_number_integer() || hourly == doc.end() ||
        !hourly->is_object() || !hourly->contains("time") || !(*hourly)["time"].is_array())
        throw UpstreamFormatError("no hourly forecast in the answer");

    LiveForecast f;
    f.source = "Open-Meteo";
    f.utcOffsetSeconds = offset->get<int>();
    const json& times = (*hourly)["time"];
    for (std::size_t i = 0; i < times.size(); ++i) {
        const auto minute = localMinute(times[i]);
        if (!minute)
            throw UpstreamFormatError("unreadable hourly time");
        f.hours[static_cast<int>(*minute / 60)] = readValues(*hourly, i);
    }

    if (f.hours.empty())
        throw UpstreamFormatError("no hours in the answer");

    if (const auto daily = doc.find("daily"); daily != doc.end() && daily->is_object()) {
        const json& dates = (*daily)["time"];
        for (std::size_t i = 0; dates.is_array() && i < dates.size(); ++i) {
            const auto minute = localMinute(dates[i]);
            if (!minute)
                throw UpstreamFormatError("unreadable daily date");
            LiveDay d;
            d.days = static_cast<int>(*minute / 1440);
            d.highC = numberOr(element(*daily, "temperature_2m_max", i));
            d.lowC = numberOr(element(*daily, "temperature_2m_min", i));
            d.uvMax = numberOr(element(*daily, "uv_index_max", i));
            // A sun that does not rise or set that day has no time of that day.
            const auto sunMinute = [&](const char* name) {
                const auto m = localMinute(element(*daily, name, i));
                return m && *m / 1440 == d.days ? static_cast<int>(*m % 1440) : -1;
            };
            d.sunriseMinute = sunMinute("sunrise");
            d.sunsetMinute = sunMinute("sunset");
            f.days.push_back(d);
        }
    }

    if (const auto current = doc.find("current"); current != doc.end() && current->is_object()) {
        const auto minute = localMinute(current->value("time", json()));
        if (minute) {
            f.current = readValues(asArrays(*current), 0);
            f.currentLocalMinute = static_cast<int>(*minute);
        }
    }
    return f;
}

LiveForecast parseMetForecast(std::string_view text, int utcOffsetSeconds)
{
    const json doc = parseObject(text);
    const json* series = nullptr;
    if (const auto p = doc.find("properties"); p != doc.end() && p->is_object()) {
        if (const auto s = p->find("timeseries"); s != p->end() && s->is_array())
            series = &*s;
    }
    if (!series)
        throw UpstreamFormatError("no timeseries in the answer");

    LiveForecast f;
    f.source = "MET Norway";
    f.utcOffsetSeconds = utcOffsetSeconds;
    for (const json& step : *series) {
        if (!step.is_object())
            continue;
        const auto utc = utcSeconds(step.value("time", json()));
        if (!utc)
            throw UpstreamFormatError("unreadable time in the timeseries");
        const json data = step.value("data", json::object());
        const json details = data.value("instant", json::object()).value("details", json::object());
        LiveValues v;
        v.tempC = numberOr(details.value("air_temperature", json()));
        v.humidity = numberOr(details.value("relative_humidity", json()));
        const double ms = numberOr(details.value("wind_speed", json()));
        v.windKmh = ms * 3.6;
        v.windDeg = numberOr(details.value("wind_from_direction", json()));
        const double gustMs = numberOr(details.value("wind_speed_of_gust", json()));
        v.gustKmh = gustMs * 3.6;
        v.pressureMb = numberOr(details.value("air_pressure_at_sea_level", json()));
        v.cloudPercent = numberOr(details.value("cloud_area_fraction", json()));
        v.dewpointC = numberOr(details.value("dew_point_temperature", json()));
        // The next hour's summary where the steps are hourly, else the next six hours'.
        for (const char* period : {"next_1_hours", "next_6_hours", "next_12_hours"}) {
            const json next = data.value(period, json::object());
            if (!next.is_object() || next.empty())
                continue;
            const std::string symbol =
                next.value("summary", json::object()).value("symbol_code", std::string());
            v.weatherCode = wmoFromMetSymbol(symbol);
            if (symbol.ends_with("_day"))
                v.isDay = 1;
            else if (symbol.ends_with("_night") || symbol.ends_with("_polartwilight"))
                v.isDay = 0;
            v.precipMm = numberOr(
                next.value("details", json::object()).value("precipitation_amount", json()));
            v.precipChance = numberOr(next.value("details", json::object())
                                          .value("probability_of_precipitation", json()));
            break;
        }
        const long localSecond = static_cast<long>(*utc + utcOffsetSeconds);
        f.hours[static_cast<int>(floorDiv(localSecond, 3600))] = v;
    }
    if (f.hours.empty())
        throw UpstreamFormatError("empty timeseries");

    // No daily block: each local date's extremes come from its steps.
    for (const auto& [localHour, v] : f.hours) {
        const int days = static_cast<int>(floorDiv(localHour, 24));
        if (f.days.empty() || f.days.back().days != days) {
            LiveDay d;
            d.days = days;
            f.days.push_back(d);
        }
        LiveDay& d = f.days.back();
        if (!std::isnan(v.tempC)) {
            d.highC = std::isnan(d.highC) ? v.tempC : std::max(d.highC, v.tempC);
            d.lowC = std::isnan(d.lowC) ? v.tempC : std::min(d.lowC, v.tempC);
        }
    }
    return f;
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

LiveWeather::LiveWeather(const LiveForecast& forecast) : m_forecast(forecast) {}

const LiveValues* LiveWeather::at(int localHour) const
{
    const auto it = m_forecast.hours.find(localHour);
    return it == m_forecast.hours.end() ? nullptr : &it->second;
}

const LiveDay* LiveWeather::findDay(int days) const
{
    for (const LiveDay& d : m_forecast.days) {
        if (d.days == days)
            return &d;
    }
    return nullptr;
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

HourWeather LiveWeather::hour(int days, int hour) const
{
    const int key = days * 24 + hour;
    const int d = static_cast<int>(floorDiv(key, 24));
    return hourFrom(at(key), d, key - d * 24);
}

PartWeather LiveWeather::part(int days, int fromHour, bool& dark) const
{
    PartWeather p;
    p.highC = p.lowC = p.feelsHighC = p.feelsLowC = kUnknown;
    p.windKmh = p.gustKmh = p.rainMm = p.snowMm = p.iceMm = kUnknown;
    p.windDeg = p.precipChance = p.humidity = p.tstormChance = -1;
    int code = -1;
    int darkHours = 0, lightHours = 0, humidityCount = 0;
    double humidity = 0, chance = kUnknown;
    for (int i = 0; i < 12; ++i) {
        const LiveValues* v = at(days * 24 + fromHour + i);
        if (!v)
            continue;
        // The part's picture is its most significant weather: WMO codes grow with it.
        code = std::max(code, v->weatherCode);
        p.highC = maxKnown(p.highC, v->tempC);
        p.lowC = minKnown(p.lowC, v->tempC);
        p.feelsHighC = maxKnown(p.feelsHighC, v->feelsC);
        p.feelsLowC = minKnown(p.feelsLowC, v->feelsC);
        // The part's wind is its strongest hour's.
        if (!std::isnan(v->windKmh) && (std::isnan(p.windKmh) || v->windKmh > p.windKmh)) {
            p.windKmh = v->windKmh;
            p.windDeg = roundOrMinus(v->windDeg);
        }
        p.gustKmh = maxKnown(p.gustKmh, v->gustKmh);
        chance = maxKnown(chance, v->precipChance);
        if (!std::isnan(v->humidity)) {
            humidity += v->humidity;
            ++humidityCount;
        }
        if (isSnowCode(v->weatherCode))
            p.snowMm = plusKnown(p.snowMm, v->precipMm);
        else if (isIceCode(v->weatherCode))
            p.iceMm = plusKnown(p.iceMm, v->precipMm);
        else
            p.rainMm = plusKnown(p.rainMm, v->precipMm);
        darkHours += v->isDay == 0;
        lightHours += v->isDay == 1;
    }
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

DayWeather LiveWeather::day(int days) const
{
    DayWeather d;
    d.days = days;
    bool dayDark = false;
    bool nightDark = true;
    d.day = part(days, 7, dayDark);
    d.night = part(days, 19, nightDark);
    d.dayPartDark = dayDark;
    d.nightPartLight = !nightDark;
    d.highC = d.lowC = kUnknown;
    d.sunriseMinute = d.sunsetMinute = d.maxUv = -1;
    if (const LiveDay* day = findDay(days)) {
        d.highC = day->highC;
        d.lowC = day->lowC;
        d.sunriseMinute = day->sunriseMinute;
        d.sunsetMinute = day->sunsetMinute;
        d.maxUv = roundOrMinus(day->uvMax);
    }
    return d;
}

CurrentWeather LiveWeather::current(const LocalTime& t) const
{
    CurrentWeather c;
    const int localHour = t.days() * 24 + t.hour;
    if (m_forecast.current) {
        const int minute = m_forecast.currentLocalMinute;
        c.hour = hourFrom(&*m_forecast.current, minute / 1440, minute % 1440 / 60);
    } else {
        // Sources without current conditions: the latest step at or before the hour.
        const LiveValues* v = nullptr;
        for (int back = 0; back < 6 && !v; ++back)
            v = at(localHour - back);
        c.hour = hourFrom(v, t.days(), t.hour);
    }
    const LiveValues* v = m_forecast.current ? &*m_forecast.current : at(localHour);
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
    c.uvIndex = v ? roundOrMinus(v->uvIndex) : -1;
    c.moonAge = moonAge(t.days());
    return c;
}

int LiveWeather::sunriseMinute(int days) const
{
    const LiveDay* d = findDay(days);
    return d ? d->sunriseMinute : -1;
}

int LiveWeather::sunsetMinute(int days) const
{
    const LiveDay* d = findDay(days);
    return d ? d->sunsetMinute : -1;
}

} // namespace nimbrel::service
