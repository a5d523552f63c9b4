#pragma once

#include "forecast/city_info.h"
#include "forecast/forecast_model.h"

#include <optional>
#include <string>

namespace nimbrel {

// The reader of a city's site: "W" the XOAP readers, "A" the Forecastfox readers. Any other
// site (G) has no reader: nothing is read and the city record is left as it is.

std::optional<TDailyReading> ReadDaily(const std::string& document, TCityInfo& city,
                                       const TReadContext& context);

// The outer optional is empty when the site has no reader; the inner one when the document
// holds no temperature.
std::optional<std::optional<std::string>> ReadTemperature(const std::string& document,
                                                          TCityInfo& city);

std::optional<THourlyReading> ReadHourly(const std::string& document, TCityInfo& city,
                                         const TReadContext& context);

} // namespace nimbrel
