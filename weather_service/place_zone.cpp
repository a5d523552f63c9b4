#include "place_zone.h"

#include <date/tz.h>

#include <exception>

namespace nimbrel::service {

namespace {

const date::time_zone* zoneOf(const void* zone)
{
    return static_cast<const date::time_zone*>(zone);
}

date::sys_seconds instant(long long utcSeconds)
{
    return date::sys_seconds(std::chrono::seconds(utcSeconds));
}

} // namespace

std::optional<PlaceZone> PlaceZone::find(std::string_view name)
{
    if (name.empty() || name.size() > 64)
        return std::nullopt;
    try {
        const date::time_zone* zone = date::locate_zone(name);
        // Reading the zone's rules once here keeps a damaged zone file out of later answers.
        (void)zone->get_info(
            std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now()));
        return PlaceZone(zone, std::string(name));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

int PlaceZone::offsetAt(long long utcSeconds) const
{
    return static_cast<int>(zoneOf(m_zone)->get_info(instant(utcSeconds)).offset.count());
}

LocalTime PlaceZone::localAt(long long utcSeconds) const
{
    const long long local = utcSeconds + offsetAt(utcSeconds);
    const long long days = local / 86400 - (local % 86400 < 0);
    const long long second = local - days * 86400;
    LocalTime t = LocalTime::fromDays(static_cast<int>(days), static_cast<int>(second / 60));
    t.second = static_cast<int>(second % 60);
    return t;
}

long long PlaceZone::utcOf(int days, int minuteOfDay, bool later) const
{
    const date::local_seconds local(std::chrono::seconds(static_cast<long long>(days) * 86400 +
                                                         static_cast<long long>(minuteOfDay) * 60));
    const date::local_info info = zoneOf(m_zone)->get_info(local);
    switch (info.result) {
    case date::local_info::unique:
        return (local - info.first.offset).time_since_epoch().count();
    case date::local_info::nonexistent:
        // The clock jumps from the first offset to the second at the start of the second.
        return info.second.begin.time_since_epoch().count();
    default: // ambiguous
        return (local - (later ? info.second : info.first).offset).time_since_epoch().count();
    }
}

} // namespace nimbrel::service
