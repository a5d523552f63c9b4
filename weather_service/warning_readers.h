#pragma once

// Readers of the JSON answers of the point sources: the National Weather Service's active
// alerts and MET Norway's MetAlerts (GeoJSON feature collections), Open-Meteo's 15-minute
// precipitation and MET Norway's Nowcast. Each throws CapFormatError on an answer that is not
// of its documented shape; single unreadable entries are skipped and counted.

#include "cap_reader.h"
#include "warnings_model.h"

#include <string_view>
#include <vector>

namespace nimbrel::service {

struct PointWarnings
{
    std::vector<Warning> warnings;
    int skipped = 0;
};

PointWarnings readNwsAlerts(std::string_view json);
PointWarnings readMetAlerts(std::string_view json, std::string_view language);

// Open-Meteo's "minutely_15" precipitation (mm in the 15 minutes before each time, local times
// with "utc_offset_seconds"): rows from each step's start, in mm/h.
RainSoon readOpenMeteoMinutely(std::string_view json);

// MET Norway's Nowcast "complete" answer. `covered` is false when the answer says the radar does
// not cover the place now ("meta.radar_coverage" other than "ok"): its rates mean nothing then.
RainSoon readNowcast(std::string_view json, bool& covered);

} // namespace nimbrel::service
