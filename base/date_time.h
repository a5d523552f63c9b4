#pragma once

namespace nimbrel {

// Date-times are days since 1899-12-30 with the time of day as the fraction; before that day
// the fraction counts forward from the day's start although the number is negative, as in the
// settings files these values come from.
struct TDateTimeParts
{
    int Year = 0;
    int Month = 0;
    int Day = 0;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int DayOfWeek = 0; // 1 = Sunday
};

// Days since 1970-01-01 of a civil date (proleptic Gregorian); the day of a month runs on
// into the next month.
long long DaysFromCivil(long long year, unsigned month, unsigned day);

// False for a date outside the years 1 to 9999.
bool EncodeDateTime(int year, int month, int day, int hour, int minute, int second, double& result);
bool DecodeDateTime(double value, TDateTimeParts& parts);
// Midnight of the day of value; value itself when it is not a valid date-time.
double DateOf(double value);
// Hour of day 0 to 23; 0 for an invalid date-time.
int HourOf(double value);

} // namespace nimbrel
