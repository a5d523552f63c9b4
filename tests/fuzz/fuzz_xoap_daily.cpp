#include "forecast/xoap_reader.h"
#include "tests/fuzz/fuzz_support.h"

// Any daily document, and its trimmed copy read again as the window does after a restart.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace nimbrel;
    static const fuzz::Reading reading;
    TCityInfo city;
    ReadXoapDaily(fuzz::Text(data, size), city, reading.Context);
    ReadXoapDaily(city.XML, city, reading.Context);
    return 0;
}
