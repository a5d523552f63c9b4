#pragma once

#include "forecast/city_info.h"
#include "forecast/forecast_model.h"

#include <optional>
#include <string>
#include <string_view>

namespace nimbrel {

// Readers of the Forecastfox documents (site A): the daily XML document and the hourly HTML
// page. Each keeps a trimmed copy in the city record; reading that copy again gives the same
// model.

// units, temperature, time and forecast joined, every <url> element removed, compacted.
std::string TrimForecastfoxDaily(std::string_view document);

// The two cleaned tables of the hourly page: hours (Hourly1) and wind with precipitation
// (Hourly2). After the clean-up each is a run of bare "<div>" cells.
std::string CutHourTable(std::string_view page);
std::string CutWindTable(std::string_view page);

// Stores the trimmed document in city.XML first, then reads it.
TDailyReading ReadForecastfoxDaily(std::string document, TCityInfo& city,
                                   const TReadContext& context);

// The new current temperature ("<temperature>"), or nothing; patches city.XML.
std::optional<std::string> ReadForecastfoxTemperature(std::string document, TCityInfo& city);

// With a non-blank HourlyRaw: cuts both tables from the page into Hourly1 and Hourly2 and
// empties HourlyRaw; otherwise reads the stored tables. Sets city.Metric from the page's
// units when the page shows any.
THourlyReading ReadForecastfoxHourly(std::string page, TCityInfo& city,
                                     const TReadContext& context);

// "1am" gives 1, "12am" 0, "1pm" 13, "12pm" 12, a text with neither 12. ReadError when the
// text before am or pm does not start with a number.
int ForecastfoxHour(const std::string& text);

} // namespace nimbrel
