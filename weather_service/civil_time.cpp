#include "civil_time.h"

#include <charconv>
#include <cstdio>
#include <ctime>

namespace nimbrel::service {

// Howard Hinnant's days_from_civil / civil_from_days, proleptic Gregorian calendar.
int daysFromCivil(int year, int month, int day)
{
    year -= month <= 2;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(year - era * 400);
    const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int>(doe) - 719468;
}

int weekdayFromDays(int days)
{
    return days >= -4 ? (days + 4) % 7 : (days + 5) % 7 + 6;
}

int LocalTime::days() const
{
    return daysFromCivil(year, month, day);
}

int LocalTime::weekday() const
{
    return weekdayFromDays(days());
}

LocalTime LocalTime::fromDays(int days, int minuteOfDay)
{
    days += minuteOfDay / 1440;
    minuteOfDay %= 1440;
    if (minuteOfDay < 0) {
        minuteOfDay += 1440;
        --days;
    }
    const int z = days + 719468;
    const int era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    LocalTime t;
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    t.year = static_cast<int>(yoe) + era * 400 + (t.month <= 2);
    t.hour = minuteOfDay / 60;
    t.minute = minuteOfDay % 60;
    return t;
}

namespace {

bool readNumber(std::string_view text, std::size_t pos, std::size_t len, int& out)
{
    if (pos + len > text.size())
        return false;
    for (std::size_t i = pos; i < pos + len; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    std::from_chars(text.data() + pos, text.data() + pos + len, out);
    return true;
}

int daysInMonth(int year, int month)
{
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : lengths[month - 1];
}

} // namespace

std::optional<LocalTime> parseLocalTime(std::string_view text)
{
    LocalTime t;
    if (!readNumber(text, 0, 4, t.year) || text.size() < 10 || text[4] != '-' ||
        !readNumber(text, 5, 2, t.month) || text[7] != '-' || !readNumber(text, 8, 2, t.day))
        return std::nullopt;
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > daysInMonth(t.year, t.month))
        return std::nullopt;
    if (text.size() == 10)
        return t;
    if ((text[10] != ' ' && text[10] != 'T') || !readNumber(text, 11, 2, t.hour) ||
        text.size() < 16 || text[13] != ':' || !readNumber(text, 14, 2, t.minute))
        return std::nullopt;
    if (text.size() > 16 &&
        (text.size() != 19 || text[16] != ':' || !readNumber(text, 17, 2, t.second)))
        return std::nullopt;
    if (t.hour > 23 || t.minute > 59 || t.second > 59)
        return std::nullopt;
    return t;
}

std::string formatIso(const LocalTime& t)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return buf;
}

std::string clock12(int hour, int minute)
{
    char buf[16];
    const int h12 = hour % 12 == 0 ? 12 : hour % 12;
    std::snprintf(buf, sizeof buf, "%d:%02d %s", h12, minute, hour < 12 ? "AM" : "PM");
    return buf;
}

const char* longDayName(int weekday)
{
    static const char* names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                  "Thursday", "Friday", "Saturday"};
    return names[weekday % 7];
}

const char* shortDayName(int weekday)
{
    static const char* names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    return names[weekday % 7];
}

const char* longMonthName(int month)
{
    static const char* names[] = {"January",   "February", "March",    "April",
                                  "May",       "June",     "July",     "August",
                                  "September", "October",  "November", "December"};
    return names[(month - 1) % 12];
}

const char* shortMonthName(int month)
{
    static const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return names[(month - 1) % 12];
}

MachineInstant machineInstant(const LocalTime& t)
{
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    const std::time_t raw = std::mktime(&tm);
    return {static_cast<long long>(raw), static_cast<int>(tm.tm_gmtoff)};
}

LocalTime ServiceClock::now() const
{
    std::lock_guard lock(m_mutex);
    if (m_moment)
        return *m_moment;
    const std::time_t raw = std::time(nullptr);
    std::tm tm{};
    localtime_r(&raw, &tm);
    LocalTime t{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    if (m_date) {
        t.year = m_date->year;
        t.month = m_date->month;
        t.day = m_date->day;
    }
    return t;
}

std::chrono::system_clock::time_point ServiceClock::instant() const
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_moment && !m_date)
            return std::chrono::system_clock::now();
    }
    return std::chrono::system_clock::time_point(
        std::chrono::seconds(machineInstant(now()).seconds));
}

void ServiceClock::fixDate(int year, int month, int day)
{
    std::lock_guard lock(m_mutex);
    m_moment.reset();
    m_date = LocalTime{year, month, day};
}

void ServiceClock::fixMoment(const LocalTime& t)
{
    std::lock_guard lock(m_mutex);
    m_date.reset();
    m_moment = t;
}

void ServiceClock::useRealClock()
{
    std::lock_guard lock(m_mutex);
    m_date.reset();
    m_moment.reset();
}

std::string ServiceClock::describe() const
{
    std::string mode;
    {
        std::lock_guard lock(m_mutex);
        mode = m_moment ? "fixed moment" : m_date ? "fixed date" : "real clock";
    }
    return mode + ", now " + formatIso(now());
}

} // namespace nimbrel::service
