#include "forecast/forecastfox_reader.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace nimbrel;
    static const fuzz::Reading reading;
    TCityInfo city;
    ReadForecastfoxDaily(fuzz::Text(data, size), city, reading.Context);
    ReadForecastfoxDaily(city.XML, city, reading.Context);
    return 0;
}
