#pragma once

#include <cstdint>
#include <string>

namespace nimbrel {

// One city as a weather service knows it, with the documents last downloaded for it.
// Texts are 8-bit strings passed through byte for byte (the locale's encoding).
// Date-times are days since 1899-12-30 with the time of day as the fraction.
struct TCityInfo
{
    TCityInfo();

    std::string City;
    std::string Boundary;
    std::string Link;      // the city's identifier at its service
    std::string Site;      // "W", "A" or "G"
    std::string XML;       // last daily document; empty when none
    std::string HourlyRaw; // hourly document as downloaded in this run; never stored
    std::string Hourly1;
    std::string Hourly2;
    std::string HourlyDay;
    std::string HourlyFromHour;
    double HourlyNow = 0; // 0: no hourly data
    double XMLNow = 0;    // 0: never downloaded
    std::string Metric;   // unit system of the stored A hourly page: "1", "0" or empty
    bool InProgress = false;

    // Process-unique and never reused: a download completion looks its record up by this
    // number, so a city deleted while its download ran is simply not found.
    const std::uint64_t Serial;
};

} // namespace nimbrel
