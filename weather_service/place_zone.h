#pragma once

#include "civil_time.h"

#include <optional>
#include <string>
#include <string_view>

namespace nimbrel::service {

// A place's time zone from the system's tz database (/usr/share/zoneinfo): the offset from UTC
// at any instant, summer time and offsets such as +05:45 included. Cheap to copy.
class PlaceZone
{
public:
    // The zone of an IANA name ("Europe/London"); nothing when the database does not know it.
    static std::optional<PlaceZone> find(std::string_view name);

    const std::string& name() const { return m_name; }
    // Seconds east of UTC at this instant (seconds since 1970-01-01 00:00 UTC).
    int offsetAt(long long utcSeconds) const;
    // The local clock at this instant.
    LocalTime localAt(long long utcSeconds) const;
    // The instant the local clock shows minute `minuteOfDay` of day `days`. A time the clock
    // skips (spring forward) is the instant it jumps past it; a time it shows twice (fall back)
    // is the first of the two, or the second with `later`.
    long long utcOf(int days, int minuteOfDay, bool later = false) const;

private:
    explicit PlaceZone(const void* zone, std::string name) : m_zone(zone), m_name(std::move(name))
    {
    }

    const void* m_zone; // a date::time_zone of the database, which lives as long as the program
    std::string m_name;
};

} // namespace nimbrel::service
