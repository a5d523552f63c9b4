#pragma once

#include "civil_time.h"
#include "weather_model.h"

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel::service {

inline constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();

// One hour (or the current moment) of a real forecast, metric. Missing values are NaN or -1.
struct LiveValues
{
    double tempC = kUnknown;
    double feelsC = kUnknown;
    double humidity = kUnknown; // percent
    double precipChance = kUnknown;
    double precipMm = kUnknown; // in the hour before the time
    int weatherCode = -1;       // WMO 4677 as Open-Meteo gives it
    double windKmh = kUnknown;
    double windDeg = kUnknown;
    double gustKmh = kUnknown;
    int isDay = -1; // 1 day, 0 night
    double pressureMb = kUnknown;
    double cloudPercent = kUnknown;
    double visibilityM = kUnknown;
    double dewpointC = kUnknown;
    double uvIndex = kUnknown;
};

struct LiveDay
{
    int days = 0; // local date, days since 1970-01-01
    double highC = kUnknown;
    double lowC = kUnknown;
    int sunriseMinute = -1;
    int sunsetMinute = -1;
    double uvMax = kUnknown;
};

// A forecast as one source answered it, in the place's local time.
struct LiveForecast
{
    std::string source; // "Open-Meteo" or "MET Norway"
    int utcOffsetSeconds = 0;
    std::map<int, LiveValues> hours; // key: local hours since 1970-01-01 00:00
    std::vector<LiveDay> days;
    std::optional<LiveValues> current;
    int currentLocalMinute = 0; // of `current`: local minutes since 1970-01-01 00:00
};

class UpstreamFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An Open-Meteo "/v1/forecast" answer asked for in metric units (kKnownForecastVariables).
// Throws UpstreamFormatError when it is not such an answer.
LiveForecast parseOpenMeteoForecast(std::string_view json);

// The query of the Open-Meteo forecast request for one place, without the leading '?'.
std::string openMeteoForecastQuery(double latitude, double longitude);

// A MET Norway Locationforecast 2.0 "compact" answer. Its times are UTC; they become local by
// `utcOffsetSeconds`. Throws UpstreamFormatError.
LiveForecast parseMetForecast(std::string_view json, int utcOffsetSeconds);

// The sky of a WMO weather code as Open-Meteo gives it; Unknown for -1 or an unknown code.
Sky skyFromWmo(int code);
// MET Norway's symbol code ("partlycloudy_day", "heavyrainandthunder") as a WMO code, or -1.
int wmoFromMetSymbol(std::string_view symbol);

// The forecast as the document writers read it, seen from the place's local time `now`.
class LiveWeather final : public WeatherData
{
public:
    explicit LiveWeather(const LiveForecast& forecast);

    HourWeather hour(int days, int hour) const override;
    DayWeather day(int days) const override;
    CurrentWeather current(const LocalTime& t) const override;
    int sunriseMinute(int days) const override;
    int sunsetMinute(int days) const override;

private:
    const LiveValues* at(int localHour) const;
    const LiveDay* findDay(int days) const;
    PartWeather part(int days, int fromHour, bool& dark) const;

    const LiveForecast& m_forecast;
};

} // namespace nimbrel::service
