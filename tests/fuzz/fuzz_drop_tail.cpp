#include "forecast/text_rules.h"
#include "tests/fuzz/cleanup_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace nimbrel;
    fuzz::CleanupInput in;
    if (!fuzz::SplitCleanupInput(data, size, in))
        return 0;
    fuzz::Check(DropTail(in.Text, in.First, in.Second) ==
                test::LiteralDropTail(in.Text, in.First, in.Second));
    fuzz::Check(DropTail(in.Text, "<td ", ">") == test::LiteralDropTail(in.Text, "<td ", ">"));
    return 0;
}
