#include "forecast/forecastfox_reader.h"
#include "tests/fuzz/fuzz_support.h"

// The first bytes choose the record's day, start hour and unit flag; the rest is the page,
// then read again from the two stored tables.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace nimbrel;
    static const fuzz::Reading reading;
    if (size < 3)
        return 0;
    TCityInfo city;
    city.HourlyDay = std::to_string(data[0] % 4);
    city.HourlyFromHour = std::to_string(static_cast<int>(data[1]) - 100);
    city.Metric = data[2] % 3 == 0 ? "" : (data[2] % 3 == 1 ? "1" : "0");
    city.HourlyNow = 39097;
    city.HourlyRaw = fuzz::Text(data + 3, size - 3);
    ReadForecastfoxHourly(city.HourlyRaw, city, reading.Context);
    ReadForecastfoxHourly("", city, reading.Context);
    return 0;
}
