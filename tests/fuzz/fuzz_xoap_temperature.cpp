#include "forecast/xoap_reader.h"
#include "tests/fuzz/fuzz_support.h"

// The input is both the downloaded document and, trimmed, the cached daily document.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace nimbrel;
    const std::string text = fuzz::Text(data, size);
    TCityInfo city;
    city.XML = TrimXoapDaily(text);
    ReadXoapTemperature(text, city);
    city.XML = text;
    ReadXoapTemperature(text.substr(size / 2), city);
    return 0;
}
