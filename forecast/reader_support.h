#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace nimbrel {

// An error inside a reader; the daily readers turn it into an "other" failure, the hourly
// readers into their Error with the rows read so far kept.
class ReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A decimal number from a record field or a document; ReadError when it is none.
int ToInt(const std::string& text);

// The shared temperature rule: the text between the first open and the first close of the
// document is the new current temperature (nothing without close), and the cached daily
// document's own value is replaced by it.
std::optional<std::string> ReadCurrentTemperature(std::string_view document, std::string& xml,
                                                  std::string_view open, std::string_view close);

// A number a reader shows as it stands, or "N/A" when it is one no weather has: outside
// lowest..highest, or no finite number at all (1e308, inf, nan). Text that is no number
// ("N/A", empty, words) stays as it is.
std::string Plausible(const std::string& text, double lowest, double highest);
// The range of every temperature on Earth, in °C or °F.
inline constexpr double kLowestTemperature = -150;
inline constexpr double kHighestTemperature = 150;

// The header date of an hourly view: day offset and start hour - 1 added to a date.
double HourlyHeaderDate(double date, const std::string& hourlyDay,
                        const std::string& hourlyFromHour);

} // namespace nimbrel
