#pragma once

#include "civil_time.h"
#include "gazetteer.h"
#include "weather_model.h"

#include <string>

namespace nimbrel::service {

// The G site's town page "/mtowns/<id>.htm": a Russian HTML page whose forecast table sits in a
// "<forecast>" block; clients keep the page whole and read nothing from it.
std::string gTownPage(const GazetteerCity& city, const LocalTime& now);

// The page's words for a sky, "нет данных" where the source said nothing.
const char* gSkyWording(Sky sky);

} // namespace nimbrel::service
