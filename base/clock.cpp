#include "base/clock.h"

#include "base/date_time.h"

#include <atomic>
#include <chrono>
#include <ctime>

namespace nimbrel {

namespace {
// Stored as atomics so background threads may read it while a test sets it.
std::atomic<bool> fixed{false};
std::atomic<double> fixedNow{0};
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
    return DateTimeFromLocal(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                             local.tm_min, local.tm_sec) +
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
    double result = 0;
    EncodeDateTime(year, month, day, hour, minute, second, result);
    return result;
}

LocalTime ToLocal(double dateTime)
{
    TDateTimeParts p;
    DecodeDateTime(dateTime, p);
    return LocalTime{p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second};
}

} // namespace nimbrel
