#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace nimbrel::service {

// A wall-clock moment of the machine's local time. The service speaks its clients' local time
// (their hourly requests count hours from their own clock), not the time zone of each city.
struct LocalTime
{
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;

    // Days since 1970-01-01.
    int days() const;
    int minuteOfDay() const { return hour * 60 + minute; }
    // 0 = Sunday.
    int weekday() const;

    static LocalTime fromDays(int days, int minuteOfDay = 0);
    bool operator==(const LocalTime&) const = default;
};

int daysFromCivil(int year, int month, int day);
int weekdayFromDays(int days);

// A wall-clock moment of the machine's local time as seconds since the epoch, and the offset
// from UTC in force then.
struct MachineInstant
{
    long long seconds = 0;
    int utcOffsetSeconds = 0;
};
MachineInstant machineInstant(const LocalTime& t);

// "YYYY-MM-DD", "YYYY-MM-DD hh:mm" or "YYYY-MM-DD hh:mm:ss" ("T" may replace the blank).
std::optional<LocalTime> parseLocalTime(std::string_view text);
std::string formatIso(const LocalTime& t);

// 12-hour clock as the feeds write it: "9:05 AM", "12:30 PM", "12:00 AM" for midnight.
std::string clock12(int hour, int minute);

const char* longDayName(int weekday);
const char* shortDayName(int weekday);
const char* longMonthName(int month);
const char* shortMonthName(int month);

// The service's notion of now: the machine's clock, or a date or moment fixed for tests.
class ServiceClock
{
public:
    LocalTime now() const;
    // The same moment as an instant: a fixed moment or date is read in the machine's zone, as
    // the clock of the reader that asks.
    std::chrono::system_clock::time_point instant() const;

    // Keeps the real time of day but reports this date.
    void fixDate(int year, int month, int day);
    void fixMoment(const LocalTime& t);
    void useRealClock();
    std::string describe() const;

private:
    mutable std::mutex m_mutex;
    std::optional<LocalTime> m_moment;
    std::optional<LocalTime> m_date;
};

} // namespace nimbrel::service
