#pragma once

#include "base/date_time.h"
#include "forecast/forecast_model.h"

#include <string>
#include <string_view>

namespace nimbrel {

class LangLookup;

// One of the four literal patterns "DDDD, d MMMM", "h:nn, DDDD, d MMMM", "h:nn, DDDD, dd MMMM"
// and "DDD dd MMM"; any other pattern, or an invalid date-time, gives the empty text.
std::string FormatForecastDate(std::string_view pattern, double value, const TDateNames& names);

// The locale's names, each replaced by the language text of its key ("sLongDayNames1" ...).
TDateNames LocalizedDateNames(const TDateNames& locale, const LangLookup& lang);

// Fixed English names, for tests and for tools that have no user locale.
TDateNames EnglishDateNames();

// A two-digit year takes the century that puts it less than 50 years before the current
// year, or later: the year from currentYear - 49 to currentYear + 50 with these last digits.
int WindowYear(int twoDigitYear, int currentYear);

// "1/15/07 9:50 AM ": month/day/year, hour:minutes (optional :seconds) and AM or PM, blanks
// around. A year of one or two digits goes through WindowYear with the year of now.
bool ReadUsDateTime12(std::string_view text, double now, double& result);

// "1/15/2007": month/day/year, blanks around; short years as above.
bool ReadUsDate(std::string_view text, double now, double& result);

} // namespace nimbrel
