#include "forecast/text_rules.h"
#include "tests/fuzz/cleanup_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace nimbrel;
    fuzz::CleanupInput in;
    if (!fuzz::SplitCleanupInput(data, size, in))
        return 0;
    fuzz::Check(DropRange(in.Text, in.First, in.Second) ==
                test::LiteralDropRange(in.Text, in.First, in.Second));
    fuzz::Check(DropRange(in.Text, "<!--", "-->") ==
                test::LiteralDropRange(in.Text, "<!--", "-->"));
    fuzz::Check(DeleteAll(in.Text, in.First) ==
                test::LiteralDropRange(in.Text, in.First, in.First));
    return 0;
}
