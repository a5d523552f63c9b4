#include "app/clock.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>

namespace nimbrel {

namespace {
// Stored as bits so background threads may read it while a test sets it.
std::atomic<bool> fixed{false};
std::atomic<double> fixedNow{0};

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

constexpr long long kUnixEpochAsDays = 25569; // 1970-01-01 counted from 1899-12-30
} // namespace

double Now()
{
    if (fixed.load())
        return fixedNow.load();
    const auto now = std::chrono::system_clock::now();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&secs, &local);
    return DateTimeFromLocal(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                             local.tm_hour, local.tm_min, local.tm_sec) +
           static_cast<double>(ms % 1000) / 86400000.0;
}

void SetNowForTests(std::optional<double> now)
{
    if (now) {
        fixedNow.store(*now);
        fixed.store(true);
    } else {
        fixed.store(false);
    }
}

double DateTimeFromLocal(int year, int month, int day, int hour, int minute, int second)
{
    const long long days = DaysFromCivil(year, static_cast<unsigned>(month),
                                         static_cast<unsigned>(day)) +
                           kUnixEpochAsDays;
    return static_cast<double>(days) + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

LocalTime ToLocal(double dateTime)
{
    // Round to the nearest second first so 14:07:09.9999 does not print as 14:07:09.
    long long totalSeconds = std::llround(dateTime * 86400.0);
    long long days = totalSeconds / 86400;
    long long secs = totalSeconds % 86400;
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    long long z = days - kUnixEpochAsDays + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const long long y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
    return LocalTime{static_cast<int>(y), static_cast<int>(m), static_cast<int>(d),
                     static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                     static_cast<int>(secs % 60)};
}

} // namespace nimbrel
