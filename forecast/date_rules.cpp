#include "forecast/date_rules.h"

#include "lang/lang_lookup.h"

namespace nimbrel {

namespace {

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
