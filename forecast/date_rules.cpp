#include "forecast/date_rules.h"

#include "lang/lang_lookup.h"

#include <cmath>
#include <cstdint>

namespace nimbrel {

namespace {

// Days of 0001-01-01 and of 10000-01-01 relative to 1899-12-30.
constexpr long long kFirstDay = -693593;
constexpr long long kEndDay = 2958466;
constexpr long long kMsPerDay = 86400000;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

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

std::string TwoDigits(int n)
{
    std::string s = std::to_string(n);
    return s.size() < 2 ? "0" + s : s;
}

// A small cursor over the date texts of the documents.
class Scanner
{
public:
    explicit Scanner(std::string_view text) : m_text(text) {}

    void SkipBlanks()
    {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t'))
            ++m_pos;
    }
    bool Number(int maxDigits, int& value, int& digits)
    {
        value = 0;
        digits = 0;
        while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') {
            if (++digits > maxDigits)
                return false;
            value = value * 10 + (m_text[m_pos++] - '0');
        }
        return digits > 0;
    }
    bool Number(int maxDigits, int& value)
    {
        int digits;
        return Number(maxDigits, value, digits);
    }
    bool Char(char c)
    {
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    bool Word(std::string_view word) // letters compared without case
    {
        if (m_text.size() - m_pos < word.size())
            return false;
        for (std::size_t k = 0; k < word.size(); ++k) {
            char c = m_text[m_pos + k];
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 32);
            if (c != word[k])
                return false;
        }
        m_pos += word.size();
        return true;
    }
    bool AtEnd() const { return m_pos == m_text.size(); }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

bool ReadDatePart(Scanner& scan, double now, int& year, int& month, int& day)
{
    int yearDigits;
    if (!scan.Number(2, month) || !scan.Char('/') || !scan.Number(2, day) || !scan.Char('/') ||
        !scan.Number(4, year, yearDigits))
        return false;
    if (yearDigits <= 2) {
        TDateTimeParts current;
        if (!DecodeDateTime(now, current))
            return false;
        year = WindowYear(year, current.Year);
    }
    return true;
}

} // namespace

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

std::string FormatForecastDate(std::string_view pattern, double value, const TDateNames& names)
{
    TDateTimeParts t;
    if (!DecodeDateTime(value, t))
        return {};
    const std::string longDate = names.LongDayNames[static_cast<std::size_t>(t.DayOfWeek)] + ", " +
                                 std::to_string(t.Day) + " " +
                                 names.LongMonthNames[static_cast<std::size_t>(t.Month)];
    const std::string clock =
        std::to_string(t.Hour) + names.TimeSeparator + TwoDigits(t.Minute) + ", ";
    if (pattern == "DDDD, d MMMM")
        return longDate;
    if (pattern == "h:nn, DDDD, d MMMM")
        return clock + longDate;
    if (pattern == "h:nn, DDDD, dd MMMM")
        return clock + names.LongDayNames[static_cast<std::size_t>(t.DayOfWeek)] + ", " +
               TwoDigits(t.Day) + " " + names.LongMonthNames[static_cast<std::size_t>(t.Month)];
    if (pattern == "DDD dd MMM")
        return names.ShortDayNames[static_cast<std::size_t>(t.DayOfWeek)] + " " + TwoDigits(t.Day) +
               " " + names.ShortMonthNames[static_cast<std::size_t>(t.Month)];
    return {};
}

TDateNames LocalizedDateNames(const TDateNames& locale, const LangLookup& lang)
{
    TDateNames names = locale;
    for (std::size_t i = 1; i <= 7; ++i) {
        names.LongDayNames[i] =
            lang.Lang("sLongDayNames" + std::to_string(i), locale.LongDayNames[i]);
        names.ShortDayNames[i] =
            lang.Lang("sShortDayNames" + std::to_string(i), locale.ShortDayNames[i]);
    }
    for (std::size_t i = 1; i <= 12; ++i) {
        names.LongMonthNames[i] =
            lang.Lang("sLongMonthNames" + std::to_string(i), locale.LongMonthNames[i]);
        names.ShortMonthNames[i] =
            lang.Lang("sShortMonthNames" + std::to_string(i), locale.ShortMonthNames[i]);
    }
    return names;
}

TDateNames EnglishDateNames()
{
    TDateNames n;
    n.LongDayNames = {"",          "Sunday",   "Monday", "Tuesday",
                      "Wednesday", "Thursday", "Friday", "Saturday"};
    n.ShortDayNames = {"", "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    n.LongMonthNames = {"",     "January", "February",  "March",   "April",    "May",     "June",
                        "July", "August",  "September", "October", "November", "December"};
    n.ShortMonthNames = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return n;
}

int WindowYear(int twoDigitYear, int currentYear)
{
    int year = currentYear - currentYear % 100 + twoDigitYear;
    if (year < currentYear - 49)
        year += 100;
    else if (year > currentYear + 50)
        year -= 100;
    return year;
}

bool ReadUsDateTime12(std::string_view text, double now, double& result)
{
    Scanner scan(text);
    int year, month, day, hour, minute, second = 0;
    scan.SkipBlanks();
    if (!ReadDatePart(scan, now, year, month, day))
        return false;
    scan.SkipBlanks();
    if (!scan.Number(2, hour) || !scan.Char(':') || !scan.Number(2, minute))
        return false;
    if (scan.Char(':') && !scan.Number(2, second))
        return false;
    scan.SkipBlanks();
    const bool am = scan.Word("AM");
    const bool pm = !am && scan.Word("PM");
    if (!am && !pm)
        return false;
    scan.SkipBlanks();
    if (!scan.AtEnd() || hour > 12)
        return false;
    if (am && hour == 12)
        hour = 0;
    else if (pm && hour < 12)
        hour += 12;
    return EncodeDateTime(year, month, day, hour, minute, second, result);
}

bool ReadUsDate(std::string_view text, double now, double& result)
{
    Scanner scan(text);
    int year, month, day;
    scan.SkipBlanks();
    if (!ReadDatePart(scan, now, year, month, day))
        return false;
    scan.SkipBlanks();
    return scan.AtEnd() && EncodeDateTime(year, month, day, 0, 0, 0, result);
}

} // namespace nimbrel
