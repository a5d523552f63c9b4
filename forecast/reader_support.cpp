#include "forecast/reader_support.h"

#include "base/text.h"
#include "forecast/text_rules.h"
#include <charconv>
#include <cmath>

namespace nimbrel {

int ToInt(const std::string& text)
{
    int value;
    if (!ParseWholeNumber(text, value))
        throw ReadError("\"" + text + "\" is not a valid integer value");
    return value;
}

std::optional<std::string> ReadCurrentTemperature(std::string_view document, std::string& xml,
                                                  std::string_view open, std::string_view close)
{
    if (PosFrom(close, document) == 0)
        return std::nullopt;
    std::string value =
        Plausible(TagText(document, open, close), kLowestTemperature, kHighestTemperature);

    // The cached value is replaced also when it is empty (a deleted "N/A"), so that the cache
    // always carries the latest temperature.
    const TPos p = PosFrom(open, xml);
    const TPos q = PosFrom(close, xml);
    const TPos start = p + static_cast<TPos>(open.size());
    if (p > 0 && start <= q) {
        const std::string old = Copy(xml, start, q - start);
        std::string from(open);
        from += old;
        from += close;
        std::string to(open);
        to += value;
        to += close;
        xml = ReplaceAll(xml, from, to);
    }
    return value;
}

std::string Plausible(const std::string& text, double lowest, double highest)
{
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ')
        ++start;
    if (start == text.size())
        return text;
    if (text[start] == '+')
        ++start;
    // Only what reads as a number is judged: words such as "N/A" or "Calm" stay. Read the
    // same in every locale.
    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data() + start, text.data() + text.size(), value);
    if (end == text.data() + start)
        return text;
    if (error != std::errc() || !std::isfinite(value) || value < lowest || value > highest)
        return "N/A";
    return text;
}

double HourlyHeaderDate(double date, const std::string& hourlyDay,
                        const std::string& hourlyFromHour)
{
    const int day = ToInt(hourlyDay);
    const int from = ToInt(hourlyFromHour);
    return date + static_cast<double>(day) + (static_cast<double>(from) - 1) / 24.0;
}

} // namespace nimbrel
