#pragma once

#include "civil_time.h"
#include "gazetteer.h"
#include "weather_model.h"

#include <string>
#include <vector>

namespace nimbrel::service {

// The Forecastfox "<adc_database>" document of "weather_data.asp": units, place, current
// conditions and nine days. Metric documents give wind in m/s and precipitation in cm, the units
// the clients print beside them; U.S. documents mph and inches.
std::string forecastfoxDailyDocument(const GazetteerCity& city, const LocalTime& now, bool metric);
// The same from other weather, `now` in the place's local time.
std::string forecastfoxDailyDocument(const GazetteerCity& city, const WeatherData& weather,
                                     const LocalTime& now, bool metric);

// A's hour-by-hour web page: eight hours starting one hour before hour `hour` of day `day`
// (0 = today), in the "HBHhourlyView" block and the wind and precipitation block after the
// "<!--WindDir-->" comment, each followed by an "HBHprevNextNav" block; the page ends with the
// "OAS_AD(adPosRight)" advertisement call.
std::string forecastfoxHourlyPage(const GazetteerCity& city, const LocalTime& now, int day,
                                  int hour, bool metric);
std::string forecastfoxHourlyPage(const GazetteerCity& city, const WeatherData& weather,
                                  const LocalTime& now, int day, int hour, bool metric);

// The answer of "locate_city.asp": one "<location city= state= location=/>" per city.
std::string forecastfoxSearchAnswer(const std::vector<const GazetteerCity*>& cities);

std::string forecastfoxFailureDocument(const std::string& message);

} // namespace nimbrel::service
