#include "forecast/forecast_readers.h"

#include "forecast/forecastfox_reader.h"
#include "forecast/xoap_reader.h"

namespace nimbrel {

std::optional<TDailyReading> ReadDaily(const std::string& document, TCityInfo& city,
                                       const TReadContext& context)
{
    if (city.Site == "A")
        return ReadForecastfoxDaily(document, city, context);
    if (city.Site == "W")
        return ReadXoapDaily(document, city, context);
    return std::nullopt;
}

std::optional<std::optional<std::string>> ReadTemperature(const std::string& document,
                                                          TCityInfo& city)
{
    if (city.Site == "A")
        return ReadForecastfoxTemperature(document, city);
    if (city.Site == "W")
        return ReadXoapTemperature(document, city);
    return std::nullopt;
}

std::optional<THourlyReading> ReadHourly(const std::string& document, TCityInfo& city,
                                         const TReadContext& context)
{
    if (city.Site == "A")
        return ReadForecastfoxHourly(document, city, context);
    if (city.Site == "W")
        return ReadXoapHourly(document, city, context);
    return std::nullopt;
}

} // namespace nimbrel
