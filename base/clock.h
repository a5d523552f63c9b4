#pragma once

#include <optional>

namespace nimbrel {

// Date-times are local time as days since 1899-12-30, the time of day being the fraction.
double Now();
// Tests fix the clock; nullopt returns to the real one.
void SetNowForTests(std::optional<double> now);

double DateTimeFromLocal(int year, int month, int day, int hour = 0, int minute = 0,
                         int second = 0);

struct LocalTime
{
    int year, month, day, hour, minute, second;
};
LocalTime ToLocal(double dateTime);

} // namespace nimbrel
