#include "forecast/xoap_reader.h"
#include "tests/fuzz/fuzz_support.h"

// The first bytes choose the record's day, start hour and request hour; the rest is the
// downloaded document, then read again from the condensed copy.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace nimbrel;
    static const fuzz::Reading reading;
    if (size < 3)
        return 0;
    TCityInfo city;
    city.HourlyDay = std::to_string(static_cast<int>(data[0]) - 100);
    city.HourlyFromHour = std::to_string(data[1]);
    city.HourlyNow = 39097 + data[2] / 256.0;
    city.HourlyRaw = fuzz::Text(data + 3, size - 3);
    ReadXoapHourly(city.HourlyRaw, city, reading.Context);
    city.HourlyRaw.clear();
    ReadXoapHourly("", city, reading.Context);
    return 0;
}
