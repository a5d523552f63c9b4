#include "forecast/forecastfox_reader.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace nimbrel;
    const std::string text = fuzz::Text(data, size);
    TCityInfo city;
    city.XML = TrimForecastfoxDaily(text);
    ReadForecastfoxTemperature(text, city);
    city.XML = text;
    ReadForecastfoxTemperature(text.substr(size / 2), city);
    return 0;
}
