#pragma once

#include "forecast/city_info.h"
#include "forecast/forecast_model.h"

#include <optional>
#include <string>
#include <string_view>

namespace nimbrel {

// Readers of the XOAP documents (site W). Each keeps a trimmed copy of its document in the
// city record; reading that copy again gives the same model.

// The daily document reduced to what is shown: head, tm, cc and dayf, line breaks between
// tags removed, every "N/A" deleted. Trimming a trimmed document gives the same text.
std::string TrimXoapDaily(std::string_view document);
// The hourly document reduced to head, tm and hbhf, compacted, "N/A" deleted.
std::string TrimXoapHourly(std::string_view document);

// Stores the trimmed document in city.XML first, then reads it.
TDailyReading ReadXoapDaily(std::string document, TCityInfo& city, const TReadContext& context);

// The new current temperature ("<tmp>" of the document), or nothing without "</tmp>"; the same
// value is written into the cached city.XML.
std::optional<std::string> ReadXoapTemperature(std::string document, TCityInfo& city);

// Reads the hourly rows from HourlyRaw's document (given, and trimmed into city.Hourly1) or,
// when HourlyRaw is blank, from city.Hourly1. A non-blank HourlyRaw with an empty document
// reads nothing.
THourlyReading ReadXoapHourly(std::string document, TCityInfo& city, const TReadContext& context);

// The index before the first hour row: the service is asked for base + 8 hours and rows
// base + 1 to base + 8 are shown. hourOfNow is the hour of the request stamp.
int XoapHourlyBase(long long hourlyDay, long long hourlyFromHour, int hourOfNow);

} // namespace nimbrel
