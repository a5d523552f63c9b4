#include "forecast/text_rules.h"
#include "tests/fuzz/cleanup_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace nimbrel;
    const std::string text(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 4096));
    fuzz::Check(CompactLines(text) == test::LiteralCompactLines(text));
    return 0;
}
