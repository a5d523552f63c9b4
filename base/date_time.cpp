#include "base/date_time.h"

#include <cmath>

namespace nimbrel {

namespace {

// Days of 0001-01-01 and of 10000-01-01 relative to 1899-12-30.
constexpr long long kFirstDay = -693593;
constexpr long long kEndDay = 2958466;
constexpr long long kMsPerDay = 86400000;

void CivilFromDays(long long z, int& y, int& m, int& d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (m <= 2));
}

constexpr long long kUnixToDelphi = 25569; // 1970-01-01 as days since 1899-12-30

int DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// Splits a date-time into its day number and milliseconds of the day.
bool SplitDateTime(double value, long long& day, long long& ms)
{
    if (!std::isfinite(value) || value <= static_cast<double>(kFirstDay - 1) ||
        value >= static_cast<double>(kEndDay))
        return false;
    const double whole = std::trunc(value);
    day = static_cast<long long>(whole);
    ms = std::llround(std::fabs(value - whole) * static_cast<double>(kMsPerDay));
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        day += value < 0 ? -1 : 1;
    }
    return day >= kFirstDay && day < kEndDay;
}

} // namespace

long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool EncodeDateTime(int year, int month, int day, int hour, int minute, int second, double& result)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59)
        return false;
    const long long days =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
        kUnixToDelphi;
    const double time = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    result = days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
    return true;
}

bool DecodeDateTime(double value, TDateTimeParts& parts)
{
    long long day;
    long long ms;
    if (!SplitDateTime(value, day, ms))
        return false;
    CivilFromDays(day - kUnixToDelphi, parts.Year, parts.Month, parts.Day);
    const long long seconds = ms / 1000;
    parts.Hour = static_cast<int>(seconds / 3600);
    parts.Minute = static_cast<int>(seconds / 60 % 60);
    parts.Second = static_cast<int>(seconds % 60);
    // 1899-12-30, day 0, was a Saturday.
    parts.DayOfWeek = static_cast<int>(((day % 7) + 7 + 6) % 7 + 1);
    return true;
}

double DateOf(double value)
{
    long long day;
    long long ms;
    if (!SplitDateTime(value, day, ms))
        return value;
    return static_cast<double>(day);
}

int HourOf(double value)
{
    TDateTimeParts parts;
    return DecodeDateTime(value, parts) ? parts.Hour : 0;
}

} // namespace nimbrel
