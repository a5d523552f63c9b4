#pragma once

#include "civil_time.h"
#include "place_zone.h"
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

// One step (an hour, or the current moment) of a real forecast, metric. Missing values are NaN
// or -1. Values outside what the weather can be (1e308 °C, humidity 1e9) count as missing.
struct LiveValues
{
    double tempC = kUnknown;
    double feelsC = kUnknown;
    double humidity = kUnknown; // percent
    double precipChance = kUnknown;
    double precipMm = kUnknown;
    int weatherCode = -1; // WMO 4677 as Open-Meteo gives it
    double windKmh = kUnknown;
    double windDeg = kUnknown;
    double gustKmh = kUnknown;
    int isDay = -1; // 1 day, 0 night
    double pressureMb = kUnknown;
    double cloudPercent = kUnknown;
    double visibilityM = kUnknown;
    double dewpointC = kUnknown;
    double uvIndex = kUnknown;
    // The period after the step that its weather code, precipitation and these extremes cover:
    // 1 hour, or MET Norway's 6 hours where its steps grow apart.
    int periodHours = 1;
    double periodMaxC = kUnknown;
    double periodMinC = kUnknown;
};

// A forecast as one source answered it. Times are instants (seconds since 1970-01-01 00:00 UTC);
// the place's time zone makes them local when documents are written.
struct LiveForecast
{
    std::string source;   // "Open-Meteo" or "MET Norway"
    std::string timeZone; // the IANA zone the answer names; empty when it names none
    std::map<long long, LiveValues> steps;
    std::vector<long long> sunrises; // instants
    std::vector<long long> sunsets;
    std::map<int, double> uvMax; // by local date (days since 1970-01-01)
    std::optional<LiveValues> current;
    long long currentUtc = 0; // of `current`
};

class UpstreamFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An Open-Meteo "/v1/forecast" answer asked for in metric units. Its local times become instants
// by the answer's own `utc_offset_seconds` (one offset for the whole answer, also past a change
// of summer time). Throws UpstreamFormatError when it is not such an answer or holds no
// temperatures.
LiveForecast parseOpenMeteoForecast(std::string_view json);

// The query of the Open-Meteo forecast request for one place, without the leading '?'.
std::string openMeteoForecastQuery(double latitude, double longitude);

// A MET Norway Locationforecast 2.0 answer, "complete" or "compact". Throws
// UpstreamFormatError.
LiveForecast parseMetForecast(std::string_view json);

// The sky of a WMO weather code as Open-Meteo gives it; Unknown for -1 or an unknown code.
Sky skyFromWmo(int code);
// MET Norway's symbol code ("partlycloudy_day", "heavyrainandthunder") as a WMO code, or -1.
int wmoFromMetSymbol(std::string_view symbol);

// The forecast as the document writers read it, in the place's true local time at `nowUtc`.
class LiveWeather final : public WeatherData
{
public:
    LiveWeather(const LiveForecast& forecast, const PlaceZone& zone, long long nowUtc);

    HourWeather hour(int days, int hour) const override;
    HourWeather hourAfter(const LocalTime& from, int k) const override;
    DayWeather day(int days) const override;
    CurrentWeather current(const LocalTime& t) const override;
    int sunriseMinute(int days) const override;
    int sunsetMinute(int days) const override;
    int utcOffsetSeconds() const override;

private:
    const LiveValues* near(long long utc) const;
    PartWeather part(long long from, long long to, bool& dark) const;
    int sunMinute(const std::vector<long long>& events, int days) const;

    const LiveForecast& m_forecast;
    PlaceZone m_zone;
    long long m_nowUtc;
};

} // namespace nimbrel::service
