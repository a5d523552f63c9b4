#include "tools/nimbrel_read/model_json.h"

namespace nimbrel {

namespace {

template <typename T> nlohmann::json OrNull(const std::optional<T>& value)
{
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

} // namespace

nlohmann::json PictureJson(const TPictureOrder& order)
{
    if (order.Kind == TPictureOrder::TKind::Clear)
        return "clear";
    return {{"code", order.Code}, {"size", order.Size}};
}

nlohmann::json DailyJson(const TDailyForecast& forecast)
{
    nlohmann::json days = nlohmann::json::array();
    for (const TDayForecast& day : forecast.Days)
        days.push_back({
            {"caption", day.Caption},
            {"day", {{"picture", PictureJson(day.DayPicture)}, {"hint", day.DayHint}}},
            {"night", {{"picture", PictureJson(day.NightPicture)}, {"hint", day.NightHint}}},
            {"temp", day.TempText},
            {"wind", day.WindText},
            {"precip", day.PrecipText},
            {"extra", day.ExtraText},
        });
    return {{"header", forecast.Header}, {"days", days}};
}

nlohmann::json HourlyJson(const THourlyReading& reading)
{
    nlohmann::json hours = nlohmann::json::array();
    for (const THourForecast& hour : reading.Forecast.Hours) {
        if (!hour.Touched()) {
            hours.push_back(nullptr);
            continue;
        }
        hours.push_back({
            {"hour", OrNull(hour.HourText)},
            {"hourHint", OrNull(hour.HourHint)},
            {"picture", hour.Picture ? PictureJson(*hour.Picture) : nlohmann::json(nullptr)},
            {"hint", OrNull(hour.PictureHint)},
            {"temp", OrNull(hour.TempText)},
            {"wind", OrNull(hour.WindText)},
            {"precip", OrNull(hour.PrecipText)},
        });
    }
    return {{"header", OrNull(reading.Forecast.Header)},
            {"hours", hours},
            {"error", OrNull(reading.Error)}};
}

nlohmann::json FailureJson(const TDailyReading& reading)
{
    return {{"failure", reading.Failure == TReadFailure::DateUnreadable ? "date" : "other"},
            {"message", reading.Message}};
}

} // namespace nimbrel
