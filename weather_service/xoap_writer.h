#pragma once

#include "civil_time.h"
#include "gazetteer.h"
#include "weather_model.h"

#include <string>
#include <vector>

namespace nimbrel::service {

// What one request to W's "/weather/local/<id>" asks for.
struct XoapRequest
{
    bool metric = false;            // "unit=m"; otherwise U.S. units
    bool currentConditions = false; // "cc" present
    int forecastDays = 0;           // "dayf=N", 0 when absent
    int hours = 0;                  // "hbhf=N", 0 when absent
};

// The XOAP "<weather>" document: head and location always, then the current conditions, the
// day forecast and the hour forecast as asked. Hour K of the hour forecast ("<hour h=\"K\"")
// is K hours after the current hour, K = 1..N.
std::string xoapLocalDocument(const GazetteerCity& city, const LocalTime& now,
                              const XoapRequest& request);
// The same from other weather, `now` in the place's local time; `credit` replaces the notice.
std::string xoapLocalDocument(const GazetteerCity& city, const WeatherData& weather,
                              const LocalTime& now, const XoapRequest& request,
                              const std::string& credit = {});

// The answer of "/search/search?where=...": one "<loc>" per city.
std::string xoapSearchAnswer(const std::vector<const GazetteerCity*>& cities);

std::string xoapErrorDocument(int type, const std::string& message);

} // namespace nimbrel::service
