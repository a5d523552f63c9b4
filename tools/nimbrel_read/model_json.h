#pragma once

#include "forecast/forecast_model.h"

#include <nlohmann/json.hpp>

namespace nimbrel {

// The forecast model as nimbrel-read prints it; scripts and tests rely on this shape.
nlohmann::json PictureJson(const TPictureOrder& order); // "clear" or {"code", "size"}
nlohmann::json DailyJson(const TDailyForecast& forecast);
nlohmann::json HourlyJson(const THourlyReading& reading); // absent fields are null
nlohmann::json FailureJson(const TDailyReading& reading); // {"failure", "message"}

} // namespace nimbrel
